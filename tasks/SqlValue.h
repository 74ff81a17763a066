// Writing a value from incident data into an administrator's query so that it cannot change the
// statement: the value's place is read with the statement lexer, and the value is written there
// as the place needs. A pure function; the escaping comes from the caller (the live connection).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace hw {

// Escapes a text for the inside of a quoted string literal (TDatabase::EscapeString).
using TSqlEscape = std::function<std::string(std::string_view)>;

// Appends `value` to the statement text `sql` built so far, by where the end of `sql` stands:
// - plain SQL: a plain number ("-12", "3.5") as it is, anything else as an escaped '...' literal,
//   with a blank on both sides so that nothing before or after joins with it;
// - inside a '...' literal: escaped;
// - inside a "..." literal: its pieces between double quotes escaped and joined by a doubled
//   double quote, which stands for one double quote whatever the server's mode;
// - inside a `...` name: with every backquote doubled;
// - inside a comment: nothing, because a line break or "*/" in the value would end the comment.
// A quoted literal that ends in an escaping backslash first gets a second backslash, so that the
// value's first character is not taken as escaped. Exceptions of `escape` reach the caller.
void AppendSqlValue(std::string& sql, std::string_view value, const TSqlEscape& escape);

}  // namespace hw
