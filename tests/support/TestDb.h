// Test databases on the MariaDB server that the test command starts (tools/test.sh exports
// HW_TEST_MDB_HOST, _PORT, _USER, _PASSWORD and _DIR). Each test binary works in a database of
// its own, created afresh from db/schema.sql (and db/demo.sql when asked for).
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "takeover/Database.h"

namespace hw::test {

// Parameters of the test server (database left empty). Throws std::runtime_error naming the
// missing variable when the test command's environment is not set.
TConnectionParams TestServerParams();

// Drops and creates database "hw_<suite>" from db/schema.sql (plus db/demo.sql when `demoData`)
// and returns the parameters to connect to it. `suite` may hold letters, digits and "_".
TConnectionParams CreateTestDatabase(std::string_view suite, bool demoData = false);

// Puts the rows of each of `tables` in the database `db` works in back to those of the same table
// in the database `vorlage` on the same server (made by CreateTestDatabase as a template): every
// row is deleted and the template's rows copied in. Throws TDatabaseError.
void RestoreTables(TDatabase& db, std::string_view vorlage, std::span<const char* const> tables);

// RestoreTables for every table of the template database `vorlage`: the whole database back to
// its state, whatever a test or a run of the service wrote. Throws TDatabaseError.
void RestoreAllTables(TDatabase& db, std::string_view vorlage);

// The rows of a result, each cell as text (TField::AsString) and NULL as "NULL".
using TZeilen = std::vector<std::vector<std::string>>;
// Runs the query `sql` on `db` and returns its rows. Throws TDatabaseError.
TZeilen Zeilen(TDatabase& db, std::string_view sql, const TParams& params = {});

// Runs the statements of an SQL file (several statements separated by ";") in `database`.
void RunSqlFile(const TConnectionParams& params, const std::filesystem::path& file);

// The value of the environment variable `name`; throws std::runtime_error naming it when it is not
// set or empty (the test command sets HW_SOURCE_DIR, HW_BINARY_DIR and the HW_TEST_* variables).
std::string RequiredEnv(const char* name);

// The source tree (HW_SOURCE_DIR, set by CTest for every test).
std::filesystem::path SourceDir();
// The build tree, where halvoranwache and geowandler lie (HW_BINARY_DIR).
std::filesystem::path BinaryDir();

// The clock of the tests' database connections: a fixed time, 15.06.2024 10:00.
const TClock& TestClock();

}  // namespace hw::test
