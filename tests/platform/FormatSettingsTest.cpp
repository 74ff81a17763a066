/*
 * Checks German number and date formatting and parsing against tables of pattern, value and
 * expected text. Number patterns hold up to three sections, for positive, negative and zero
 * values. The parsers report failure by returning false and leave their output untouched. The
 * window for two-digit years moves with the clock passed in.
 */
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/FakeClock.h"

namespace hw {
namespace {

// A decimal comma and a point as thousands separator, as the expected texts show, plus German day
// and month names.
const TFormatSettings& de = GermanFormatSettings();

TEST(FormatFloat, AppliesNumberPatterns) {
  struct Case {
    const char* pattern;
    double value;
    const char* want;
  };
  const char* const money = "#,##0.00;(#,##0.00);Null";
  const double inf = std::numeric_limits<double>::infinity();
  // For the exponent cases, 0.00E+00 with 1234.5 rounds the mantissa to 1,23 and writes exponent 3
  // as +03. 0.00e+0 with 9.999 rounds to 10,00, which renormalises to 1,00e+1. 00.0E+000 keeps two
  // integer digits, so -12345 becomes -12,3 with exponent 3.
  const std::vector<Case> cases = {
      {money, 1234.5, "1.234,50"},
      {money, -1234.5, "(1.234,50)"},  // the negative section shows no sign
      {money, 0, "Null"},
      {money, 0.004, "Null"},  // rounds to zero: the zero section
      {money, -0.004, "Null"},
      {money, 1234567.891, "1.234.567,89"},
      {money, 0.5, "0,50"},
      {"0,0", 12345, "12.345"},  // "," anywhere in the integer part groups
      {"0,0", 999, "999"},
      {"0,0", -1234, "-1.234"},  // one section: negative values get a minus sign
      {"0,0", 5, "05"},          // both "0" are digits that are always shown
      {"0,0", 0, "00"},
      {"#,##0", 1e15, "1.000.000.000.000.000"},
      {"0", 1e20, "100000000000000000000"},
      {"0", 2.5, "3"},  // half away from zero
      {"0", -2.5, "-3"},
      {"0", 0.5, "1"},
      {"0.00", 1.005, "1,01"},  // decimal digits, not the binary value, are rounded
      {"0.00", 2.675, "2,68"},
      {"0.00", 9.995, "10,00"},
      {"#.##", 0.5, ",5"},
      {"#.##", 1, "1"},
      {"0.0#", 1, "1,0"},
      {"0.0#", 1.234, "1,23"},
      {"000", 7, "007"},
      {"000-000", 123456, "123-456"},
      {"0.00E+00", 1234.5, "1,23E+03"},
      {"0.00E+00", 0.000123, "1,23E-04"},
      {"0.00E-00", 1234.5, "1,23E03"},
      {"0.00E+00", 0, "0,00E+00"},
      {"0.00e+0", 9.999, "1,00e+1"},
      {"00.0E+000", -12345, "-12,3E+003"},
      {"\"Nr. \"0", 7, "Nr. 7"},
      {"0 'km'", 12.4, "12 km"},
      {"#,##0 \"€; \"", 1234, "1.234 €; "},  // ";" inside quotes does not split
      {"0;minus 0", -5, "minus 5"},
      {"0;", -5, "-5"},  // an empty negative section: the first with a sign
      {"0;(0)", -0.2, "0"},
      {"0;(0);", 0, "0"},  // an empty zero section: the first
      {"Ja;Nein;-", 3, "Ja"},
      {"0.00", inf, "INF"},
      {"0.00", -inf, "-INF"},
      {"0.00", std::nan(""), "NAN"},
      {"", 1.5, "1,5"},  // empty pattern: general form
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatFloat(c.pattern, c.value, de), c.want) << c.pattern << " " << c.value;
}

TEST(FormatFloat, RejectsUnusablePatterns) {
  // An unclosed quote of either kind and a fourth section are errors here, unlike date patterns,
  // where an open quote runs to the end.
  EXPECT_THROW(FormatFloat("0 \"km", 1, de), std::invalid_argument);
  EXPECT_THROW(FormatFloat("0 'km", 1, de), std::invalid_argument);
  EXPECT_THROW(FormatFloat("0;0;0;0", 1, de), std::invalid_argument);
}

TEST(FormatFloat, FloatToStrGivesTheGeneralForm) {
  // Up to 15 significant digits: 1/3 shows fifteen threes and 0.1 + 0.2 rounds to 0,3. Values
  // below 0.0001 and 1E15 take the exponent form, while the fifteen-digit 123456789012345 stays
  // plain.
  const std::vector<std::pair<double, const char*>> cases = {
      {1.5, "1,5"},
      {-0.25, "-0,25"},
      {100, "100"},
      {0, "0"},
      {0.0001, "0,0001"},
      {0.00001, "1E-5"},
      {1.5e-10, "1,5E-10"},
      {1e15, "1E15"},
      {123456789012345, "123456789012345"},
      {1.0 / 3, "0,333333333333333"},
      {0.1 + 0.2, "0,3"},
      {-1234.5678, "-1234,5678"},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(FloatToStr(value, de), want) << value;
}

TEST(FormatFloat, TryStrToFloatReadsTheRegionalForm) {
  const std::vector<std::pair<const char*, double>> good = {
      {"1,5", 1.5}, {" -2,25e2 ", -225}, {"+3", 3}, {",5", 0.5}, {"1,", 1}, {"7E-1", 0.7}};
  for (const auto& [text, want] : good) {
    double v = -1;
    EXPECT_TRUE(TryStrToFloat(text, v, de)) << text;
    EXPECT_DOUBLE_EQ(v, want) << text;
  }
  // Rejected: the decimal point, thousands separators, text after the number, inf, nan,
  // hexadecimal and an exponent beyond the double range; each leaves v at 42.
  for (const char* bad : {"1.5", "1,5,5", "1.000,5", "abc", "", ",", "-", "1e", "1e+", "--1", "inf",
                          "nan", "1e999", "1,5 x", "0x10"}) {
    double v = 42;
    EXPECT_FALSE(TryStrToFloat(bad, v, de)) << bad;
    EXPECT_EQ(v, 42) << bad;
  }
  EXPECT_EQ(StrToFloat("10,09861", de), 10.09861);
  // StrToFloat throws runtime_error, quoting the text, instead of returning false.
  try {
    StrToFloat("50.1", de);
    ADD_FAILURE() << "50.1 read with a decimal comma";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "'50.1' ist kein gültiger Gleitkommawert");
  }
}

TEST(FormatDateTime, AppliesDateTimePatterns) {
  const LocalDateTime monday = MakeLocalDateTime(2024, 12, 16, 8, 37, 5, 123);
  const LocalDateTime evening = MakeLocalDateTime(2024, 3, 5, 20, 7, 9, 5);
  const LocalDateTime midnight = MakeLocalDateTime(2024, 3, 5);
  struct Case {
    const char* pattern;
    LocalDateTime t;
    const char* want;
  };
  // Tokens ignore case. mmm and mmmm give the German month abbreviation and name, ddd and dddd the
  // day, and am/pm switches to the 12-hour clock, where hour 0 reads 12.
  const std::vector<Case> cases = {
      {"dd.mm.yyyy \"um\" hh:nn:ss.zzz", monday, "16.12.2024 um 08:37:05.123"},
      {"DD.MM.YYYY HH:NN:SS", evening, "05.03.2024 20:07:09"},
      {"d.m.yy h:n:s", evening, "5.3.24 20:7:9"},
      {"ddd, d. mmmm yyyy", monday, "Mo, 16. Dezember 2024"},
      {"dddd dd mmm", evening, "Dienstag 05 Mrz"},
      {"hh:mm", evening, "20:07"},  // m right after h means minutes
      {"hh 'Uhr' mm", evening, "20 Uhr 07"},
      {"mm/dd hh:nn", evening, "03.05 20:07"},  // "/" is the date separator
      {"yyyy_mm_dd", monday, "2024_12_16"},
      {"dd_mm_yy_hh_nn_ss_zzz", evening, "05_03_24_20_07_09_005"},
      {"z", evening, "5"},
      {"hh:nn am/pm", monday, "08:37 am"},
      {"h:nn AM/PM", evening, "8:07 PM"},
      {"h:nn a/p", midnight, "12:00 a"},
      {"'dd' dd \"mm\"", monday, "dd 16 mm"},
      {"dd \"offen", monday, "16 offen"},  // an open quote runs to the end
      {"x#", monday, "x#"},
      {"ddddd yyyyy", monday, "Montag16 202424"},  // longer runs are read as several
      {"", monday, "16.12.2024 08:37:05"},
      {"", midnight, "05.03.2024"},
  };
  // An empty pattern prints date and time, but only the date when the time is exactly midnight.
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, c.t, de), c.want) << c.pattern;
}

