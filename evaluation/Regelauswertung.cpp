// Tag, pager and fixed-text rules. Each rule line is split once per call, not once per text
// line, and a pattern is compiled when a line first needs it, so a rule that never gets to run
// never fails.
#include "evaluation/Regelauswertung.h"

#include <array>
#include <memory>
#include <stdexcept>

#include "evaluation/Datenverarbeitung.h"
#include "evaluation/Regelzeilen.h"
#include "platform/Regex.h"
#include "platform/Text.h"
#include "platform/TextFile.h"
#include "takeover/QANDatenbank.h"

namespace hw {
namespace {

// A fixed-text rule with its pattern, compiled when a line first needs it.
struct TFesttextTest {
  TFesttextRegel Regel;
  // Null until the first text line reaches this rule's pattern test; from then on the compiled
  // pattern is kept for the later lines of the same call.
  std::shared_ptr<const TRegex> Regex;
};

// SplitDelimited at one character. SplitDelimited splits at a byte, so a character of several
// bytes is replaced by a byte that the text does not hold, and given back inside the items.
std::vector<std::string> SplitAtCharacter(std::string_view text, std::string_view character) {
  // A one-byte character needs no spare byte and goes straight to SplitDelimited.
  if (character.size() == 1) return SplitDelimited(text, character[0]);
  // Marks each byte value that occurs in the text, so the spare byte chosen next cannot be
  // confused with text content.
  std::array<bool, 256> used{};
  for (const char c : text) used[static_cast<unsigned char>(c)] = true;
  // The search starts at 1, skipping byte 0, and also skips the quote, which takes part in
  // SplitDelimited's quoting; for a text holding only bytes 1 and 2, spare becomes 3.
  int spare = 1;
  while (spare < 256 && (used[spare] || spare == '"')) ++spare;
  // Reached only when every byte from 1 to 255 other than the quote occurs in the text.
  if (spare == 256) throw std::runtime_error("Der Text enthält jedes Byte, Trennen unmöglich");
  const std::string stand(1, static_cast<char>(spare));
  // Each occurrence of the character becomes the spare byte before the split, and each item then
  // gets the character back wherever the spare byte stayed inside it.
  std::vector<std::string> items = SplitDelimited(ReplaceAll(text, character, stand), stand[0]);
  for (std::string& item : items) item = ReplaceAll(item, stand, character);
  return items;
}

}  // namespace

std::vector<TZuweisungszeile> EvaluateTags(std::string_view text,
                                           const std::vector<std::string>& regeln,
                                           const TSpalten& spalten, const TClock& clock) {
  // The views in tagRegeln point into regeln, which outlives this function's use of them.
  const std::vector<TTagRegel> tagRegeln = TagRegeln(regeln);
  std::vector<TZuweisungszeile> zeilen;
  for (const std::string& line : SplitLines(text)) {
    for (const TTagRegel& regel : tagRegeln) {
      // Several rules can match one line; each gives its own assignment line, in rule order.
      if (!line.starts_with(regel.Tag)) continue;
      const std::string wert = Trim(std::string_view(line).substr(regel.Tag.size()));
      // An unknown column throws only here, when a rule actually matches a line.
      zeilen.push_back({MakeAssignment(wert, spalten.Spalte(regel.Spalte), clock)});
    }
  }
  return zeilen;
}

std::vector<TZuweisungszeile> EvaluatePocsagTags(std::string_view text,
                                                 const std::vector<std::string>& regeln,
                                                 std::string_view trennzeichen,
                                                 const TSpalten& spalten, const TClock& clock) {
  if (trennzeichen.empty()) {
    throw std::runtime_error("Kein Trennzeichen eingestellt ([POCSAG] Trennzeichen ist leer)");
  }
  // The first character may be several bytes. Example: text "a;b;c" with rule lines "X", "" and
  // "Y" gives a to X, skips b and gives c to Y.
  const std::vector<std::string> items = SplitAtCharacter(text, FirstCharacters(trennzeichen, 1));
  std::vector<TZuweisungszeile> zeilen;
  for (std::size_t i = 0; i < regeln.size() && i < items.size(); ++i) {
    if (regeln[i].empty()) continue;
    zeilen.push_back({MakeAssignment(Trim(items[i]), spalten.Spalte(regeln[i]), clock)});
  }
  return zeilen;
}

std::vector<std::string> EvaluateFesttexte(std::string_view text,
                                           const std::vector<std::string>& regeln) {
  std::vector<TFesttextTest> tests;
  for (const TFesttextRegel& regel : FesttextRegeln(regeln)) tests.push_back({regel, nullptr});
  std::vector<std::string> fragmente;
  for (const std::string& line : SplitLines(text)) {
    for (auto& [regel, regex] : tests) {
      // The key is all text before the first ":=", so a "regex:" rule also runs a literal key test
      // on "regex:PATTERN".
      if (!regel.Schluessel.empty() && line.find(regel.Schluessel) != std::string::npos) {
        fragmente.emplace_back(regel.Fragment);
      }
      if (!regel.IstMuster) continue;
      // An invalid pattern throws only once a line reaches it; a text without lines compiles
      // nothing.
      if (!regex) regex = CompiledRegex(regel.Muster);
      if (regex->Matches(line)) fragmente.emplace_back(regel.Fragment);
    }
  }
  return fragmente;
}

std::vector<TZuweisungszeile> EvaluateTagsFromFile(std::string_view text,
                                                   const std::filesystem::path& regeldatei,
                                                   const TSpalten& spalten, const TClock& clock) {
  // The rule file is read anew on each call.
  return EvaluateTags(text, ReadTextLines(regeldatei), spalten, clock);
}

std::vector<TZuweisungszeile> EvaluatePocsagTagsFromFile(std::string_view text,
                                                         const std::filesystem::path& regeldatei,
                                                         std::string_view trennzeichen,
                                                         const TSpalten& spalten,
                                                         const TClock& clock) {
  return EvaluatePocsagTags(text, ReadTextLines(regeldatei), trennzeichen, spalten, clock);
}

std::vector<std::string> EvaluateFesttexteFromFile(std::string_view text,
                                                   const std::filesystem::path& regeldatei) {
  return EvaluateFesttexte(text, ReadTextLines(regeldatei));
}

}  // namespace hw
