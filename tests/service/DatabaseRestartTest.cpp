// The database connection across a restart of the MariaDB server. The test starts a private
// server of its own, so that stopping it disturbs no other test running in parallel.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "service/mdlserver.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/PrivateMariaDb.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDb.h"

namespace hw {
namespace {

using namespace std::chrono_literals;
using test::FindLog;
using test::LogLevels;
using test::LogTexts;
using test::RunUntil;

using test::TPrivateMariaDb;

std::vector<std::string> From(const std::vector<std::string>& texts, std::size_t mark) {
  return {texts.begin() + static_cast<std::ptrdiff_t>(mark), texts.end()};
}

TEST(DatabaseRestart, ServiceReconnectsAfterTheServerComesBack) {
  TPrivateMariaDb server("hw_service_restart");
  test::TServiceHome home(server.Params(), test::FreePort());
  asio::io_context io;
  test::FakeClock clock(MakeLocalDateTime(2024, 12, 16, 8, 37, 5));
  TTimings timings;
  timings.rectimer = 200ms;
  TQANeinsatzservice service(io, home.Path(), test::BinaryDir(), clock, timings);
  ASSERT_TRUE(service.ServiceStart());
  ASSERT_TRUE(service.CheckDB());

  server.Script("stop");
  std::size_t mark = LogTexts(home.Log()).size();
  EXPECT_FALSE(service.CheckDB());
  {
    // The probe fails; the disconnect's after-disconnect reconnect fails, then CheckDB's own
    // attempt fails too.
    const auto after = From(LogTexts(home.Log()), mark);
    ASSERT_EQ(after.size(), 4u) << ::testing::PrintToString(after);
    EXPECT_EQ(after[0], "DB-Verbindung gestört, versuche Reconnect...");
    EXPECT_EQ(after[1], "Datenbankverbindung getrennt, versuche Wiederverbinden...");
    EXPECT_EQ(after[2].rfind("Fehler bei database-Afterdisconnect ", 0), 0u) << after[2];
    EXPECT_EQ(after[3].rfind("Fehler beim Reconnect der DB-Verbindung: ", 0), 0u) << after[3];
  }

  // Every reconnect check tries again and logs the failure.
  mark = LogTexts(home.Log()).size();
  ASSERT_TRUE(RunUntil(io, [&] {
    const auto texts = LogTexts(home.Log());
    const auto second = FindLog(texts, "Datenbank ist getrennt, starte Reconnect...",
                                FindLog(texts, "Reconnect-Timer ", mark).value_or(texts.size()));
    return second.has_value();
  }));
  {
    const auto texts = LogTexts(home.Log());
    const auto levels = LogLevels(home.Log());
    const std::size_t tick = *FindLog(texts, "Datenbank ist getrennt, starte Reconnect...", mark);
    EXPECT_EQ(levels[tick], "FEHLER");
    ASSERT_LT(tick + 1, texts.size());
    EXPECT_EQ(texts[tick + 1].rfind("Reconnect-Timer ", 0), 0u) << texts[tick + 1];
    EXPECT_EQ(levels[tick + 1], "EMERGENCY");
  }

  server.Script("start");
  mark = LogTexts(home.Log()).size();
  ASSERT_TRUE(RunUntil(io, [&] {
    return FindLog(LogTexts(home.Log()), "Mit Datenbank verbunden.", mark).has_value();
  }));
  EXPECT_TRUE(service.database.Connected());
  mark = LogTexts(home.Log()).size();
  EXPECT_TRUE(service.CheckDB());
  EXPECT_EQ(LogTexts(home.Log()).size(), mark);  // a working connection logs nothing
  service.ServiceStop();
}

}  // namespace
}  // namespace hw
