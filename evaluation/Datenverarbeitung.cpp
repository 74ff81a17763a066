// Replacement rules, regular-expression helpers and HTML removal for the alarm evaluation.
#include "evaluation/Datenverarbeitung.h"

#include <memory>

#include "evaluation/Regelzeilen.h"
#include "platform/FormatSettings.h"
#include "platform/Regex.h"
#include "platform/Text.h"
#include "platform/TextFile.h"

namespace hw {
namespace {

// Applies one rule to `text`. Most rules match nothing in a given alarm, so a rule that does not
// match leaves the text without building a new one.
void ApplyRule(std::string& text, std::string_view zeile) {
  std::string puffer;
  const TErsetzungsregel regel = Ersetzungsregel(zeile, puffer);
  if (regel.Art == TErsetzungsregel::TArt::Muster) {
    const std::shared_ptr<const TRegex> regex = CompiledRegex(regel.Alt);
    if (regex->Matches(text)) text = regex->ReplaceAll(text, regel.Neu);
    return;
  }
  if (regel.Art == TErsetzungsregel::TArt::Keine || regel.Alt.empty() ||
      text.find(regel.Alt) == std::string::npos) {
    return;
  }
  text = regel.Art == TErsetzungsregel::TArt::Erste ? ReplaceFirst(text, regel.Alt, regel.Neu)
                                                    : ReplaceAll(text, regel.Alt, regel.Neu);
}

bool IsCutToLength(const TColumn& c) {
  return c.Type == TColumnType::VarChar || (c.Type == TColumnType::FixedChar && !c.Wide);
}

bool IsBlankOrTab(char c) {
  return c == ' ' || c == '\t';
}

// The characters that make a blank or tab before them superfluous.
bool EndsABlankRun(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '<';
}

}  // namespace

std::string ApplyReplacements(std::string_view text, const std::vector<std::string>& rules) {
  std::string result(text);
  for (const std::string& rule : rules) ApplyRule(result, rule);
  return result;
}

std::string ApplyReplacements(std::string_view text, const std::vector<std::string>& rules,
                              const std::filesystem::path& programFolder, const TClock& clock) {
  std::string result = ApplyReplacements(text, rules);
  const std::filesystem::path folder = programFolder / "old";
  std::filesystem::create_directories(folder);
  const std::string stamp =
      FormatDateTime("dd_mm_yy_hh_nn_ss_zzz", clock.Now(), GermanFormatSettings());
  // Two alarms within one millisecond must not share a copy: the later one gets "_1", "_2", ...
  // The copy is for diagnosis only and is not flushed to disk: two flushes per alarm would cost
  // more than the whole evaluation.
  std::filesystem::path copy = folder / ("replaced" + stamp + ".txt");
  for (int n = 1; !WriteNewAnsiTextFile(copy, result); ++n)
    copy = folder / ("replaced" + stamp + "_" + std::to_string(n) + ".txt");
  return result;
}

std::string ReplaceFromFile(std::string_view text, const std::filesystem::path& ruleFile,
                            const std::filesystem::path& programFolder, const TClock& clock) {
  return ApplyReplacements(text, ReadTextLines(ruleFile), programFolder, clock);
}

std::string RegexReplace(std::string_view text, std::string_view pattern,
                         std::string_view replacement) {
  return CompiledRegex(pattern)->ReplaceAll(text, replacement);
}

bool RegexMatches(std::string_view text, std::string_view pattern) {
  return CompiledRegex(pattern)->Matches(text);
}

TZuweisung MakeAssignment(std::string_view value, const TColumn& column, const TClock& clock) {
  TZuweisung z{column.Name, nullptr};
  std::string text;
  text.reserve(value.size());
  for (const char c : value) {
    if (c != '\r' && c != '\n') text += c;
  }

  if (column.Type == TColumnType::Date || column.Type == TColumnType::DateTime) {
    LocalDateTime t;
    if (!TryStrToDateTime(text, t, GermanFormatSettings(), clock)) return z;
    const bool withTime = column.Type == TColumnType::DateTime;
    text =
        FormatDateTime(withTime ? "yyyy-mm-dd  hh:nn:ss" : "yyyy-mm-dd", t, GermanFormatSettings());
  } else if (column.Type == TColumnType::Double) {
    text = ReplaceFirst(text, ",", ".");
  }
  if (IsCutToLength(column)) text = FirstCharacters(text, column.Length);

  if (text.empty()) return z;
  if (SameText(text, "WAHR")) {
    z.Wert = true;
  } else if (SameText(text, "FALSCH")) {
    z.Wert = false;
  } else {
    z.Wert = std::move(text);
  }
  return z;
}

std::string RemoveHtmlTags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inMarkup = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') {
      inMarkup = true;
    } else if (c == '>') {
      inMarkup = false;
    } else if (inMarkup) {
      continue;
    } else if (IsBlankOrTab(c) && i + 1 < text.size() && EndsABlankRun(text[i + 1])) {
      continue;
    } else {
      out += c;
    }
  }
  for (const auto& [entity, character] :
       {std::pair{"&quot;", "\""}, std::pair{"&apos;", "'"}, std::pair{"&gt;", ">"},
        std::pair{"&lt;", "<"}, std::pair{"&amp;", "&"}}) {
    out = ReplaceAll(out, entity, character);
  }
  return out;
}

}  // namespace hw
