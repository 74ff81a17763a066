// Nothing ends the service: a log that cannot be written falls back to standard error, an
// exception that escapes a handler is logged by the loop, and a failing load after a database
// connect, or a display setting that is not a number, keeps the connection.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <asio/post.hpp>

#include <stdexcept>
#include <string>
#include <vector>

#include "service/EventLoop.h"
#include "service/mdlserver.h"
#include "takeover/QANDatenbank.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingLog.h"
#include "tests/support/TestDb.h"

namespace hw {
namespace {

using namespace std::chrono_literals;
using test::Count;
using test::FindLog;
using test::LogLevels;
using test::LogTexts;
using test::RunFor;
using test::RunUntil;

// Lets the process open no further file descriptor until it is destroyed: a descriptor limit of
// zero, so that even one the process closes meanwhile cannot be opened again.
class NoFileDescriptorsLeft {
 public:
  NoFileDescriptorsLeft() {
    if (getrlimit(RLIMIT_NOFILE, &saved_) != 0) throw std::runtime_error("getrlimit");
    rlimit none = saved_;
    none.rlim_cur = 0;
    if (setrlimit(RLIMIT_NOFILE, &none) != 0) throw std::runtime_error("setrlimit");
  }
  ~NoFileDescriptorsLeft() { setrlimit(RLIMIT_NOFILE, &saved_); }
  NoFileDescriptorsLeft(const NoFileDescriptorsLeft&) = delete;
  NoFileDescriptorsLeft& operator=(const NoFileDescriptorsLeft&) = delete;

 private:
  rlimit saved_{};
};

class FaultTolerance : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db_ = new TConnectionParams(test::CreateTestDatabase("faults")); }
  static void TearDownTestSuite() { delete db_; }

  static TConnectionParams* db_;
  asio::io_context io_;
};
TConnectionParams* FaultTolerance::db_ = nullptr;

TEST_F(FaultTolerance, ALogThatCannotReopenAfterMidnightFallsBackToStandardError) {
  test::FakeClock clock(MakeLocalDateTime(2024, 12, 16, 23, 59, 50));
  test::TServiceHome home(*db_, test::FreePort());
  TTimings timings;
  timings.errortimer = 20ms;  // logs at every tick and opens no file of its own
  timings.rectimer = timings.lebenszeichen = 60s;
  TQANeinsatzservice service(io_, home.Path(), test::BinaryDir(), clock, timings);
  ASSERT_TRUE(service.ServiceStart());
  service.RestartErrortimer();
  RunFor(io_, 60ms);

  testing::internal::CaptureStderr();
  {
    NoFileDescriptorsLeft exhausted;
    clock.Set(MakeLocalDateTime(2024, 12, 17, 0, 0, 5));  // the next line rotates and reopens
    RunFor(io_, 200ms);
  }
  // Descriptors are back: the next line opens a fresh live file.
  ASSERT_TRUE(RunUntil(io_, [&] { return std::filesystem::exists(home.Log()); }));
  RunFor(io_, 60ms);
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_TRUE(service.Running());
  EXPECT_EQ(Count(err, "Log-Datei nicht beschreibbar"), 1u) << err;
  EXPECT_NE(err.find("Too many open files"), std::string::npos) << err;
  EXPECT_GE(Count(err, "EMERGENCY | Error-Timer ausgelöst."), 2u) << err;
  EXPECT_EQ(Count(err, "Log-Datei wieder beschreibbar."), 1u) << err;
  EXPECT_TRUE(std::filesystem::exists(home.Path() / "Logs" / "halvoranwache_2024_12_16.log"));
  EXPECT_TRUE(FindLog(LogTexts(home.Log()), "Error-Timer ausgelöst."));
  service.ServiceStop();
}

