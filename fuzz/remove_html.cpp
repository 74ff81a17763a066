// Fuzzes the HTML removal of mail bodies: any bytes give a result that is never longer than the
// input, and without entities in the input no markup character survives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "evaluation/Datenverarbeitung.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string out = hw::RemoveHtmlTags(input);
  if (out.size() > input.size()) std::abort();
  if (input.find('&') == std::string_view::npos && out.find_first_of("<>") != std::string::npos) {
    std::abort();
  }
  return 0;
}
