// Values in administrators' queries, placed by the statement lexer.
#include "tasks/SqlValue.h"

#include "takeover/SqlParams.h"

namespace hw {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// An optional minus, digits, and optionally a point followed by digits.
bool IsPlainNumber(std::string_view v) {
  std::size_t i = v.starts_with('-') ? 1 : 0;
  const std::size_t intStart = i;
  while (i < v.size() && IsDigit(v[i])) ++i;
  if (i == intStart) return false;
  if (i == v.size()) return true;
  if (v[i] != '.') return false;
  const std::size_t fracStart = ++i;
  while (i < v.size() && IsDigit(v[i])) ++i;
  return i > fracStart && i == v.size();
}

}  // namespace

void AppendSqlValue(std::string& sql, std::string_view value, const TSqlEscape& escape) {
  const TSqlEnd end = SqlPlaceAtEnd(sql);
  if (end.PendingEscape) sql += '\\';
  switch (end.Place) {
    case TSqlPlace::Code:
      if (IsPlainNumber(value)) {
        sql.append(" ").append(value).append(" ");
      } else {
        sql.append(" '").append(escape(value)).append("' ");
      }
      break;
    case TSqlPlace::SingleQuoted:
      sql += escape(value);
      break;
    case TSqlPlace::DoubleQuoted:
      // Under NO_BACKSLASH_ESCAPES the connection's escaping leaves double quotes alone.
      for (std::size_t start = 0;;) {
        const std::size_t quote = value.find('"', start);
        sql += escape(value.substr(start, quote - start));
        if (quote == std::string_view::npos) break;
        sql += "\"\"";
        start = quote + 1;
      }
      break;
    case TSqlPlace::BackQuoted:
      for (const char c : value) {
        sql += c;
        if (c == '`') sql += '`';
      }
      break;
    case TSqlPlace::Comment:
      break;
  }
}

}  // namespace hw
