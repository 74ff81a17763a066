// Every blocking call on the connection ends within its time-out when the server goes silent: a
// relay between the client and the real server stops forwarding.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "takeover/Database.h"
#include "tests/takeover/SuiteDb.h"
#include "tests/takeover/TcpRelay.h"

namespace hw {
namespace {

using namespace std::chrono_literals;
using test::SuiteDb;
using test::TestClock;
using TSteady = std::chrono::steady_clock;

// Lets the relay forward again after `limit`, so that a call without a time-out ends and the
// test fails instead of hanging.
class TUnblocker {
 public:
  TUnblocker(test::TTcpRelay& relay, std::chrono::seconds limit)
      : thread_([this, &relay, limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_.wait_for(lock, limit, [this] { return finished_; })) relay.SetSilent(false);
        }) {}
  ~TUnblocker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    done_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

TEST(DatabaseTimeout, ASilentServerCostsOneTimeOutThenStatementsFailAtOnce) {
  // Over TLS a blocked write waits three times the write time-out (measured with Connector/C
  // 3.3); a read or connect waits its time-out once.
  const std::chrono::seconds bound = 8s;
  const std::string big = "SELECT '" + std::string(32 << 20, 'x') + "'";  // fills the buffers
  const struct {
    const char* name;
    bool silentBeforeConnect;
    std::string sql;
  } cases[] = {
      {"connect", true, ""},
      {"read", false, "SELECT 1"},
      {"write", false, big},
  };
  for (const auto& c : cases) {
    test::TTcpRelay relay(SuiteDb().Server, SuiteDb().Port);
    TConnectionParams params = test::SuiteDbThrough(relay.Port());
    params.ReconnectBackoff = 60s;
    TDatabase db(params, TestClock());
    relay.SetSilent(c.silentBeforeConnect);
    const TUnblocker unblocker(relay, 20s);
    const auto start = TSteady::now();
    if (c.sql.empty()) {
      EXPECT_THROW(db.Connect(), TDatabaseError) << c.name;
    } else {
      db.Connect();
      relay.SetSilent(true);
      EXPECT_THROW(db.Execute(c.sql), TDatabaseError) << c.name;
    }
    EXPECT_LT(TSteady::now() - start, bound) << c.name;
    EXPECT_FALSE(db.Connected()) << c.name;

    const int accepted = relay.Accepted();
    for (int i = 0; i < 3; ++i) {
      const auto before = TSteady::now();
      EXPECT_THROW(db.Execute("SELECT 2"), TDatabaseError) << c.name;
      EXPECT_LT(TSteady::now() - before, 1s) << c.name;  // no connect attempt, no wait
    }
    EXPECT_EQ(relay.Accepted(), accepted) << c.name;
  }
}

}  // namespace
}  // namespace hw
