// The German regional settings, date-time patterns and reading dates and times in the regional
// format. Pattern letters work in either case; quoted text and other characters are copied.
#include "platform/FormatSettings.h"

#include <chrono>
#include <string>

#include "platform/Text.h"

namespace hw {
namespace {

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Padded(int value, size_t width) {
  std::string s = std::to_string(value);
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

// Length of the run of the letter at pattern[i] (either case), at most four: no pattern letter
// means more, and a longer run is read as several.
size_t RunLength(std::string_view pattern, size_t i) {
  size_t n = 1;
  while (n < 4 && i + n < pattern.size() && Lower(pattern[i + n]) == Lower(pattern[i])) ++n;
  return n;
}

// Does the pattern, outside quoted text, ask for a 12-hour clock?
bool UsesTwelveHours(std::string_view pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '"' || pattern[i] == '\'') {
      const size_t close = pattern.find(pattern[i], i + 1);
      if (close == std::string_view::npos) return false;
      i = close;
    } else if (StartsText("am/pm", pattern.substr(i)) || StartsText("a/p", pattern.substr(i))) {
      return true;
    }
  }
  return false;
}

// "am"/"pm" or "a"/"p", in the letter case the pattern wrote it.
std::string AmPm(std::string_view written, bool pm) {
  const size_t slash = written.find('/');
  return std::string(pm ? written.substr(slash + 1) : written.substr(0, slash));
}

void AppendFormatted(std::string& out, std::string_view pattern, const CivilDateTime& c,
                     const TFormatSettings& fs) {
  const bool twelve = UsesTwelveHours(pattern);
  char lastLetter = 0;
  for (size_t i = 0; i < pattern.size();) {
    const char ch = pattern[i];
    const char letter = Lower(ch);
    if (ch == '"' || ch == '\'') {
      size_t close = pattern.find(ch, i + 1);
      if (close == std::string_view::npos) close = pattern.size();  // open text runs to the end
      out.append(pattern.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    if (letter == 'a' &&
        (StartsText("am/pm", pattern.substr(i)) || StartsText("a/p", pattern.substr(i)))) {
      const size_t len = StartsText("am/pm", pattern.substr(i)) ? 5 : 3;
      out += AmPm(pattern.substr(i, len), c.hour >= 12);
      lastLetter = 'a';
      i += len;
      continue;
    }
    size_t n = 1;
    if (letter >= 'a' && letter <= 'z') n = RunLength(pattern, i);
    switch (letter) {
      case 'd':
        if (n <= 2)
          out += Padded(c.day, n);
        else
          out += (n == 3 ? fs.ShortDayNames : fs.LongDayNames)[c.weekday];
        break;
      case 'm':
        if (lastLetter == 'h') {
          n = std::min<size_t>(n, 2);
          out += Padded(c.minute, n);
        } else {
          if (n <= 2)
            out += Padded(c.month, n);
          else
            out += (n == 3 ? fs.ShortMonthNames : fs.LongMonthNames)[c.month - 1];
        }
        break;
      case 'y':
        out += n <= 2 ? Padded(std::abs(c.year) % 100, 2) : Padded(c.year, 4);
        break;
      case 'h': {
        n = std::min<size_t>(n, 2);
        const int hour = twelve ? (c.hour % 12 == 0 ? 12 : c.hour % 12) : c.hour;
        out += Padded(hour, n);
        break;
      }
      case 'n':
        n = std::min<size_t>(n, 2);
        out += Padded(c.minute, n);
        break;
      case 's':
        n = std::min<size_t>(n, 2);
        out += Padded(c.second, n);
        break;
      case 'z':
        n = std::min<size_t>(n, 3);
        out += Padded(c.millisecond, n == 3 ? 3 : 1);
        break;
      case '/':
        out += fs.DateSeparator;
        break;
      case ':':
        out += fs.TimeSeparator;
        break;
      default:
        out.append(pattern.substr(i, n));
        break;
    }
    if (letter >= 'a' && letter <= 'z') lastLetter = letter;
    i += n;
  }
}

// Reads 1 to `maxDigits` digits at text[i]; false when there is none.
bool ReadNumber(std::string_view text, size_t& i, size_t maxDigits, int& value,
                size_t* count = nullptr) {
  size_t n = 0;
  value = 0;
  while (i < text.size() && n < maxDigits && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i++] - '0');
    ++n;
  }
  if (count) *count = n;
  return n > 0 && (i == text.size() || text[i] < '0' || text[i] > '9');
}

// "h:n", "h:n:s" or "h:n:s.zzz" filling all of `text`.
bool ParseTime(std::string_view text, std::chrono::milliseconds& timeOfDay,
               const TFormatSettings& fs) {
  size_t i = 0;
  int h, n, s = 0, ms = 0;
  if (!ReadNumber(text, i, 2, h) || i >= text.size() || text[i++] != fs.TimeSeparator ||
      !ReadNumber(text, i, 2, n))
    return false;
  if (i < text.size() && text[i] == fs.TimeSeparator) {
    ++i;
    if (!ReadNumber(text, i, 2, s)) return false;
    if (i < text.size() && text[i] == '.') {
      ++i;
      if (!ReadNumber(text, i, 3, ms)) return false;
    }
  }
  if (i != text.size() || h > 23 || n > 59 || s > 59) return false;
  timeOfDay = std::chrono::hours(h) + std::chrono::minutes(n) + std::chrono::seconds(s) +
              std::chrono::milliseconds(ms);
  return true;
}

// The order of day, month and year in the short date format, e.g. "dmy".
std::string DateOrder(const TFormatSettings& fs) {
  std::string order;
  for (const char c : fs.ShortDateFormat) {
    const char l = Lower(c);
    if ((l == 'd' || l == 'm' || l == 'y') && order.find(l) == std::string::npos) order += l;
  }
  return order.size() == 3 ? order : "dmy";
}

// A year written with one or two digits lies in the century window that starts 50 years
// before the current year.
int ExpandYear(int year, size_t digits, int currentYear) {
  if (digits > 2) return year;
  const int windowStart = currentYear - 50;
  year += windowStart / 100 * 100;
  return year < windowStart ? year + 100 : year;
}

}  // namespace

