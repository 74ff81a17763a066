// A pure text function over SQL statements: turning ":name" placeholders into the positional "?"
// of the client protocol. No I/O; fuzzed.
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

}  // namespace hw
