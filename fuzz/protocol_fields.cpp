// Fuzzes the field references of the protocol templates ("<%COLUMN|option|...%>") over one row
// of a text, a number and a date-time column:
// - a reference written from chosen options (each quoted, in any order, a keyword given twice)
//   reads back as written: the leftmost of two equal keywords wins, one plain option is the NULL
//   text and two are the true and false texts;
// - a rendered text column with a width has exactly that many characters, and without one is the
//   value (the NULL text for NULL); a number with BOOL is the true text exactly when it is above 0;
// - any line template is filled or refused with std::runtime_error, or std::invalid_argument for
//   a number pattern it cannot use.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/Check.h"
#include "platform/Text.h"
#include "takeover/ResultSet.h"
#include "tasks/Felder.h"
#include "tests/support/FakeClock.h"

namespace {

using hw::fuzz::Check;

constexpr std::array<std::string_view, 7> kKeywords{
    "LENGTH=", "DEFAULT=", "TRUE=", "FALSE=", "FORMAT=", "FORMATDATE=", "BOOL"};

// What the keywords between LENGTH= and BOOL set.
constexpr std::array<std::string hw::TFeldReferenz::*, 5> kTextOptions{
    &hw::TFeldReferenz::Default, &hw::TFeldReferenz::TrueText, &hw::TFeldReferenz::FalseText,
    &hw::TFeldReferenz::Format, &hw::TFeldReferenz::FormatDate};

// A value that holds no keyword: only then does an option mean what its keyword says.
bool NoKeyword(std::string_view value) {
  for (const std::string_view k : kKeywords)
    if (hw::PosText(k, value) != std::string::npos) return false;
  return true;
}

std::string Quoted(std::string_view option) {
  std::string out = "\"";
  for (const char c : option) c == '"' ? out += "\"\"" : out += c;
  return out + '"';
}

struct TRow {
  std::string text;
  std::int32_t number;
  bool null;
};

// Writes a reference from the input and checks how it is read; the reference, when one was made.
std::optional<hw::TFeldReferenz> CheckWrittenReference(FuzzedDataProvider& in,
                                                       std::string_view column) {
  hw::TFeldReferenz expected;
  expected.Spalte = column;
  std::array<bool, kKeywords.size()> given{};
  std::vector<std::string> plain;
  std::string reference = "<%" + std::string(column);
  const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 6);
  const std::size_t plainWanted = in.ConsumeIntegralInRange<std::size_t>(0, 3);
  for (std::size_t i = 0; i < count + plainWanted; ++i) {
    std::string value = in.ConsumeRandomLengthString(12);
    if (!NoKeyword(value)) return std::nullopt;
    if (i >= count) {
      reference += "|" + Quoted(value);
      plain.push_back(value);
      continue;
    }
    const std::size_t k = in.ConsumeIntegralInRange<std::size_t>(0, kKeywords.size() - 1);
    const bool first = !given[k];
    given[k] = true;
    if (k == 0) {
      const int width = in.ConsumeIntegralInRange<int>(-5, 300);
      value = std::string(in.ConsumeIntegralInRange<int>(0, 2), ' ') + std::to_string(width);
      if (first) expected.Laenge = width;
    } else if (k == kKeywords.size() - 1) {
      value.clear();
      expected.Bool = true;
    } else if (first) {
      expected.*kTextOptions[k - 1] = value;
    }
    // Keywords count in any letter case and anywhere in the option.
    std::string keyword(kKeywords[k]);
    if (in.ConsumeBool()) keyword = hw::LowerCase(keyword);
    reference += "|" + Quoted(in.ConsumeBool() ? keyword + value : value + keyword);
  }
  // A plain option decides what its keyword would; the two are not mixed in one reference.
  if ((plain.size() == 1 && given[1]) || (plain.size() == 2 && (given[2] || given[3] || given[6])))
    return std::nullopt;
  if (plain.size() == 1) expected.Default = plain[0];
  if (plain.size() == 2) {
    expected.TrueText = plain[0];
    expected.FalseText = plain[1];
    expected.Bool = true;
  }
  reference += "%>";

  const hw::TFeldReferenz feld = hw::ParseFeldReferenz(reference);
  Check(feld.Spalte == expected.Spalte && feld.Laenge == expected.Laenge &&
        feld.Default == expected.Default && feld.TrueText == expected.TrueText &&
        feld.FalseText == expected.FalseText && feld.Format == expected.Format &&
        feld.FormatDate == expected.FormatDate && feld.Bool == expected.Bool);
  return feld;
}

void CheckRendering(const hw::TResultSet& rs, const TRow& row, const hw::TFeldReferenz& feld) {
  std::string out;
  try {
    out = hw::RenderFeld(rs, feld);
  } catch (const std::invalid_argument&) {
    return;  // a number pattern that cannot be used
  }
  if (hw::SameText(feld.Spalte, "TEXT")) {
    if (feld.Laenge > 0) {
      Check(hw::CharacterCount(out) == static_cast<std::size_t>(feld.Laenge));
    } else {
      Check(out == (row.null ? feld.Default : row.text));
    }
  } else if (hw::SameText(feld.Spalte, "ZAHL") && feld.Bool) {
    Check(out == (!row.null && row.number > 0 ? feld.TrueText : feld.FalseText));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const hw::test::FakeClock clock(hw::MakeLocalDateTime(2026, 12, 17, 11, 0));
  FuzzedDataProvider in(data, size);
  TRow row{in.ConsumeRandomLengthString(40), in.ConsumeIntegral<std::int32_t>(), in.ConsumeBool()};
  const auto cell = [&](std::string value) {
    return row.null ? hw::TCell() : hw::TCell(std::move(value));
  };
  const hw::TResultSet rs(
      {{"TEXT", hw::TColumnType::VarChar, 40, true},
       {"ZAHL", hw::TColumnType::Integer, 0, false},
       {"WANN", hw::TColumnType::DateTime, 0, false}},
      std::vector<hw::TColumnOrigin>(3),
      {{cell(row.text), cell(std::to_string(row.number)), cell("2024-06-15 10:30:00")}}, clock);

  constexpr std::array<std::string_view, 4> kColumns{"TEXT", "zahl", "Wann", "FEHLT"};
  const std::string_view column =
      kColumns[in.ConsumeIntegralInRange<std::size_t>(0, kColumns.size() - 1)];
  try {
    if (const auto feld = CheckWrittenReference(in, column)) CheckRendering(rs, row, *feld);
  } catch (const std::runtime_error&) {
    Check(column == "FEHLT");
  }

  const std::string felder = in.ConsumeRemainingBytesAsString();
  try {
    const std::string filled = hw::ReplaceFelder(felder, rs);
    if (felder.find("<%") == std::string::npos) Check(filled == felder);
  } catch (const std::runtime_error&) {
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
