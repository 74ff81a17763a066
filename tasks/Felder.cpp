// Field references of the protocol templates: options and rendering by the kind of value.
#include "tasks/Felder.h"

#include <array>
#include <charconv>
#include <stdexcept>
#include <vector>

#include "platform/Text.h"
#include "takeover/QANDatenbank.h"
#include "tasks/TagScan.h"

namespace hw {
namespace {

enum class TKeyword { Length, Default, True, False, Format, FormatDate, Bool };

struct TKeywordText {
  TKeyword Keyword;
  std::string_view Text;
};

// In the order in which they are tested.
constexpr std::array<TKeywordText, 7> kKeywords{{
    {TKeyword::Length, "LENGTH="},
    {TKeyword::Default, "DEFAULT="},
    {TKeyword::True, "TRUE="},
    {TKeyword::False, "FALSE="},
    {TKeyword::Format, "FORMAT="},
    {TKeyword::FormatDate, "FORMATDATE="},
    {TKeyword::Bool, "BOOL"},
}};

// A decimal integer, blanks before it allowed.
int ParseWidth(const std::string& text) {
  // Rejects an empty text, trailing characters and values out of int range; a leading '+' is
  // skipped by hand, and "+" alone fails because nothing is left, e.g. " +12" gives 12 and "12px"
  // throws.
  int value = 0;
  const std::string digits = TrimLeft(text);
  const char* first = digits.data();
  const char* last = first + digits.size();
  if (first != last && *first == '+') ++first;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last || first == last) {
    throw std::runtime_error("'" + text + "' ist kein gültiger Integerwert");
  }
  return value;
}

void Apply(TFeldReferenz& feld, TKeyword keyword, std::string value) {
  switch (keyword) {
    case TKeyword::Length:
      feld.Laenge = ParseWidth(value);
      break;
    case TKeyword::Default:
      feld.Default = std::move(value);
      break;
    case TKeyword::True:
      feld.TrueText = std::move(value);
      break;
    case TKeyword::False:
      feld.FalseText = std::move(value);
      break;
    case TKeyword::Format:
      feld.Format = std::move(value);
      break;
    case TKeyword::FormatDate:
      feld.FormatDate = std::move(value);
      break;
    case TKeyword::Bool:
      feld.Bool = true;
      break;
  }
}

// Applies `option` when it is a keyword option; false for a plain text.
bool ApplyKeyword(TFeldReferenz& feld, const std::string& option) {
  for (const TKeywordText& k : kKeywords) {
    const std::size_t at = PosText(k.Text, option);
    if (at == std::string::npos) continue;
    // The value is the option with the keyword cut out where PosText found it, text on both sides
    // kept; keywords are tested in table order, so "TRUE=DEFAULT=" sets Default to "TRUE=", and an
    // option holding BOOL only sets the flag.
    Apply(feld, k.Keyword, std::string(option).erase(at, k.Text.size()));
    return true;
  }
  return false;
}

std::string FitWidth(std::string text, int width) {
  // A width of 0 or less (default -1) leaves the text untouched.
  if (width <= 0) return text;
  const auto w = static_cast<std::size_t>(width);
  const std::size_t length = CharacterCount(text);
  // Width 5: "Berlin" becomes "Berli", "Ulm" becomes "Ulm" plus two blanks.
  if (length > w) return FirstCharacters(text, w);
  return text.append(w - length, ' ');
}

}  // namespace

TFeldReferenz ParseFeldReferenz(std::string_view referenz) {
  // Drops the two-character markers at both ends, so the reference must hold both, as FillTags'
  // spans do; "<%NAME%>" gives "NAME".
  const std::string_view inner = referenz.substr(2, referenz.size() - 4);
  TFeldReferenz feld;
  const std::size_t bar = inner.find('|');
  feld.Spalte = inner.substr(0, bar);
  if (bar == std::string_view::npos) return feld;

  const std::vector<std::string> options = SplitDelimited(inner.substr(bar + 1), '|');
  std::vector<std::string> plain;
  // Walking from the last option to the first lets the leftmost of two equal keywords overwrite
  // the others; inserting at the front keeps the plain options in their written order.
  for (auto it = options.rbegin(); it != options.rend(); ++it) {
    if (!ApplyKeyword(feld, *it)) plain.insert(plain.begin(), *it);
  }
  // Plain options are applied after every keyword, so one plain text overrides DEFAULT= and two
  // override TRUE=/FALSE=, e.g. "<%AKTIV|an|aus%>" gives "an"/"aus" with Bool set.
  if (plain.size() == 1) {
    feld.Default = plain[0];
  } else if (plain.size() == 2) {
    feld.TrueText = plain[0];
    feld.FalseText = plain[1];
    feld.Bool = true;
  }
  return feld;
}

std::string RenderFeld(const TResultSet& row, const TFeldReferenz& feld) {
  const std::string_view column = feld.Spalte;
  // The column's type alone picks the rendering; LENGTH= only takes effect in the last branch.
  switch (row.ColumnByName(column).Type) {
    case TColumnType::Integer:
    case TColumnType::Double:
      if (feld.Bool) return FieldAsChoice(row, column, feld.TrueText, feld.FalseText, false);
      // A number without BOOL ignores DEFAULT= and renders NULL as the empty text.
      return FieldAsIntegerFmt(row, column, feld.Format, "");
    case TColumnType::DateTime:
      return FieldAsDateTimeFmt(row, column, feld.FormatDate, feld.Default);
    default:
      return FitWidth(FieldAsStringDef(row, column, feld.Default), feld.Laenge);
  }
}

std::string ReplaceFelder(std::string_view felder, const TResultSet& row) {
  // Each distinct reference text is parsed and rendered once per row, since FillTags caches values
  // only within one call.
  return FillTags(felder, [&row](std::string_view referenz) {
    return RenderFeld(row, ParseFeldReferenz(referenz));
  });
}

}  // namespace hw
