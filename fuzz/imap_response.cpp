// Fuzzes the readers of IMAP response lines, which take whatever a server sends. Any bytes give
// UIDs in ascending order without repeats, an alert text that is the end of its line, and a
// refusal that is one of the lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/Check.h"
#include "platform/ImapResponse.h"
#include "platform/TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using hw::fuzz::Check;
  const std::string_view lines(reinterpret_cast<const char*>(data), size);
  static_cast<void>(hw::ParseSelect(lines));
  static_cast<void>(hw::ParseSizes(lines));
  const std::vector<std::uint32_t> uids = hw::ParseSearch(lines);
  Check(std::adjacent_find(uids.begin(), uids.end(),
                           [](std::uint32_t a, std::uint32_t b) { return a >= b; }) == uids.end());
  const std::vector<std::string> split = hw::SplitLines(lines);
  for (const std::string& line : split) {
    if (const auto alert = hw::AlertText(line)) Check(std::string_view(line).ends_with(*alert));
  }
  const std::string refusal = hw::Refusal(lines);
  Check(refusal.empty() || std::find(split.begin(), split.end(), refusal) != split.end());
  return 0;
}
