// Pure text functions over SQL statements: turning ":name" placeholders into the positional "?"
// of the client protocol, and telling where the end of a statement text stands (so that a value
// can be written there without changing the statement). No I/O; fuzzed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hw {

struct TRewrittenSql {
  std::string Text;                // the statement with every placeholder replaced by "?"
  std::vector<std::string> Names;  // the placeholder names in order of the "?" (may repeat)
};

// Replaces each ":name" (a letter or "_" followed by letters, digits or "_") by "?". Text inside
// string literals ('...', "..."), quoted identifiers (`...`) and comments ("-- ", "#", "/* */")
// is copied unchanged, as are "::" and ":=". Everything else is copied as it stands.
TRewrittenSql RewriteNamedParams(std::string_view sql);

// Where the end of a statement text stands, read with the same rules as RewriteNamedParams: in
// plain SQL, or inside a string literal, quoted identifier or comment that is still open there.
enum class TSqlPlace { Code, SingleQuoted, DoubleQuoted, BackQuoted, Comment };
struct TSqlEnd {
  TSqlPlace Place = TSqlPlace::Code;
  // Inside a '...' or "..." literal that ends in a backslash: it escapes the next character.
  bool PendingEscape = false;
};
TSqlEnd SqlPlaceAtEnd(std::string_view sql);

}  // namespace hw