const TFormatSettings& GermanFormatSettings() {
  static const TFormatSettings settings;
  return settings;
}

std::string FormatDateTime(std::string_view pattern, LocalDateTime t, const TFormatSettings& fs) {
  const CivilDateTime c = ToCivil(t);
  std::string out;
  if (pattern.empty()) {
    AppendFormatted(out, fs.ShortDateFormat, c, fs);
    if (c.hour != 0 || c.minute != 0 || c.second != 0 || c.millisecond != 0) {
      out += ' ';
      AppendFormatted(out, fs.LongTimeFormat, c, fs);
    }
    return out;
  }
  AppendFormatted(out, pattern, c, fs);
  return out;
}

bool TryStrToTime(std::string_view text, std::chrono::milliseconds& timeOfDay,
                  const TFormatSettings& fs) {
  return ParseTime(Trim(text), timeOfDay, fs);
}

bool TryStrToDateTime(std::string_view text, LocalDateTime& value, const TFormatSettings& fs,
                      const TClock& clock) {
  const std::string t = Trim(text);
  const size_t blank = t.find(' ');
  const std::string_view datePart = std::string_view(t).substr(0, blank);
  std::chrono::milliseconds timeOfDay{0};
  if (blank != std::string::npos && !ParseTime(TrimLeft(t.substr(blank)), timeOfDay, fs))
    return false;

  const std::string order = DateOrder(fs);
  int parts[3] = {0, 0, 0};
  size_t yearDigits = 0, i = 0, k = 0;
  for (; k < 3; ++k) {
    size_t count = 0;
    if (!ReadNumber(datePart, i, order[k] == 'y' ? 4 : 2, parts[k], &count)) break;
    if (order[k] == 'y') yearDigits = count;
    if (k == 2 || i == datePart.size() || datePart[i] != fs.DateSeparator) {
      ++k;
      break;
    }
    ++i;  // a separator after the month with the year left out is allowed: "24.12."
  }
  const int currentYear = ToCivil(clock.Now()).year;
  // All three numbers, or day and month with the year left out (year last in the order).
  const bool yearMissing = k == 2 && order[2] == 'y';
  if (i != datePart.size() || (k != 3 && !yearMissing)) return false;
  int day = 0, month = 0, year = currentYear;
  for (size_t p = 0; p < k; ++p) {
    if (order[p] == 'd') day = parts[p];
    if (order[p] == 'm') month = parts[p];
    if (order[p] == 'y') year = ExpandYear(parts[p], yearDigits, currentYear);
  }
  const std::chrono::year_month_day ymd{std::chrono::year{year},
                                        std::chrono::month{static_cast<unsigned>(month)},
                                        std::chrono::day{static_cast<unsigned>(day)}};
  if (!ymd.ok() || year < 1) return false;
  value = MakeLocalDateTime(year, month, day) + timeOfDay;
  return true;
}

}  // namespace hw
