// Placeholder rewriting and the read-only check, with the lexical rules of MariaDB's default SQL
// mode: backslash escapes and doubled quotes inside literals, three comment forms.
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

// Length of the comment, quoted text or literal starting at `pos`, or 0 when none starts there.
// An unterminated one reaches to the end of the text.
std::size_t SkippedLength(std::string_view sql, std::size_t pos) {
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
          return i + 1 - pos;
        }
      } else {
        ++i;
      }
    }
    return n - pos;
  }
  const bool dashComment =
      c == '-' && pos + 1 < n && sql[pos + 1] == '-' && (pos + 2 == n || IsBlank(sql[pos + 2]));
  if (c == '#' || dashComment) {
    const std::size_t end = sql.find('\n', pos);
    return (end == std::string_view::npos ? n : end + 1) - pos;
  }
  if (c == '/' && pos + 1 < n && sql[pos + 1] == '*') {
    const std::size_t end = sql.find("*/", pos + 2);
    return (end == std::string_view::npos ? n : end + 2) - pos;
  }
  return 0;
}

}  // namespace

TRewrittenSql RewriteNamedParams(std::string_view sql) {
  TRewrittenSql out;
  out.Text.reserve(sql.size());
  std::size_t i = 0;
  while (i < sql.size()) {
    if (const std::size_t skip = SkippedLength(sql, i); skip > 0) {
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

}  // namespace hw
