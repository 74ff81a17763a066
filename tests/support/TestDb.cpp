// Creation of the per-suite test databases over a connection of their own that allows several
// statements in one request (the service's connection never does).
#include "tests/support/TestDb.h"

#include <mysql.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "tests/support/FakeClock.h"

namespace hw::test {
namespace {

using Handle = std::unique_ptr<MYSQL, decltype(&mysql_close)>;

// The handle's deleter is mysql_close, so each throw below still closes what mysql_init made. An
// empty Database passes null and connects without a default database, which CreateTestDatabase
// needs before its database exists. CLIENT_MULTI_STATEMENTS lets RunAll send a whole file in one
// request.
Handle Open(const TConnectionParams& p) {
  Handle m(mysql_init(nullptr), &mysql_close);
  if (m == nullptr) throw std::runtime_error("test database: out of memory");
  if (mysql_optionsv(m.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4") != 0) {
    throw std::runtime_error("test database: cannot set the character set");
  }
  const char* db = p.Database.empty() ? nullptr : p.Database.c_str();
  if (mysql_real_connect(m.get(), p.Server.c_str(), p.User.c_str(), p.Password.c_str(), db,
                         static_cast<unsigned>(p.Port), nullptr,
                         CLIENT_MULTI_STATEMENTS) == nullptr) {
    throw std::runtime_error("test database: cannot connect: " + std::string(mysql_error(m.get())));
  }
  return m;
}

// The whole text goes in one request; each pass then frees the current result set so the next can
// be read. mysql_next_result gives 0 when another result follows, -1 when none is left and a
// positive code on failure. Example: "DROP ...; CREATE ..." sends, index 1 passes, next_result
// gives 0, index 2 passes, next_result gives -1 and the loop ends; had CREATE failed, next_result
// would give a positive code and the message would name statement 2.
void RunAll(MYSQL* m, const std::string& sql, const std::string& what) {
  int rc = mysql_real_query(m, sql.data(), sql.size());
  int index = 1;
  for (;;) {
    if (rc != 0) {
      throw std::runtime_error(what + ": statement " + std::to_string(index) + ": " +
                               mysql_error(m));
    }
    if (MYSQL_RES* res = mysql_store_result(m)) mysql_free_result(res);
    rc = mysql_next_result(m);
    if (rc < 0) break;
    ++index;
  }
}

}  // namespace

// An empty value counts as unset, so an exported but blank variable fails here and not later at
// connect time.
std::string RequiredEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    throw std::runtime_error(std::string(name) +
                             " is not set: run the tests through tools/test.sh, or start the "
                             "servers with tools/servers/ and export the HW_TEST_* variables as "
                             "tools/test.sh does");
  }
  return value;
}

std::filesystem::path SourceDir() {
  return RequiredEnv("HW_SOURCE_DIR");
}

std::filesystem::path BinaryDir() {
  return RequiredEnv("HW_BINARY_DIR");
}

// A function-local static: made on the first call and shared by every caller after it, so all test
// connections see one fixed time.
const TClock& TestClock() {
  static const FakeClock clock(MakeLocalDateTime(2024, 6, 15, 10, 0));
  return clock;
}

TConnectionParams TestServerParams() {
  TConnectionParams p;
  p.Server = RequiredEnv("HW_TEST_MDB_HOST");
  // std::stoi throws std::invalid_argument or std::out_of_range when the port is not a number.
  p.Port = std::stoi(RequiredEnv("HW_TEST_MDB_PORT"));
  p.User = RequiredEnv("HW_TEST_MDB_USER");
  p.Password = RequiredEnv("HW_TEST_MDB_PASSWORD");
  p.Database.clear();
  return p;
}

// The file is read whole and unchanged in binary mode; each call opens a connection of its own,
// closed on return or throw.
void RunSqlFile(const TConnectionParams& params, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("test database: cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  Handle m = Open(params);
  RunAll(m.get(), text.str(), file.string());
}

TZeilen Zeilen(TDatabase& db, std::string_view sql, const TParams& params) {
  TZeilen zeilen;
  // Rows may be null for a statement that returns no result set; the check makes that an empty
  // TZeilen.
  for (const auto rs = db.Execute(sql, params).Rows; rs && !rs->Eof(); rs->Next()) {
    std::vector<std::string> zeile;
    for (std::size_t i = 0; i < rs->FieldCount(); ++i) {
      zeile.push_back(rs->Field(i).IsNull() ? "NULL" : rs->Field(i).AsString());
    }
    zeilen.push_back(std::move(zeile));
  }
  return zeilen;
}

// Table names are written into the SQL text, not bound; each table is emptied and refilled before
// the next one is touched.
void RestoreTables(TDatabase& db, std::string_view vorlage, std::span<const char* const> tables) {
  for (const char* table : tables) {
    db.Execute(std::string("DELETE FROM ") + table);
    db.Execute(std::string("INSERT INTO ") + table + " SELECT * FROM " + std::string(vorlage) +
               "." + table);
  }
}

void RestoreAllTables(TDatabase& db, std::string_view vorlage) {
  std::vector<std::string> namen;
  for (const auto& zeile : Zeilen(db,
                                  "SELECT TABLE_NAME FROM information_schema.TABLES WHERE "
                                  "TABLE_SCHEMA = :s AND TABLE_TYPE = 'BASE TABLE'",
                                  {{"s", std::string(vorlage)}})) {
    namen.push_back(zeile.at(0));
  }
  std::vector<const char*> tabellen;
  // The pointers are taken only after namen is complete, so no later growth of namen can move the
  // strings they point into.
  for (const std::string& name : namen) tabellen.push_back(name.c_str());
  RestoreTables(db, vorlage, tabellen);
}

TConnectionParams CreateTestDatabase(std::string_view suite, bool demoData) {
  // The name is written unbound into DROP and CREATE, hence only letters, digits and "_": "link_2"
  // gives "hw_link_2", "a-b" throws before any connection.
  for (const char c : suite) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) throw std::invalid_argument("test database: bad suite name " + std::string(suite));
  }
  TConnectionParams p = TestServerParams();
  const std::string name = "hw_" + std::string(suite);
  {
    // This connection has no default database and is closed at the end of the block; only then is
    // Database set, so the schema and demo files run inside the new database, schema first.
    Handle m = Open(p);
    RunAll(m.get(),
           "DROP DATABASE IF EXISTS " + name + "; CREATE DATABASE " + name +
               " CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci",
           "test database " + name);
  }
  p.Database = name;
  RunSqlFile(p, SourceDir() / "db" / "schema.sql");
  if (demoData) RunSqlFile(p, SourceDir() / "db" / "demo.sql");
  return p;
}

}  // namespace hw::test
