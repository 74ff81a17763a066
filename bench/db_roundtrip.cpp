// Round trips to the local MariaDB: the time of one statement over the text protocol, as a
// cached prepared statement (executed again), and as an uncached one (prepare, execute and close
// on every call, three round trips). Prints microseconds per statement and the ratio to the text
// query, so the gain of the statement cache stays visible whatever the machine.
// Connection from HW_TEST_MDB_HOST/PORT/USER/PASSWORD (bench/db_roundtrip.sh sets them).
#include <mysql.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "bench/BenchServer.h"
#include "takeover/QANDatenbank.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 5000;

double MicrosPerCall(const std::function<void()>& call) {
  for (int i = 0; i < 200; ++i) call();  // warm up
  const auto start = Clock::now();
  for (int i = 0; i < kRounds; ++i) call();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kRounds;
}

// The uncached form, with the client library directly: what every call would cost without the
// per-connection statement cache.
void PrepareExecuteClose(MYSQL* m) {
  static const char kSql[] = "SELECT NAME, WERT FROM OPTIONEN WHERE NAME = ?";
  MYSQL_STMT* s = mysql_stmt_init(m);
  if (s == nullptr || mysql_stmt_prepare(s, kSql, std::strlen(kSql)) != 0) std::abort();
  char name[] = "AAOTIME";
  unsigned long length = std::strlen(name);
  MYSQL_BIND p{};
  p.buffer_type = MYSQL_TYPE_STRING;
  p.buffer = name;
  p.buffer_length = length;
  p.length = &length;
  if (mysql_stmt_bind_param(s, &p) != 0 || mysql_stmt_execute(s) != 0 ||
      mysql_stmt_store_result(s) != 0) {
    std::abort();
  }
  while (mysql_stmt_fetch(s) == 0) {
  }
  mysql_stmt_close(s);
}

}  // namespace

int main() {
  try {
    const hw::TSystemClock clock;
    hw::TConnectionParams params = hw::bench::ServerParams("");
    {
      hw::TDatabase setup(params, clock);
      hw::ExecStatement(setup, "CREATE DATABASE IF NOT EXISTS hw_bench");
      hw::ExecStatement(setup,
                        "CREATE TABLE IF NOT EXISTS hw_bench.OPTIONEN (ID INT AUTO_INCREMENT "
                        "PRIMARY KEY, NAME VARCHAR(100), WERT VARCHAR(2000), VISIBLE INT)");
      hw::ExecStatement(setup, "DELETE FROM hw_bench.OPTIONEN");
      hw::ExecStatement(setup,
                        "INSERT INTO hw_bench.OPTIONEN (NAME, WERT) VALUES ('AAOTIME', 'Normal'), "
                        "('UNWETTERMODUS', '0')");
    }
    params.Database = "hw_bench";
    hw::TDatabase db(params, clock);
    db.Connect();

    const std::uint64_t before = db.RoundTrips();
    const double text = MicrosPerCall(
        [&] { hw::OpenQuery(db, "SELECT NAME, WERT FROM OPTIONEN WHERE NAME = 'AAOTIME'"); });
    const double cached = MicrosPerCall([&] {
      hw::OpenQuery(db, "SELECT NAME, WERT FROM OPTIONEN WHERE NAME = :NAME",
                    hw::TParams{{"NAME", "AAOTIME"}});
    });
    MYSQL* raw = mysql_init(nullptr);
    if (mysql_real_connect(raw, params.Server.c_str(), params.User.c_str(), params.Password.c_str(),
                           "hw_bench", static_cast<unsigned>(params.Port), nullptr, 0) == nullptr) {
      throw std::runtime_error(mysql_error(raw));
    }
    const double uncached = MicrosPerCall([&] { PrepareExecuteClose(raw); });
    mysql_close(raw);

    std::printf("statement round trips, %d calls each, one-row SELECT on loopback\n", kRounds);
    std::printf("  text protocol (no parameters)       %7.1f us  1.00\n", text);
    std::printf("  prepared, cached per connection     %7.1f us  %.2f\n", cached, cached / text);
    std::printf("  prepared, prepare+execute+close     %7.1f us  %.2f\n", uncached,
                uncached / text);
    std::printf("  the cache saves %.0f%% of an uncached statement\n",
                100.0 * (1.0 - cached / uncached));
    std::printf("  round trips through the layer: %.3f per statement\n",
                static_cast<double>(db.RoundTrips() - before) / (2.0 * (kRounds + 200)));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "db_roundtrip: %s\n", e.what());
    return 1;
  }
}
