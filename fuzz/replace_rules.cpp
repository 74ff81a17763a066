// Fuzzes the replacement rules: the input is a rule file and an alarm text separated by the first
// NUL byte. Every rule set must give a text or a TRegexError, never a crash or a hang, and each
// rule must give what its plain definition below gives (the implementation skips rules that match
// nothing). Rules are applied one at a time so that rules which multiply the text can be stopped
// at a size limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "evaluation/Datenverarbeitung.h"
#include "platform/Regex.h"
#include "platform/Text.h"
#include "platform/TextFile.h"

namespace {

// One rule as it is defined: "#13"/"#10" stand for CR/LF; "regex:PATTERN:=REPL", "~1OLD:=NEW"
// (first occurrence) or "OLD:=NEW"; a rule without ":=" changes nothing.
std::string Definition(std::string_view text, std::string_view rawRule) {
  const std::string rule = hw::ReplaceAll(hw::ReplaceAll(rawRule, "#13", "\r"), "#10", "\n");
  const std::string_view r = rule;
  const std::size_t assign = r.find(":=");
  if (assign == std::string_view::npos) return std::string(text);
  if (hw::StartsText("regex:", r)) {
    const std::size_t end = r.find(":=", 6);
    if (end == std::string_view::npos) return std::string(text);
    return hw::RegexReplace(text, r.substr(6, end - 6), r.substr(assign + 2));
  }
  if (r.starts_with("~1")) {
    const std::string_view rest = r.substr(2);
    const std::size_t at = rest.find(":=");
    return hw::ReplaceFirst(text, rest.substr(0, at), rest.substr(at + 2));
  }
  return hw::ReplaceAll(text, r.substr(0, assign), r.substr(assign + 2));
}

}  // namespace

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
      const std::string applied = hw::ApplyReplacements(text, {rule});
      if (applied != Definition(text, rule)) std::abort();
      text = applied;
      if (text.size() > (1u << 16)) return 0;
    }
  } catch (const hw::TRegexError&) {
    return 0;
  }
  // Rules without ":=" never change the text.
  if (!anyAssignment && text != alarm) std::abort();
  return 0;
}
