// Fuzzes the decoder's line handling. The first byte picks the format and the bound on an
// unfinished line (a small one, so that the bound is reached too), the next two bytes where the
// rest is cut into two read events. In the line formats the texts handed on must be those of one
// single read event, each once, and the same unfinished line must be left, unless a line passed
// the bound (it is then dropped on purpose, and where depends on the cut). DICAL hands on one text
// per read event. What is kept never exceeds the bound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/Check.h"
#include "intake/PocsagReader.h"

namespace {

using namespace hw;

class TRun final : public TLog {
 public:
  using TLog::Add;
  void Add(int level, std::string_view) noexcept override { overflow = overflow || level == 3; }

  TPocsagCalls Calls() {
    return TPocsagCalls{
        .Log = *this,
        .ReadRicList = [] { return std::string("1234567A\r\n91234567B 12345 ABCDEFG\r\n"); },
        .Evaluate = [this](const std::string& text) { texts.push_back(text); },
    };
  }

  std::vector<std::string> texts;
  bool overflow = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const auto format = static_cast<TPocsagFormat>(data[0] % 3);
  const std::size_t bound = (data[0] & 4) != 0 ? 24 : TPocsagReader::kMaxPending;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  const std::size_t cut = static_cast<std::size_t>(data[1] << 8 | data[2]) % (bytes.size() + 1);

  TRun whole;
  TPocsagReader wholeReader(bound);
  wholeReader.Feed(bytes, format, whole.Calls());
  fuzz::Check(wholeReader.Pending() <= bound);

  TRun split;
  TPocsagReader splitReader(bound);
  splitReader.Feed(bytes.substr(0, cut), format, split.Calls());
  fuzz::Check(splitReader.Pending() <= bound);
  splitReader.Feed(bytes.substr(cut), format, split.Calls());
  fuzz::Check(splitReader.Pending() <= bound);

  if (format == TPocsagFormat::Dical) {
    fuzz::Check(whole.texts.size() == 1 && split.texts.size() == 2);
  } else if (!whole.overflow && !split.overflow) {
    fuzz::Check(split.texts == whole.texts);
    fuzz::Check(splitReader.Pending() == wholeReader.Pending());
  }
  return 0;
}
