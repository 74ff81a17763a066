// Fuzzes the tag and pager rules: the input is a rule file and an alarm text separated by the
// first NUL byte. Whatever the rules, each step gives a result or its documented error. The tag
// rules must give what the rules read one line and one rule at a time give (a line that begins
// with the tag assigns the rest of the line, trimmed, to the rule's column), in that order; every
// pager assignment goes to a column of the metadata as the metadata spells it. The fixed-text
// rules have their own target, festtext_rules.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "evaluation/Datenverarbeitung.h"
#include "evaluation/Regelauswertung.h"
#include "fuzz/Check.h"
#include "fuzz/ListReference.h"
#include "fuzz/Utf8Check.h"
#include "platform/Text.h"
#include "platform/TextFile.h"

namespace {

using hw::fuzz::Check;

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

std::string_view TrimControls(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

bool IsUnknownColumn(const std::runtime_error& e) {
  return std::string_view(e.what()).ends_with("existiert nicht in EINSAETZE");
}

// The rules read one line and one rule at a time.
std::vector<hw::TZuweisungszeile> Reference(std::string_view text,
                                            const std::vector<std::string>& regeln,
                                            const hw::TClock& clock) {
  std::vector<hw::TZuweisungszeile> out;
  for (const std::string& line : hw::SplitLines(text)) {
    for (const std::string_view regel : regeln) {
      const std::size_t assign = regel.find(":=");
      if (assign == std::string_view::npos || assign == 0) continue;
      if (!line.starts_with(regel.substr(0, assign))) continue;
      out.push_back({hw::MakeAssignment(TrimControls(std::string_view(line).substr(assign)),
                                        Spalten().Spalte(regel.substr(assign + 2)), clock)});
    }
  }
  return out;
}

// Pager rules: rule line i names the column of item i of the text split at the separator.
std::vector<hw::TZuweisungszeile> PagerReference(std::string_view text,
                                                 const std::vector<std::string>& regeln,
                                                 std::string_view trennzeichen,
                                                 const hw::TClock& clock) {
  const std::vector<std::string> items = hw::fuzz::ReferenceSplit(text, trennzeichen);
  std::vector<hw::TZuweisungszeile> out;
  for (std::size_t i = 0; i < regeln.size() && i < items.size(); ++i) {
    if (regeln[i].empty()) continue;
    out.push_back({hw::MakeAssignment(TrimControls(items[i]), Spalten().Spalte(regeln[i]), clock)});
  }
  return out;
}

// True when `text` holds every byte but NUL and '"': a separator of several bytes then has no
// spare byte to stand for it while the text is split.
bool HoldsEveryByte(std::string_view text) {
  std::set<char> bytes(text.begin(), text.end());
  bytes.erase('\0');
  bytes.erase('"');
  return bytes.size() == 254;
}

// Runs `expected` and `actual`; both must give the same assignments, or fail alike for an
// unknown column. `accept` says which other failure of `actual` alone is documented.
void Compare(const std::function<std::vector<hw::TZuweisungszeile>()>& expected,
             const std::function<std::vector<hw::TZuweisungszeile>()>& actual,
             const std::function<bool(const std::runtime_error&)>& accept) {
  std::vector<hw::TZuweisungszeile> zeilen;
  bool unknownColumn = false;
  try {
    zeilen = expected();
  } catch (const std::runtime_error& e) {
    Check(IsUnknownColumn(e));
    unknownColumn = true;
  }
  try {
    Check(actual() == zeilen && !unknownColumn);
  } catch (const std::runtime_error& e) {
    Check((IsUnknownColumn(e) && unknownColumn) || accept(e));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::vector<std::string> regeln = hw::SplitLines(input.substr(0, nul));
  const std::string_view text = nul == std::string_view::npos ? "" : input.substr(nul + 1);
  static const TFixedClock clock;
  Compare([&] { return Reference(text, regeln, clock); },
          [&] { return hw::EvaluateTags(text, regeln, Spalten(), clock); },
          [](const std::runtime_error&) { return false; });

  // Pager rules: the text's first character, when any, as the separator setting. The setting is
  // read from the ini file, which gives well-formed UTF-8, so a character is only compared with
  // the reference when it is one.
  const std::string trennzeichen = hw::FirstCharacters(text, 1);
  if (trennzeichen.empty()) {
    try {
      hw::EvaluatePocsagTags(text, regeln, trennzeichen, Spalten(), clock);
      Check(false);
    } catch (const std::runtime_error& e) {
      Check(!IsUnknownColumn(e));
    }
    return 0;
  }
  const auto actual = [&] {
    return hw::EvaluatePocsagTags(text, regeln, trennzeichen, Spalten(), clock);
  };
  const auto holdsEveryByte = [&](const std::runtime_error&) {
    return trennzeichen.size() > 1 && HoldsEveryByte(text);
  };
  if (!hw::fuzz::IsWellFormedUtf8(trennzeichen)) {
    try {
      actual();
    } catch (const std::runtime_error& e) {
      Check(IsUnknownColumn(e) || holdsEveryByte(e));
    }
    return 0;
  }
  Compare([&] { return PagerReference(text, regeln, trennzeichen, clock); }, actual,
          holdsEveryByte);
  return 0;
}
