// Column lookup and value conversion of a fetched result.
#include "takeover/ResultSet.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/FormatSettings.h"
#include "platform/Text.h"

namespace hw {
namespace {

bool IsNumeric(TColumnType t) {
  return t == TColumnType::Integer || t == TColumnType::LargeInt || t == TColumnType::Float ||
         t == TColumnType::Double || t == TColumnType::Decimal;
}
bool IsTemporal(TColumnType t) {
  return t == TColumnType::Date || t == TColumnType::DateTime || t == TColumnType::Time;
}

// One leading '+' is skipped, since from_chars does not accept it; the whole text must be used and
// must not be empty, so "", "+" and " 5" fail (callers trim first).
template <typename T>
bool ParseWhole(std::string_view text, T& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && ptr == last && first != last;
}

// Reads digits text[pos, pos+count) into `value`.
bool Digits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
  // Out of range fails before any character is read.
  if (pos + count > text.size()) return false;
  value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// "hh:mm:ss[.ffffff]" at `pos` up to the end of `text`.
bool ParseTime(std::string_view text, std::size_t pos, int& h, int& m, int& s, int& ms) {
  // Digits checks its own bounds, so the size test may follow the hour read; a leading '-' fails
  // at Digits.
  if (!Digits(text, pos, 2, h) || text.size() < pos + 8 || text[pos + 2] != ':' ||
      !Digits(text, pos + 3, 2, m) || text[pos + 5] != ':' || !Digits(text, pos + 6, 2, s)) {
    return false;
  }
  ms = 0;
  std::size_t i = pos + 8;
  if (i < text.size()) {
    if (text[i] != '.') return false;
    // The first fraction digit counts hundreds of milliseconds and scale reaches 0 after the
    // third, so ".5" gives 500 and ".123456" gives 123; a bare "." gives 0.
    int scale = 100;
    for (++i; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      ms += (text[i] - '0') * scale;
      scale /= 10;
    }
  }
  // Hours are limited to 0..23, so a TIME beyond a day, such as "25:00:00", does not convert.
  return h < 24 && m < 60 && s < 60;
}

bool ValidDate(int y, int mo, int d) {
  // The table allows 29 days in February; the leap rule below narrows it, so 1900-02-29 fails
  // while 2000-02-29 passes.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Year, month or day 0 fail here, which is how zero dates are rejected.
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1]) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return mo != 2 || d <= 28 || leap;
}

// The server's text of a DATE, DATETIME or TIME value. Zero dates do not convert.
bool ParseServerDateTime(std::string_view text, TColumnType type, LocalDateTime& value) {
  // A TIME value keeps the date 1899-12-30, the same day AsDateTime gives for NULL.
  int y = 1899, mo = 12, d = 30, h = 0, mi = 0, s = 0, ms = 0;
  if (type == TColumnType::Time) {
    if (!ParseTime(text, 0, h, mi, s, ms)) return false;
  } else {
    if (text.size() < 10 || !Digits(text, 0, 4, y) || text[4] != '-' || !Digits(text, 5, 2, mo) ||
        text[7] != '-' || !Digits(text, 8, 2, d) || !ValidDate(y, mo, d)) {
      return false;
    }
    // Anything after the date other than a space and a full time fails.
    if (text.size() > 10 && (text[10] != ' ' || !ParseTime(text, 11, h, mi, s, ms))) return false;
  }
  value = MakeLocalDateTime(y, mo, d, h, mi, s, ms);
  return true;
}

bool ParseServerFloat(std::string_view text, double& value) {
  return ParseWhole(text, value);
}

const TFormatSettings& Regional() {
  return GermanFormatSettings();
}

}  // namespace

const TColumn& TField::Column() const {
  return owner_->Column(index_);
}

const TCell& TField::Cell() const {
  static const TCell kNull;
  // At the end of the result a static empty cell stands in, so every column reads as NULL.
  return owner_->Eof() ? kNull : owner_->rows_[owner_->row_][index_];
}

void TField::Fail(std::string_view wanted) const {
  // Every caller reaches Fail only with a non-NULL cell, so dereferencing it is valid here.
  throw std::runtime_error("Column " + owner_->columns_[index_].Name + ": '" + *Cell() +
                           "' cannot be read as " + std::string(wanted));
}

bool TField::IsNull() const {
  return !Cell().has_value();
}

std::string TField::AsString() const {
  const TCell& cell = Cell();
  if (!cell) return {};
  const std::string& text = *cell;
  const TColumnType type = owner_->columns_[index_].Type;
  switch (type) {
    case TColumnType::Float:
    case TColumnType::Double: {
      double v = 0;
      // Text the server sent that does not parse as a number is returned unchanged.
      return ParseServerFloat(text, v) ? FloatToStr(v, Regional()) : text;
    }
    case TColumnType::Decimal:
      // Only the first '.' is replaced and nothing else is reformatted: "1234.50" becomes
      // "1234,50".
      return ReplaceFirst(text, ".", ",");
    case TColumnType::Date:
    case TColumnType::DateTime:
    case TColumnType::Time: {
      LocalDateTime t;
      if (!ParseServerDateTime(text, type, t)) return text;  // zero dates stay as the server wrote
      if (type == TColumnType::Date)
        return FormatDateTime(Regional().ShortDateFormat, t, Regional());
      if (type == TColumnType::Time)
        return FormatDateTime(Regional().LongTimeFormat, t, Regional());
      return FormatDateTime("", t, Regional());  // the time is left out at midnight
    }
    default:
      return text;
  }
}

