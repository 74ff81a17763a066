// The database of this test binary, created once from db/schema.sql on first use, and small
// helpers around a connection to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "takeover/Database.h"
#include "takeover/QANDatenbank.h"
#include "tests/support/TestDb.h"

namespace hw::test {

inline const TConnectionParams& SuiteDb() {
  static const TConnectionParams params = CreateTestDatabase("takeover");
  return params;
}

// The suite's database reached through `port` (a relay), with time-outs of one second.
inline TConnectionParams SuiteDbThrough(int port) {
  TConnectionParams params = SuiteDb();
  params.Port = port;
  params.ConnectTimeout = params.ReadTimeout = params.WriteTimeout = std::chrono::seconds(1);
  return params;
}

// A connected database on the suite's database; the listed tables are emptied first.
inline std::unique_ptr<TDatabase> ConnectClean(std::initializer_list<const char*> tables = {}) {
  auto db = std::make_unique<TDatabase>(SuiteDb(), TestClock());
  db->Connect();
  for (const char* table : tables) db->Execute(std::string("DELETE FROM ") + table);
  return db;
}

inline std::string ConnectionId(TDatabase& db) {
  return OpenQuery(db, "SELECT CONNECTION_ID()")->Field(0).AsString();
}

// Ends `victim`'s session from a second connection, as a server restart or a network cut would.
inline void KillSession(TDatabase& victim) {
  const std::string id = ConnectionId(victim);
  TDatabase killer(SuiteDb(), TestClock());
  killer.Connect();
  ExecStatement(killer, "KILL CONNECTION " + id);
}

inline std::int64_t Count(TDatabase& db, const std::string& table) {
  return OpenQuery(db, "SELECT COUNT(*) FROM " + table)->Field(0).AsInt64();
}

}  // namespace hw::test
