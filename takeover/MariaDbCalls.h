// Internal to the database layer: the Connector/C calls that run one statement and turn its
// result into a TResultSet. Every call is checked; errors become TDatabaseError with the
// client's message and the statement text.
#pragma once

#include <mysql.h>

#include <string_view>
#include <vector>

#include "takeover/Database.h"

namespace hw::mariadb {

[[noreturn]] void ThrowError(MYSQL* mysql, std::string_view sql);

// Runs a statement over the text protocol (one round trip).
TStatementResult RunText(MYSQL* mysql, std::string_view sql, const TCharsetLookup& lookup);

// Prepares `text` (the rewritten form of `sql`, which errors name); the caller owns the statement.
MYSQL_STMT* Prepare(MYSQL* mysql, std::string_view text, std::string_view sql);

// Binds `values` (one per placeholder, in order) and executes a prepared statement, fetching its
// rows when it returns any. The statement stays usable for the next execution.
TStatementResult RunPrepared(MYSQL_STMT* stmt, const std::vector<const TValue*>& values,
                             std::string_view sql, const TCharsetLookup& lookup);

// Error numbers of a failed statement that mean the link to the server is gone.
bool IsLinkLost(unsigned code);

}  // namespace hw::mariadb
