/*
 * Starts a MariaDB server through mariadb.sh in the test's temporary folder and reads its port
 * from the script's "MDB_PORT=" output. It then creates the named database over an admin
 * connection and loads the schema, plus the demo data when asked. The stopper member is built
 * before the constructor body runs, so the script's stop step runs when the object goes, even when
 * the constructor throws.
 */
#include "tests/support/PrivateMariaDb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "tests/support/TestDb.h"

namespace hw::test {

TPrivateMariaDb::TPrivateMariaDb(const std::string& database, bool demoData) {
  const std::string out = Script("up");
  const auto pos = out.find("MDB_PORT=");
  if (pos == std::string::npos) throw std::runtime_error("mariadb.sh up: " + out);
  params_.Port = std::stoi(out.substr(pos + 9));
  params_.Server = "127.0.0.1";
  params_.User = "tester";
  params_.Password = "testpw";
  // No database is named yet, so the admin connection can create one.
  params_.Database = "";
  TDatabase admin(params_, TestClock());
  admin.Execute("CREATE DATABASE " + database);
  params_.Database = database;
  RunSqlFile(params_, SourceDir() / "db" / "schema.sql");
  if (demoData) RunSqlFile(params_, SourceDir() / "db" / "demo.sql");
}

std::string TPrivateMariaDb::Script(const std::string& command) {
  const std::string line = (SourceDir() / "tools" / "servers" / "mariadb.sh").string() + " " +
                           command + " " + (dir_ / "mdb").string() + " 2>&1";
  std::string out;
  FILE* p = popen(line.c_str(), "r");
  if (p == nullptr) throw std::runtime_error("cannot run " + line);
  char buf[512];
  while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
  // A nonzero status throws with the combined output.
  if (pclose(p) != 0) throw std::runtime_error(line + ": " + out);
  return out;
}

TPrivateMariaDb::TStopper::~TStopper() {
  try {
    server->Script("stop");
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
}

}  // namespace hw::test
