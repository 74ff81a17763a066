// Fuzzes the two text functions of the online coordinate search over what an outside service
// may answer and what an alarm may hold: the parsed answer is empty or a pair without quotes or
// commas, and a prepared value holds only unreserved URL characters and complete percent
// escapes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "coordinates/mdlkoordinatenermittlung.h"
#include "fuzz/Check.h"

namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

bool Unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '+';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using hw::fuzz::Check;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string paar = hw::ParseGeocodingAnswer(input);
  if (!paar.empty()) {
    Check(paar.find('|') != std::string::npos);
    Check(paar.find_first_of("\",") == std::string::npos);
    Check(input.find("\"lat\":\"") != std::string_view::npos);
  }

  const std::string text = hw::GeocodingText(input);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      Check(i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2]));
      i += 2;
    } else {
      Check(Unreserved(text[i]));
    }
  }
  return 0;
}
