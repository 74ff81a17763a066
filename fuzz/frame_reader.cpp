// Fuzzes the receive path of the telegram link: the bytes are cut into read events at places
// the input chooses, fed to a frame reader, and every frame body goes through the decryption.
// However the bytes are cut, the frames and the ENQ answer must be those of one single read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "link/FrameReader.h"
#include "link/TelegramCrypto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned step = data[0] % 17 + 1;  // bytes per read event, cycling through 1..step
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  hw::TFrameReader whole;
  const auto expected = whole.Feed(bytes);

  hw::TFrameReader split;
  std::vector<std::string> frames;
  bool enq = false;
  bool overflow = false;
  for (std::size_t pos = 0, n = 1; pos < bytes.size(); pos += n, n = n % step + 1) {
    auto r = split.Feed(bytes.substr(pos, n));
    enq = enq || r.bEnq;
    overflow = overflow || r.bOverflow;
    for (auto& f : r.frames) frames.push_back(std::move(f));
  }
  if (!expected.bOverflow && !overflow &&
      (frames != expected.frames || enq != expected.bEnq || split.Pending() != whole.Pending())) {
    std::abort();
  }

  for (const auto& body : expected.frames) {
    try {
      hw::DecryptTelegram(body, "fuzz");
    } catch (const std::runtime_error&) {
    }
  }
  return 0;
}
