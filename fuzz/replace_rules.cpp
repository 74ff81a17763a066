// Fuzzes the replacement rules: the input is a rule file and an alarm text separated by the first
// NUL byte. Every rule set must give a text or a TRegexError, never a crash or a hang. Rules are
// applied one at a time so that rules which multiply the text can be stopped at a size limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "evaluation/Datenverarbeitung.h"
#include "platform/Regex.h"
#include "platform/TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view ruleText = input.substr(0, nul);
  const std::string_view alarm = nul == std::string_view::npos ? "" : input.substr(nul + 1);

  const std::vector<std::string> rules = hw::SplitLines(ruleText);
  bool anyAssignment = false;
  std::string text(alarm);
  try {
    for (const std::string& rule : rules) {
      anyAssignment = anyAssignment || rule.find(":=") != std::string::npos;
      text = hw::ApplyReplacements(text, {rule});
      if (text.size() > (1u << 20)) return 0;
    }
  } catch (const hw::TRegexError&) {
    return 0;
  }
  // Rules without ":=" never change the text.
  if (!anyAssignment && text != alarm) std::abort();
  return 0;
}