TEST(TryStrToDateTime, ReadsGermanDatesWithOptionalTime) {
  // The fake clock's year, 2026, fills a missing year, and the two-digit window starts 50 years
  // earlier.
  const test::FakeClock clock(MakeLocalDateTime(2026, 12, 17, 11, 0));
  struct Case {
    const char* text;
    LocalDateTime want;
  };
  const std::vector<Case> good = {
      {"24.12.2023", MakeLocalDateTime(2023, 12, 24)},
      {"24.12.2023 18:30", MakeLocalDateTime(2023, 12, 24, 18, 30)},
      {"24.12.23 8:05:01", MakeLocalDateTime(2023, 12, 24, 8, 5, 1)},
      {" 1.2.2024  7:00:00.250 ", MakeLocalDateTime(2024, 2, 1, 7, 0, 0, 250)},
      {"29.02.2024", MakeLocalDateTime(2024, 2, 29)},
      {"24.12", MakeLocalDateTime(2026, 12, 24)},  // no year: the current year
      {"24.12.", MakeLocalDateTime(2026, 12, 24)},
      {"1.1.76", MakeLocalDateTime(1976, 1, 1)},  // two-digit years: 1976 to 2075
      {"1.1.75", MakeLocalDateTime(2075, 1, 1)},
      {"1.1.0", MakeLocalDateTime(2000, 1, 1)},
  };
  for (const auto& c : good) {
    LocalDateTime v{};
    EXPECT_TRUE(TryStrToDateTime(c.text, v, de, clock)) << c.text;
    EXPECT_EQ(v, c.want) << c.text;
  }
  // Rejected: impossible days such as 31 February or 29 February 2023, hour 24, minute 60, an hour
  // without minutes, and a colon or dot with nothing after it. Other separators, five-digit years,
  // year 0000 and four millisecond digits are rejected too.
  for (const char* bad : {"31.02.2023",
                          "29.02.2023",
                          "32.1.2024",
                          "1.13.2024",
                          "0.1.2024",
                          "1.0.2024",
                          "24.12.2023x",
                          "24.12.2023 18:30x",
                          "24.12.2023 24:00",
                          "24.12.2023 18:60",
                          "24.12.2023 18",
                          "24.12.2023 18:30:",
                          "24.12.2023.",
                          "24-12-2023",
                          "2023-12-24",
                          "",
                          "24",
                          "24.",
                          "wahr",
                          "24.12.20234",
                          "1.2.0000",
                          "123.12.2023",
                          "24.12.2023 18:30:00.1234"}) {
    const LocalDateTime before = MakeLocalDateTime(2000, 1, 1);
    LocalDateTime v = before;
    EXPECT_FALSE(TryStrToDateTime(bad, v, de, clock)) << bad;
    EXPECT_EQ(v, before) << bad;
  }
}

