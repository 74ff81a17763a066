// The database of this test binary, created once from db/schema.sql on first use.
#pragma once

#include <memory>

#include "takeover/Database.h"
#include "takeover/QANDatenbank.h"
#include "tests/support/TestDb.h"

namespace hw::test {

inline const TConnectionParams& SuiteDb() {
  static const TConnectionParams params = CreateTestDatabase("takeover");
  return params;
}

// A connected database on the suite's database; the listed tables are emptied first.
inline std::unique_ptr<TDatabase> ConnectClean(std::initializer_list<const char*> tables = {}) {
  auto db = std::make_unique<TDatabase>(SuiteDb());
  db->Connect();
  for (const char* table : tables) db->Execute(std::string("DELETE FROM ") + table);
  return db;
}

}  // namespace hw::test
