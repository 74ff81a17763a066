// A MariaDB server of one test alone (tools/servers/mariadb.sh in a folder of its own), for tests
// that stop and start the server, which would disturb every other test on the shared one. It
// holds one database made from db/schema.sql (and db/demo.sql when asked for), and is stopped and
// removed at the end of the test, also when setting it up fails half-way.
#pragma once

#include <string>

#include "takeover/Database.h"
#include "tests/support/TempDir.h"

namespace hw::test {

class TPrivateMariaDb {
 public:
  // Starts the server and creates database `database` (letters, digits and "_") in it, with the
  // demo data when `demoData`.
  explicit TPrivateMariaDb(const std::string& database, bool demoData = false);
  TPrivateMariaDb(const TPrivateMariaDb&) = delete;
  TPrivateMariaDb& operator=(const TPrivateMariaDb&) = delete;

  // Runs tools/servers/mariadb.sh COMMAND ("stop", "start") on the server's folder; throws when
  // it fails.
  std::string Script(const std::string& command);
  const TConnectionParams& Params() const { return params_; }

 private:
  // Members end in reverse order: the server stops before its folder goes.
  struct TStopper {
    TPrivateMariaDb* server;
    ~TStopper();
  };
  TempDir dir_;
  TStopper stopper_{this};
  TConnectionParams params_;
};

}  // namespace hw::test