std::int64_t TField::AsInt64() const {
  const TCell& cell = Cell();
  if (!cell) return 0;
  const TColumnType type = owner_->columns_[index_].Type;
  std::int64_t v = 0;
  // Integer types and every non-numeric type are read as whole numbers after trimming, so "12.0"
  // in a text column fails; temporal columns always fail.
  if (type == TColumnType::Integer || type == TColumnType::LargeInt || !IsNumeric(type)) {
    if (!IsTemporal(type) && ParseWhole(std::string_view(Trim(*cell)), v)) return v;
    Fail("integer");
  }
  double d = 0;
  if (ParseServerFloat(*cell, d)) {
    d = std::nearbyint(d);  // rounds half to even, like the platform's Round
    // The bounds are ±2^63; the upper one is exclusive because 2^63 itself does not fit, and
    // rounding half to even turns "2.5" into 2 and "3.5" into 4.
    if (d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
      return static_cast<std::int64_t>(d);
  }
  Fail("integer");
}

std::int32_t TField::AsInteger() const {
  const std::int64_t v = AsInt64();
  if (v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max()) {
    // For example a stored 3000000000 fails here, although AsInt64 accepts it.
    Fail("32-bit integer");
  }
  return static_cast<std::int32_t>(v);
}

double TField::AsFloat() const {
  const TCell& cell = Cell();
  if (!cell) return 0;
  const TColumnType type = owner_->columns_[index_].Type;
  double v = 0;
  // Numeric columns are read in the server's form; other non-temporal columns in the regional
  // form; temporal columns always fail.
  if (IsNumeric(type) ? ParseServerFloat(*cell, v)
                      : !IsTemporal(type) && TryStrToFloat(*cell, v, Regional())) {
    return v;
  }
  Fail("number");
}

LocalDateTime TField::AsDateTime() const {
  const TCell& cell = Cell();
  if (!cell) return MakeLocalDateTime(1899, 12, 30);
  const TColumnType type = owner_->columns_[index_].Type;
  LocalDateTime t;
  if (IsTemporal(type)
          ? ParseServerDateTime(*cell, type, t)
          : !IsNumeric(type) && TryStrToDateTime(*cell, t, Regional(), owner_->clock_)) {
    return t;
  }
  Fail("date and time");
}

bool TField::AsBoolean() const {
  const TCell& cell = Cell();
  if (!cell) return false;
  const TColumnType type = owner_->columns_[index_].Type;
  // Any non-zero number is true, 0.5 included, unlike FieldAsBooleanDef, which needs an integer
  // above 0.
  if (IsNumeric(type)) return AsFloat() != 0;
  if (!IsTemporal(type)) {
    const std::string text = Trim(*cell);
    std::int64_t v = 0;
    if (ParseWhole(std::string_view(text), v)) return v != 0;
    // "true" and "false" match in any ASCII case; other words such as "yes" fail.
    if (SameText(text, "true")) return true;
    if (SameText(text, "false")) return false;
  }
  Fail("boolean");
}

TResultSet::TResultSet(std::vector<TColumn> columns, std::vector<TColumnOrigin> origins,
                       std::vector<std::vector<TCell>> rows, const TClock& clock)
    : columns_(std::move(columns)),
      origins_(std::move(origins)),
      rows_(std::move(rows)),
      clock_(clock) {
  fields_.reserve(columns_.size());
  // Each field holds this result and its column index.
  for (std::size_t i = 0; i < columns_.size(); ++i) fields_.push_back(TField(this, i));
}

void TResultSet::Next() {
  // At the end Next does nothing, so Eof stays true.
  if (!Eof()) ++row_;
}

void TResultSet::ApplyCharsets(
    const std::function<std::optional<int>(const TColumnOrigin&)>& bytesPerChar) {
  // Only as many columns as both lists cover; columns with no source table and non-character
  // columns are skipped, and an empty answer from bytesPerChar leaves Wide as it was.
  for (std::size_t i = 0; i < columns_.size() && i < origins_.size(); ++i) {
    const TColumnType t = columns_[i].Type;
    if (origins_[i].Table.empty() ||
        (t != TColumnType::FixedChar && t != TColumnType::VarChar && t != TColumnType::Text)) {
      continue;
    }
    if (const std::optional<int> bytes = bytesPerChar(origins_[i])) columns_[i].Wide = *bytes > 1;
  }
}

std::size_t TResultSet::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    // ASCII case is ignored; with duplicate names the first column wins.
    if (SameText(columns_[i].Name, name)) return i;
  }
  throw std::runtime_error("Column '" + std::string(name) + "' not found in the result");
}

}  // namespace hw