TEST_F(FaultTolerance, TheLoopLogsAnEscapedExceptionAndGoesOn) {
  test::RecordingLog log;
  bool after = false;
  asio::post(io_, [] { throw std::runtime_error("entkommen"); });
  asio::post(io_, [] { throw 7; });
  asio::post(io_, [&] { after = true; });
  RunLoop(io_, log);
  EXPECT_TRUE(after);
  const std::vector<std::pair<int, std::string>> want = {
      {0, "Unerwarteter Fehler in der Ereignisschleife: entkommen"},
      {0, "Unerwarteter Fehler in der Ereignisschleife."}};
  EXPECT_EQ(log.lines, want);
}

TEST_F(FaultTolerance, AFailedLoadAfterConnectKeepsTheConnectionAndTheStart) {
  test::FakeClock clock(MakeLocalDateTime(2024, 12, 16, 8, 0, 0));
  test::TServiceHome home(*db_, test::FreePort());
  TQANeinsatzservice service(io_, home.Path(), test::BinaryDir(), clock);
  int loads = 0;
  service.LoadAfterConnect = [&] {
    ++loads;
    throw std::runtime_error("STATUS1FARBE ist keine Zahl");
  };
  ASSERT_TRUE(service.ServiceStart());
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(service.database.Connected());
  EXPECT_TRUE(service.CheckDB());
  const auto texts = LogTexts(home.Log());
  const auto failed = FindLog(texts,
                              "Fehler beim Laden der Einstellungen nach dem Verbinden: "
                              "STATUS1FARBE ist keine Zahl");
  ASSERT_TRUE(failed);
  EXPECT_EQ(LogLevels(home.Log())[*failed], "FEHLER");
  EXPECT_TRUE(FindLog(texts, "Halvoranwache gestartet.", *failed));
  service.ServiceStop();
}

// The unit status settings are reloaded after every connect; a colour that is no number keeps
// its default and is logged, and everything else is loaded.
TEST_F(FaultTolerance, ABrokenColourOptionKeepsTheConnectAndTheStart) {
  TDatabase other(*db_, test::TestClock());
  other.Connect();
  ExecStatement(other,
                "INSERT INTO OPTIONEN (NAME, WERT) VALUES ('STATUS1FARBE', 'grün'), "
                "('VORDISPOC', '42'), ('STATUSREIHENFOLGE', '3478')");
  test::FakeClock clock(MakeLocalDateTime(2024, 12, 16, 8, 0, 0));
  test::TServiceHome home(*db_, test::FreePort());
  TQANeinsatzservice service(io_, home.Path(), test::BinaryDir(), clock);
  ASSERT_TRUE(service.ServiceStart());
  EXPECT_TRUE(service.database.Connected());
  EXPECT_EQ(service.EMOptionen.statusfarben[1], 4259584);
  EXPECT_EQ(service.EMOptionen.vordispocolor, 42);
  EXPECT_EQ(service.EMOptionen.Statusreihenfolge, "3478");
  const auto texts = LogTexts(home.Log());
  const auto broken = FindLog(texts,
                              "Einstellung STATUS1FARBE ist keine ganze Zahl (\"grün\"), es gilt "
                              "der Standardwert 4259584.");
  ASSERT_TRUE(broken);
  EXPECT_EQ(LogLevels(home.Log())[*broken], "FEHLER");
  EXPECT_TRUE(FindLog(texts, "Halvoranwache gestartet.", *broken));

  ExecStatement(other,
                "UPDATE OPTIONEN SET WERT = IF(NAME = 'STATUS1FARBE', '77', '34') WHERE "
                "NAME IN ('STATUS1FARBE', 'STATUSREIHENFOLGE')");
  EXPECT_EQ(service.EMOptionen.Statusreihenfolge, "3478");  // until the next connect
  service.database.Disconnect();                            // the service connects again
  EXPECT_TRUE(service.database.Connected());
  EXPECT_EQ(service.EMOptionen.statusfarben[1], 77);
  EXPECT_EQ(service.EMOptionen.Statusreihenfolge, "34");
  service.ServiceStop();
  ExecStatement(other, "DELETE FROM OPTIONEN");
}

}  // namespace
}  // namespace hw
