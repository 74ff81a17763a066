// Fuzzes the tag, pager and fixed-text rules: the input is a rule file and an alarm text
// separated by the first NUL byte. Whatever the rules, each step gives a result or its
// documented error. Every assignment goes to a column of the metadata as the metadata spells it,
// every fixed fragment is the verbatim right side of one of the rules, and both steps read the
// text line by line: the whole text gives what its lines give one after the other.
#include <cstddef>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "evaluation/Regelauswertung.h"
#include "fuzz/Check.h"
#include "platform/Regex.h"
#include "platform/TextFile.h"

namespace {

class TFixedClock final : public hw::TClock {
 public:
  hw::LocalDateTime Now() const override { return hw::MakeLocalDateTime(2024, 6, 15, 10, 0); }
};

const hw::TSpalten& Spalten() {
  static const hw::TSpalten spalten(std::vector<hw::TColumn>{
      {"STICHWORT", hw::TColumnType::VarChar, 30, true},
      {"ORT", hw::TColumnType::VarChar, 60, true},
      {"KOORDX", hw::TColumnType::Double, 0, false},
      {"MELDUNGSEINGANG", hw::TColumnType::DateTime, 0, false},
      {"TERMINDATUM", hw::TColumnType::Date, 0, false},
      {"MELDUNG", hw::TColumnType::Text, 0, true},
  });
  return spalten;
}

bool IsUnknownColumn(const std::runtime_error& e) {
  return std::string_view(e.what()).ends_with("existiert nicht in EINSAETZE");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using hw::fuzz::Check;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::vector<std::string> regeln = hw::SplitLines(input.substr(0, nul));
  const std::string_view text = nul == std::string_view::npos ? "" : input.substr(nul + 1);
  const std::vector<std::string> lines = hw::SplitLines(text);
  static const TFixedClock clock;
  std::set<std::string> names;
  for (const hw::TColumn& c : Spalten().Alle()) names.insert(c.Name);

  try {
    const auto zeilen = hw::EvaluateTags(text, regeln, Spalten(), clock);
    std::vector<hw::TZuweisungszeile> perLine;
    for (const std::string& line : lines) {
      for (auto& z : hw::EvaluateTags(line, regeln, Spalten(), clock)) perLine.push_back(z);
    }
    Check(zeilen == perLine);
    for (const hw::TZuweisungszeile& z : zeilen) Check(z.size() == 1 && names.count(z[0].Spalte));
  } catch (const std::runtime_error& e) {
    Check(IsUnknownColumn(e));
  }

  // Pager rules: the text's first byte, when any, as the separator setting.
  try {
    const std::string trennzeichen(text.substr(0, 1));
    const auto zeilen = hw::EvaluatePocsagTags(text, regeln, trennzeichen, Spalten(), clock);
    Check(zeilen.size() <= regeln.size());
    for (const hw::TZuweisungszeile& z : zeilen) Check(z.size() == 1 && names.count(z[0].Spalte));
  } catch (const std::runtime_error& e) {
    Check(IsUnknownColumn(e) || text.empty());
  }

  std::set<std::string> rightSides;
  for (const std::string& regel : regeln) {
    if (const std::size_t at = regel.find(":="); at != std::string::npos)
      rightSides.insert(regel.substr(at + 2));
  }
  try {
    const std::vector<std::string> fragmente = hw::EvaluateFesttexte(text, regeln);
    std::vector<std::string> perLine;
    for (const std::string& line : lines) {
      for (auto& f : hw::EvaluateFesttexte(line, regeln)) perLine.push_back(f);
    }
    Check(fragmente == perLine);
    for (const std::string& f : fragmente) Check(rightSides.count(f) == 1);
  } catch (const hw::TRegexError&) {
  }
  return 0;
}