TEST(TryStrToDateTime, TwoDigitYearsFollowTheClock) {
  // With the clock in 2080 the window runs from 2030 through 2129, so 29 lands in 2129 and 30 in
  // 2030.
  test::FakeClock clock(MakeLocalDateTime(2080, 6, 1));
  LocalDateTime v{};
  ASSERT_TRUE(TryStrToDateTime("1.1.29", v, de, clock));
  EXPECT_EQ(v, MakeLocalDateTime(2129, 1, 1));
  ASSERT_TRUE(TryStrToDateTime("1.1.30", v, de, clock));
  EXPECT_EQ(v, MakeLocalDateTime(2030, 1, 1));
}

TEST(TryStrToTime, ReadsTimesOfDay) {
  using std::chrono::hours, std::chrono::minutes, std::chrono::milliseconds;
  // Results are the time since midnight in milliseconds; 59999 ms in the last case is 59 s and 999
  // ms.
  const std::vector<std::pair<const char*, milliseconds>> good = {
      {"07:00", hours(7)},
      {"17:00", hours(17)},
      {" 8:5 ", hours(8) + minutes(5)},
      {"23:59:59.999", hours(23) + minutes(59) + milliseconds(59999)}};
  for (const auto& [text, want] : good) {
    milliseconds v{};
    EXPECT_TRUE(TryStrToTime(text, v, de)) << text;
    EXPECT_EQ(v, want) << text;
  }
  // Hours and minutes are both required and separated by a colon; 24:00, a sign and trailing words
  // are rejected.
  for (const char* bad : {"24:00", "7", "7:", "7.00", "", "07:00 Uhr", "-1:00"}) {
    milliseconds v{};
    EXPECT_FALSE(TryStrToTime(bad, v, de)) << bad;
  }
}

}  // namespace
}  // namespace hw
