// Fuzzes the fixed-text rules of festtexte.txt and pocsag_festtexte.txt: the input is a rule file
// and an alarm text separated by the first NUL byte. The fragments must be those that the rules
// read one line and one rule at a time give (the key test, then the pattern test), in that order,
// and an invalid or runaway pattern must fail both in the same way.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "evaluation/Datenverarbeitung.h"
#include "evaluation/Regelauswertung.h"
#include "fuzz/Check.h"
#include "platform/Regex.h"
#include "platform/Text.h"
#include "platform/TextFile.h"

namespace {

using Fragments = std::vector<std::string>;

// Each line, each rule with a ":=": its right side once when the left side (not empty) occurs in
// the line, and once more when the rule is "regex:PATTERN:=..." and PATTERN matches in the line.
Fragments Reference(std::string_view text, const std::vector<std::string>& rules) {
  constexpr std::string_view kAssign = ":=";
  constexpr std::string_view kRegex = "regex:";
  Fragments out;
  for (const std::string& line : hw::SplitLines(text)) {
    for (const std::string_view rule : rules) {
      const std::size_t assign = rule.find(kAssign);
      if (assign == std::string_view::npos) continue;
      const std::string_view key = rule.substr(0, assign);
      const std::string_view fragment = rule.substr(assign + kAssign.size());
      if (!key.empty() && line.find(key) != std::string::npos) out.emplace_back(fragment);
      if (!hw::StartsText(kRegex, rule)) continue;
      const std::size_t end = rule.find(kAssign, kRegex.size());
      if (end == std::string_view::npos) continue;
      if (hw::RegexMatches(line, rule.substr(kRegex.size(), end - kRegex.size())))
        out.emplace_back(fragment);
    }
  }
  return out;
}

std::optional<Fragments> TryReference(std::string_view text,
                                      const std::vector<std::string>& rules) {
  try {
    return Reference(text, rules);
  } catch (const hw::TRegexError&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using hw::fuzz::Check;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::vector<std::string> rules = hw::SplitLines(input.substr(0, nul));
  const std::string_view text = nul == std::string_view::npos ? "" : input.substr(nul + 1);

  const std::optional<Fragments> expected = TryReference(text, rules);
  try {
    const Fragments fragments = hw::EvaluateFesttexte(text, rules);
    Check(expected == fragments);
  } catch (const hw::TRegexError&) {
    Check(!expected);
  }
  return 0;
}
