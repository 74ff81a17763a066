// Locale-independent reading of codes and coordinates, and writing of the result pair.
#include "converter/Arguments.h"

#include <charconv>
#include <system_error>

namespace hw {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Splits off one leading sign; true when the text was negative.
bool TakeSign(std::string_view& text) {
  if (text.empty() || (text.front() != '+' && text.front() != '-')) return false;
  const bool negative = text.front() == '-';
  text.remove_prefix(1);
  return negative;
}

void AppendFixed9(std::string& out, double value) {
  char buf[400];  // the largest double has 309 integer digits
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 9);
  out.append(buf, r.ptr);
}

}  // namespace

bool ParseEpsgCode(std::string_view text, std::int64_t& code) {
  // from_chars takes a '-' but no '+', so a '+' is dropped; either sign needs a digit after it.
  const std::size_t signs = !text.empty() && (text.front() == '+' || text.front() == '-');
  if (text.size() <= signs || !IsDigit(text[signs])) return false;
  if (text.front() == '+') text.remove_prefix(1);
  std::int64_t v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc{} || r.ptr != text.data() + text.size()) return false;
  code = v;
  return true;
}

bool ParseCoordinate(std::string_view text, double& value) {
  const bool negative = TakeSign(text);
  // Only digits or '.' may follow the sign: this keeps out "inf", "nan" and a second sign, all
  // of which from_chars would take.
  if (text.empty() || !(IsDigit(text.front()) || text.front() == '.')) return false;
  double v = 0;
  const auto r =
      std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (r.ec != std::errc{} || r.ptr != text.data() + text.size()) return false;
  value = negative ? -v : v;
  return true;
}

std::string FormatPair(const TPair& pair) {
  std::string out;
  AppendFixed9(out, pair.first);
  out += ' ';
  AppendFixed9(out, pair.second);
  return out;
}

}  // namespace hw
