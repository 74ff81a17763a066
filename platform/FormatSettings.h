// Regional format settings (German) and the number and date-time patterns built on them:
// number patterns ("#,##0.00;(#,##0.00);Null"), date-time patterns ("dd.mm.yyyy hh:nn:ss.zzz",
// quoted text, am/pm, day and month names), and reading a date with optional time in the
// regional format. The output uses the settings' separators, never the process locale.
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace hw {

struct TFormatSettings {
  char DecimalSeparator = ',';
  char ThousandSeparator = '.';
  char DateSeparator = '.';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "dd.mm.yyyy";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  // Index 0 is Sunday for the day names, January for the month names.
  std::array<std::string, 7> ShortDayNames{"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
  std::array<std::string, 7> LongDayNames{"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                          "Donnerstag", "Freitag", "Samstag"};
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                              "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  std::array<std::string, 12> LongMonthNames{"Januar",    "Februar", "März",     "April",
                                             "Mai",       "Juni",    "Juli",     "August",
                                             "September", "Oktober", "November", "Dezember"};
};

// The German settings the whole system uses.
const TFormatSettings& GermanFormatSettings();

// Formats `value` with a number pattern ("0", "#", ".", ",", "E+"/"E-", ";" sections, quoted
// text). An empty pattern gives the general form (FloatToStr). Throws std::invalid_argument for
// a pattern it cannot use.
std::string FormatFloat(std::string_view pattern, double value, const TFormatSettings& fs);

// Formats a date-time with a date-time pattern (letters in either case). An empty pattern gives
// the short date followed by the long time, the time left out when it is midnight.
std::string FormatDateTime(std::string_view pattern, LocalDateTime t, const TFormatSettings& fs);

// The general text form of a floating-point number (up to 15 significant digits, regional
// decimal separator, exponent form only for very large or small values).
std::string FloatToStr(double value, const TFormatSettings& fs);

// Reads a number written with the regional decimal separator (optional sign and exponent,
// surrounding blanks allowed); false when the text is not such a number.
bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& fs);
// As TryStrToFloat, but a text that is not such a number throws std::runtime_error
// "'<text>' ist kein gültiger Gleitkommawert".
double StrToFloat(std::string_view text, const TFormatSettings& fs);

// Reads a date with optional time in the regional format ("24.12.2023", "24.12.2023 18:30",
// "24.12.23 8:05:01"); a missing year is the current year of `clock`, a two-digit year lies
// within 50 years of it. False when the text is not a valid date and time (31.02.2023 is not).
bool TryStrToDateTime(std::string_view text, LocalDateTime& value, const TFormatSettings& fs,
                      const TClock& clock);

// Reads a time of day in the regional format ("18:30", "8:05:01", "08:05:01.250"); false when
// the text is not a valid time of day.
bool TryStrToTime(std::string_view text, std::chrono::milliseconds& timeOfDay,
                  const TFormatSettings& fs);

}  // namespace hw
