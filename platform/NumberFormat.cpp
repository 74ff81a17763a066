// Numbers as text with the regional settings: number patterns ("#,##0.00;(#,##0.00);Null"),
// the general form and reading a number back. Digits come from the value's 15 significant
// decimal digits, so binary noise never shows (1.005 rounds to 1,01 with "0.00") and rounding
// is half away from zero.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/FormatSettings.h"
#include "platform/Text.h"

namespace hw {
namespace {

// A non-negative value as 0.DIGITS × 10^exponent; no leading or trailing zeros in `digits`, and
// zero has no digits at all.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

Decimal ToDecimal(double absValue) {
  Decimal d;
  if (absValue == 0) return d;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.14e", absValue);  // d.dddddddddddddde±x
  const std::string s = buf;
  const size_t e = s.find('e');
  d.digits = s.substr(0, 1) + s.substr(2, e - 2);
  d.exponent = std::atoi(s.c_str() + e + 1) + 1;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Keeps the first `keep` digits, rounding half away from zero (a carry may raise the exponent).
void RoundTo(Decimal& d, int keep) {
  if (keep < 0) {
    d = Decimal{};
    return;
  }
  if (static_cast<size_t>(keep) >= d.digits.size()) return;
  const bool up = d.digits[keep] >= '5';
  d.digits.resize(keep);
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
    if (i >= 0) {
      ++d.digits[i];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exponent;
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
}

// The digit at 10^(exponent-1-index), zero outside the stored digits.
char DigitAt(const Decimal& d, int index) {
  return index >= 0 && static_cast<size_t>(index) < d.digits.size() ? d.digits[index] : '0';
}

// One section of a number pattern, taken apart.
struct Section {
  enum Kind { kZero, kHash, kPoint, kExponent, kText };
  struct Token {
    Kind kind;
    std::string text;  // kText: the text; kExponent: the letter and the sign character
  };
  std::vector<Token> tokens;
  int intPlaceholders = 0;  // "0" and "#" before the decimal point
  int minIntDigits = 0;     // placeholders from the first "0" of the integer part on
  int maxDecimals = 0;      // "0" and "#" after the decimal point
  int minDecimals = 0;      // up to the last "0" after the decimal point
  int exponentDigits = 0;   // "0"s after "E+" or "E-"
  bool grouping = false;
  bool scientific = false;
  bool empty = true;
};

// Splits a pattern at ";" outside quotes and parses each section.
std::vector<Section> ParsePattern(std::string_view pattern) {
  std::vector<Section> sections(1);
  bool afterPoint = false, afterExponent = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    Section& s = sections.back();
    const char c = pattern[i];
    if (c == ';') {
      if (sections.size() == 3)
        throw std::invalid_argument("Zahlenformat mit mehr als drei Abschnitten: " +
                                    std::string(pattern));
      sections.emplace_back();
      afterPoint = afterExponent = false;
      continue;
    }
    s.empty = false;
    if (c == '"' || c == '\'') {
      const size_t close = pattern.find(c, i + 1);
      if (close == std::string_view::npos)
        throw std::invalid_argument("Zahlenformat mit offenem Text: " + std::string(pattern));
      s.tokens.push_back({Section::kText, std::string(pattern.substr(i + 1, close - i - 1))});
      i = close;
    } else if ((c == 'E' || c == 'e') && !afterExponent && i + 1 < pattern.size() &&
               (pattern[i + 1] == '+' || pattern[i + 1] == '-')) {
      s.tokens.push_back({Section::kExponent, std::string{c, pattern[i + 1]}});
      s.scientific = afterExponent = true;
      for (i += 2; i < pattern.size() && pattern[i] == '0'; ++i) ++s.exponentDigits;
      --i;
    } else if ((c == '0' || c == '#') && !afterExponent) {
      s.tokens.push_back({c == '0' ? Section::kZero : Section::kHash, {}});
      if (afterPoint) {
        ++s.maxDecimals;
        if (c == '0') s.minDecimals = s.maxDecimals;
      } else {
        ++s.intPlaceholders;
        if (c == '0' && s.minIntDigits == 0)
          s.minIntDigits = 1;
        else if (s.minIntDigits > 0)
          ++s.minIntDigits;
      }
    } else if (c == '.' && !afterExponent) {
      if (!afterPoint) s.tokens.push_back({Section::kPoint, {}});
      afterPoint = true;
    } else if (c == ',' && !afterExponent) {
      if (!afterPoint) s.grouping = true;
    } else {
      s.tokens.push_back({Section::kText, std::string(1, c)});
    }
  }
  return sections;
}

// Formats a non-negative, already rounded value with one section.
std::string Render(const Section& s, Decimal d, const TFormatSettings& fs) {
  int exponent = 0;  // the printed exponent of the scientific form
  if (s.scientific && !d.digits.empty()) {
    const int intDigits = std::max(s.intPlaceholders, 1);
    exponent = d.exponent - intDigits;
    d.exponent = intDigits;
  }
  // The integer digits to show: all of the value's, at least minIntDigits.
  const int valueIntDigits = std::max(d.exponent, 0);
  const int shownInt = std::max(valueIntDigits, s.minIntDigits);
  std::string intPart;
  for (int k = 0; k < shownInt; ++k) intPart += DigitAt(d, valueIntDigits - shownInt + k);
  // The decimals: as many as the value has, at least minDecimals.
  std::string frac;
  for (int k = 0; k < s.maxDecimals; ++k) frac += DigitAt(d, d.exponent + k);
  while (static_cast<int>(frac.size()) > s.minDecimals && frac.back() == '0') frac.pop_back();

  std::string out;
  int placeholder = 0, nextDigit = 0, fracIndex = 0;
  bool pastPoint = false;
  const auto putIntDigit = [&](int k) {
    out += intPart[k];
    if (s.grouping && k + 1 < shownInt && (shownInt - 1 - k) % 3 == 0) out += fs.ThousandSeparator;
  };
  for (const auto& t : s.tokens) {
    switch (t.kind) {
      case Section::kZero:
      case Section::kHash:
        if (pastPoint) {
          if (fracIndex < static_cast<int>(frac.size())) out += frac[fracIndex++];
          break;
        }
        // Digits beyond the placeholders all go to the first one.
        ++placeholder;
        while (nextDigit < shownInt && nextDigit < shownInt - (s.intPlaceholders - placeholder))
          putIntDigit(nextDigit++);
        break;
      case Section::kPoint:
        while (nextDigit < shownInt) putIntDigit(nextDigit++);
        pastPoint = true;
        if (!frac.empty()) out += fs.DecimalSeparator;
        break;
      case Section::kExponent: {
        while (nextDigit < shownInt) putIntDigit(nextDigit++);
        out += t.text[0];
        if (exponent < 0)
          out += '-';
        else if (t.text[1] == '+')
          out += '+';
        std::string digits = std::to_string(std::abs(exponent));
        if (static_cast<int>(digits.size()) < s.exponentDigits)
          digits.insert(0, s.exponentDigits - digits.size(), '0');
        out += digits;
        break;
      }
      case Section::kText:
        out += t.text;
        break;
    }
  }
  return out;  // a section without placeholders ("Null") shows only its text
}

// Rounds a non-negative value for a section: to its decimals, or to its significant digits in
// the scientific form.
Decimal RoundFor(const Section& s, double absValue) {
  Decimal d = ToDecimal(absValue);
  if (d.digits.empty()) return d;
  if (s.scientific)
    RoundTo(d, std::max(s.intPlaceholders, 1) + s.maxDecimals);
  else
    RoundTo(d, d.exponent + s.maxDecimals);
  return d;
}

std::string NonFinite(double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

}  // namespace

std::string FormatFloat(std::string_view pattern, double value, const TFormatSettings& fs) {
  if (pattern.empty()) return FloatToStr(value, fs);
  const std::vector<Section> sections = ParsePattern(pattern);
  if (!std::isfinite(value)) return NonFinite(value);
  const bool negative = value < 0;
  // A negative value takes its own section without a sign, when there is one.
  const bool ownNegative = negative && sections.size() >= 2 && !sections[1].empty;
  const Section& chosen = ownNegative ? sections[1] : sections[0];
  const Decimal d = RoundFor(chosen, std::fabs(value));
  if (d.digits.empty()) {
    // Zero, also when the value rounds to zero: the zero section, else the first without sign.
    const bool ownZero = sections.size() == 3 && !sections[2].empty;
    return Render(ownZero ? sections[2] : sections[0], Decimal{}, fs);
  }
  const std::string text = Render(chosen, d, fs);
  return negative && !ownNegative ? "-" + text : text;
}

std::string FloatToStr(double value, const TFormatSettings& fs) {
  if (!std::isfinite(value)) return NonFinite(value);
  const Decimal d = ToDecimal(std::fabs(value));
  if (d.digits.empty()) return "0";
  std::string out = value < 0 ? "-" : "";
  if (d.exponent > 15 || d.exponent < -3) {
    out += d.digits[0];
    if (d.digits.size() > 1) out += fs.DecimalSeparator + d.digits.substr(1);
    return out + "E" + std::to_string(d.exponent - 1);
  }
  for (int k = 0; k < std::max(d.exponent, 1); ++k) out += DigitAt(d, d.exponent <= 0 ? -1 : k);
  if (static_cast<int>(d.digits.size()) > d.exponent) {
    out += fs.DecimalSeparator;
    for (int k = d.exponent; k < static_cast<int>(d.digits.size()); ++k) out += DigitAt(d, k);
  }
  return out;
}

bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& fs) {
  const std::string t = Trim(text);
  // sign, digits, optional separator and digits (at least one digit in all), optional exponent
  size_t i = 0, digits = 0;
  std::string plain;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) plain += t[i++];
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits) plain += t[i];
  if (i < t.size() && t[i] == fs.DecimalSeparator) {
    plain += '.';
    for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits) plain += t[i];
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) plain += t[i++];
    const size_t start = i;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) plain += t[i];
    if (i == start) return false;
  }
  if (i != t.size()) return false;
  const char* begin = plain.c_str() + (plain[0] == '+' ? 1 : 0);
  double v;
  const auto [end, ec] = std::from_chars(begin, plain.c_str() + plain.size(), v);
  if (ec != std::errc() || end != plain.c_str() + plain.size()) return false;
  value = v;
  return true;
}

double StrToFloat(std::string_view text, const TFormatSettings& fs) {
  double value = 0;
  if (!TryStrToFloat(text, value, fs)) {
    throw std::runtime_error("'" + std::string(text) + "' ist kein gültiger Gleitkommawert");
  }
  return value;
}

}  // namespace hw
