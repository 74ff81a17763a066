// The MariaDB server of the database benchmarks, as the bench scripts name it in the environment
// (HW_TEST_MDB_HOST, _PORT, _USER, _PASSWORD; bench/mariadb_env.sh).
#pragma once

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "takeover/Database.h"

namespace hw::bench {

// The value of an environment variable. Throws std::runtime_error naming it when it is not set.
inline std::string Env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) throw std::runtime_error(std::string(name) + " is not set");
  return v;
}

// The connection to `database` on that server (empty: no database).
inline TConnectionParams ServerParams(std::string database) {
  TConnectionParams params;
  params.Server = Env("HW_TEST_MDB_HOST");
  params.Port = std::stoi(Env("HW_TEST_MDB_PORT"));
  params.User = Env("HW_TEST_MDB_USER");
  params.Password = Env("HW_TEST_MDB_PASSWORD");
  params.Database = std::move(database);
  return params;
}

}  // namespace hw::bench
