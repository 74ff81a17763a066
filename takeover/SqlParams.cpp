// Placeholder rewriting and the place at the end of a statement text, with the lexical rules of
// MariaDB's default SQL mode: backslash escapes and doubled quotes inside literals, three comment
// forms.
#include "takeover/SqlParams.h"

#include "platform/Text.h"

namespace hw {
namespace {

bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsNameChar(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9');
}
bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

// The comment, quoted text or literal starting at a position of a statement text.
struct TSkipped {
  std::size_t Length = 0;      // 0 when none starts there
  bool Open = false;           // it reaches the end of the text without its closing mark
  bool PendingEscape = false;  // open quoted text ending in a backslash that escapes what follows
};

// An unterminated one reaches to the end of the text.
TSkipped Skipped(std::string_view sql, std::size_t pos) {
  const char c = sql[pos];
  const std::size_t n = sql.size();
  if (c == '\'' || c == '"' || c == '`') {
    std::size_t i = pos + 1;
    while (i < n) {
      if (sql[i] == '\\' && c != '`') {
        i += 2;
      } else if (sql[i] == c) {
        if (i + 1 < n && sql[i + 1] == c) {
          i += 2;  // doubled quote stands for one
        } else {
          return {i + 1 - pos};
        }
      } else {
        ++i;
      }
    }
    return {n - pos, true, i > n};
  }
  const bool dashComment =
      c == '-' && pos + 1 < n && sql[pos + 1] == '-' && (pos + 2 == n || IsBlank(sql[pos + 2]));
  if (c == '#' || dashComment) {
    const std::size_t end = sql.find('\n', pos);
    if (end == std::string_view::npos) return {n - pos, true};
    return {end + 1 - pos};
  }
  if (c == '/' && pos + 1 < n && sql[pos + 1] == '*') {
    const std::size_t end = sql.find("*/", pos + 2);
    if (end == std::string_view::npos) return {n - pos, true};
    return {end + 2 - pos};
  }
  return {};
}

}  // namespace

TRewrittenSql RewriteNamedParams(std::string_view sql) {
  TRewrittenSql out;
  out.Text.reserve(sql.size());
  std::size_t i = 0;
  while (i < sql.size()) {
    if (const std::size_t skip = Skipped(sql, i).Length; skip > 0) {
      out.Text.append(sql.substr(i, skip));
      i += skip;
      continue;
    }
    const char c = sql[i];
    if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
      out.Text.append("::");
      i += 2;
      continue;
    }
    if (c == ':' && i + 1 < sql.size() && IsNameStart(sql[i + 1])) {
      std::size_t end = i + 1;
      while (end < sql.size() && IsNameChar(sql[end])) ++end;
      out.Names.emplace_back(sql.substr(i + 1, end - i - 1));
      out.Text += '?';
      i = end;
      continue;
    }
    out.Text += c;
    ++i;
  }
  return out;
}

TSqlEnd SqlPlaceAtEnd(std::string_view sql) {
  std::size_t i = 0;
  while (i < sql.size()) {
    const TSkipped skipped = Skipped(sql, i);
    if (skipped.Length == 0) {
      ++i;
      continue;
    }
    if (skipped.Open) {
      switch (sql[i]) {
        case '\'':
          return {TSqlPlace::SingleQuoted, skipped.PendingEscape};
        case '"':
          return {TSqlPlace::DoubleQuoted, skipped.PendingEscape};
        case '`':
          return {TSqlPlace::BackQuoted};
        default:
          return {TSqlPlace::Comment};
      }
    }
    i += skipped.Length;
  }
  return {};
}

}  // namespace hw
