// Internal to the database layer: the Connector/C calls that run one statement and turn its
// result into a TResultSet. Every call is checked; errors become TDatabaseError with the
// client's message and the statement text.
#pragma once

#include <mysql.h>

#include <string>
#include <string_view>
#include <vector>

#include "takeover/Database.h"

namespace hw::mariadb {

// `message` followed by the (shortened) statement text, the form of every statement error.
std::string WithStatement(std::string_view message, std::string_view sql);

[[noreturn]] void ThrowError(MYSQL* mysql, std::string_view sql);

// Runs a statement over the text protocol (one round trip).
TStatementResult RunText(MYSQL* mysql, std::string_view sql, const TClock& clock);

// Prepares `text` (the rewritten form of `sql`, which errors name); the caller owns the statement.
MYSQL_STMT* Prepare(MYSQL* mysql, std::string_view text, std::string_view sql);

// Binds `values` (one per placeholder, in order) and executes a prepared statement, fetching its
// rows when it returns any. The statement stays usable for the next execution.
TStatementResult RunPrepared(MYSQL_STMT* stmt, const std::vector<const TValue*>& values,
                             std::string_view sql, const TClock& clock);

// Prepares and executes `text` in one round trip and closes the statement again: for a
// statement that is run once.
TStatementResult RunDirect(MYSQL* mysql, std::string_view text,
                           const std::vector<const TValue*>& values, std::string_view sql,
                           const TClock& clock);

// `value` escaped for the inside of a quoted string literal, as the connection's SQL mode reads it
// (backslash escapes, or only doubled single quotes under NO_BACKSLASH_ESCAPES). Sends nothing.
std::string EscapeString(MYSQL* mysql, std::string_view value);

// Error numbers of a failed statement that mean the link to the server is gone.
bool IsLinkLost(unsigned code);
// Those of them that are reported only when the request could not be sent: the server did not
// get the statement complete, so it cannot have run.
bool IsUnsent(unsigned code);

}  // namespace hw::mariadb
