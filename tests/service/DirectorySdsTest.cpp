// The directory watch and the SDS poll inside the running service object: switched on by the
// start sequence, driven by their timers, by inotify and by the central server's
// "UPDATE|MESSAGING", and quiet after the stop.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/IniFile.h"
#include "service/mdlserver.h"
#include "takeover/QANDatenbank.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestDb.h"

namespace hw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FindLog;
using test::LogTexts;
using test::RunFor;
using test::RunUntil;

class Channels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new TConnectionParams(test::CreateTestDatabase("service_channels"));
  }
  static void TearDownTestSuite() { delete db_; }

  static TConnectionParams* db_;
  asio::io_context io_;
  test::FakeClock clock_{MakeLocalDateTime(2024, 12, 16, 8, 37, 5)};
};
TConnectionParams* Channels::db_ = nullptr;

TEST_F(Channels, TheWatchedDirectoryIsPassedOnTimerTicksAndAtOnceOnInotify) {
  struct Case {
    const char* what;
    std::chrono::milliseconds checkdirtimer;
    bool dropAfterStart;
  };
  // With a timer far too slow to matter, only inotify can take the file dropped while running;
  // a file that lay there before the start is taken by the ticks.
  const Case cases[] = {{"inotify", 60s, true}, {"timer", 50ms, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TServiceHome home(*db_, test::FreePort());
    const fs::path dir = home.Path() / "eingang";
    fs::create_directory(dir);
    test::PutFileBytes(home.Path() / "listdir.dat", "");
    TIniFile(home.Ini()).WriteString("Checkdir", "Aktiv", "1");
    TIniFile(home.Ini()).WriteString("Checkdir", "Dir", dir.string());
    TTimings timings;
    timings.checkdirtimer = c.checkdirtimer;
    asio::io_context io;
    TQANeinsatzservice service(io, home.Path(), test::BinaryDir(), clock_, timings);
    if (!c.dropAfterStart) test::PutFileBytes(dir / "alarm.txt", "Alarm");
    ASSERT_TRUE(service.ServiceStart());
    if (c.dropAfterStart) test::PutFileBytes(dir / "alarm.txt", "Alarm");
    ASSERT_TRUE(RunUntil(io, [&] { return fs::exists(dir / "old" / "alarm.txt"); }));
    const auto texts = LogTexts(home.Log());
    EXPECT_TRUE(FindLog(texts, "Neue Datei gefunden. (alarm.txt)"));
    EXPECT_TRUE(FindLog(texts, "Datei \"" + dir.string() + "/old/alarm.txt\" verschoben."));

    // After the stop nothing is taken any more.
    service.ServiceStop();
    test::PutFileBytes(dir / "danach.txt", "Danach");
    RunFor(io, 300ms);
    EXPECT_TRUE(fs::exists(dir / "danach.txt"));
  }
}

TEST_F(Channels, UpdateMessagingFromTheCentralServerPollsAtOnce) {
  const int port = test::FreePort();
  test::TServiceHome home(*db_, port, "[CheckSDS]\nAktiv=1\nAbsender=4711\n");
  TDatabase db(*db_, test::TestClock());
  db.Connect();
  ExecStatement(db, "DELETE FROM OPTIONEN WHERE NAME = 'ES_LASTSDSCHECK'");
  ExecStatement(db, "INSERT INTO MESSAGING (TYP,ABSENDER,INHALT) VALUES ('T','4711','Alt')");
  auto sim = test::StartSim(home, port);
  TTimings timings;  // sdstimer 60 s: only the telegram can poll within the test
  TQANeinsatzservice service(io_, home.Path(), test::BinaryDir(), clock_, timings);
  ASSERT_TRUE(service.ServiceStart());
  EXPECT_TRUE(FindLog(LogTexts(home.Log()),
                      "SDS Auswertung aktiviert, zugelassender Absender: "
                      "\"4711\""));
  ASSERT_TRUE(RunUntil(
      io_, [&] { return FindLog(LogTexts(home.Log()), "Verbunden mit QAN-Server.").has_value(); }));
  auto bookmark = [&] {
    return FieldAsStringDef(
        *OpenQuery(db, "SELECT WERT FROM OPTIONEN WHERE NAME = 'ES_LASTSDSCHECK'"), "WERT", "");
  };
  const std::string atStart = bookmark();  // the message stored before the first start
  EXPECT_EQ(atStart,
            FieldAsStringDef(*OpenQuery(db, "SELECT MAX(ID) AS M FROM MESSAGING"), "M", ""));

  const std::string id = std::to_string(
      db.Execute("INSERT INTO MESSAGING (TYP,ABSENDER,INHALT) VALUES ('T','4711','Brand')")
          .InsertId);
  sim->Signal(SIGUSR1);
  EXPECT_TRUE(RunUntil(io_, [&] { return bookmark() == id; }));
  service.ServiceStop();
}

}  // namespace
}  // namespace hw
