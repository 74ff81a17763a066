// The service object in-process with short timer intervals, against the test MariaDB: start
// sequence and channel switches, the guards before start and after stop, life sign, POP3
// watchdog, POCSAG reconnect check and a decoder that went away, a missing serial device, and
// CheckDB on a killed connection. The IMAP connection's supervision is ImapSupervisionTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "platform/Timer.h"
#include "service/mdlserver.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/DecoderServer.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TestDb.h"

namespace hw {
namespace {

using namespace std::chrono_literals;
using test::FindLog;
using test::LogLevels;
using test::LogTexts;
using test::RunFor;
using test::RunUntil;
using test::ShortTimings;
using test::TDecoderServer;

// The POP3 runs so far: without a POP3 host in the ini file, each fails at its connect and says
// so in the log.
std::size_t Pop3Runs(const test::TServiceHome& home) {
  std::size_t runs = 0;
  for (const std::string& text : LogTexts(home.Log()))
    runs += text.starts_with("Fehler bei Überprüfung des POP3-Postfachs: ");
  return runs;
}

// The fixture creates the test database once per suite and shares it through the static db_. Each
// test gets its own io_context and a fake clock at 16.12.2024 08:37:05, the time written into
// life-sign entries.
class Supervision : public ::testing::Test {
 protected:
  // gtest calls SetUpTestSuite once before the suite's first test and TearDownTestSuite once after
  // its last, where db_ is deleted.
  static void SetUpTestSuite() { db_ = new TConnectionParams(test::CreateTestDatabase("service")); }
  static void TearDownTestSuite() { delete db_; }

  static TConnectionParams* db_;
  asio::io_context io_;
  test::FakeClock clock_{MakeLocalDateTime(2024, 12, 16, 8, 37, 5)};
};
TConnectionParams* Supervision::db_ = nullptr;

TEST_F(Supervision, TicksBeforeStartAndAfterStopDoNothing) {
  TTimings fast = ShortTimings();
  // With both timers at 20 ms, each 300 ms run below covers many ticks. A tick that did anything
  // before the start or after the stop would therefore show in the log or the ini.
  fast.rectimer = fast.lebenszeichen = 20ms;
  test::TServiceHome home(*db_, test::FreePort());
  const std::string iniBefore = test::FileBytes(home.Ini());
  TQANeinsatzservice service(io_, home.Path(), test::BinaryDir(), clock_, fast);

  // The service exists but has not been started. Neither the log nor an ini change may appear.
  RunFor(io_, 300ms);
  EXPECT_FALSE(std::filesystem::exists(home.Log()));
  EXPECT_EQ(test::FileBytes(home.Ini()), iniBefore);

  ASSERT_TRUE(service.ServiceStart());
  service.ServiceStop();
  const std::string logAfterStop = test::FileBytes(home.Log());
  const std::string iniAfterStop = test::FileBytes(home.Ini());
  // Both files are compared byte for byte with their state right after ServiceStop.
  RunFor(io_, 300ms);
  EXPECT_EQ(test::FileBytes(home.Log()), logAfterStop);
  EXPECT_EQ(test::FileBytes(home.Ini()), iniAfterStop);
  EXPECT_EQ(LogTexts(home.Log()).back(), "Halvoranwache beendet.");
}

TEST_F(Supervision, StartSequenceSwitchesOnTheConfiguredChannels) {
  TDecoderServer decoder(io_);
  test::TPtyPair serial;
  const int imapPort = test::FreePort();  // nobody listens there
  test::TServiceHome home(*db_, test::FreePort(),
                          "[POP3]\nAktiv=0x1\nChecktime=1\n"
                          "[IMAP]\nAktiv=1\nChecktime=1\nHost=127.0.0.1\nPort=" +
                              std::to_string(imapPort) +
                              "\n"
                              "[POCSAG]\nAktiv=1\nHost=127.0.0.1\nPort=" +
                              std::to_string(decoder.Port()) +
                              "\n"
                              "[Comport]\nAktiv=1\nPort=" +
                              serial.Device().string() +
                              "\n"
                              "[Checkdir]\nAktiv=1\n"
                              "[CheckSDS]\nAktiv=1\n");
  TTimings timings = ShortTimings();
  timings.rectimer = 60s;  // keeps the reconnect check's lines out of this test
  TQANeinsatzservice service(io_, home.Path(), test::BinaryDir(), clock_, timings);

  ASSERT_TRUE(service.ServiceStart());
  // The IMAP line ends in libcurl's words and the time the attempt took.
  const std::string imapError =
      "Fehler bei Verbindung zu IMAP-Server: Failed to connect to "
      "127.0.0.1 port " +
      std::to_string(imapPort) + " ";
  // The end of the IMAP line depends on libcurl and on the time the attempt took. Only its prefix
  // is checked, and that prefix is then put in its place so the whole vector can be compared.
  std::vector<std::string> texts = LogTexts(home.Log());
  ASSERT_GT(texts.size(), 3u);
  EXPECT_TRUE(texts[3].starts_with(imapError)) << texts[3];
  texts[3] = imapError;
  // The order is the start sequence: database, POP3, IMAP, POCSAG, COM port, directory, SDS. The
  // SDS section names no sender, so an error line follows it.
  const std::vector<std::string> expected = {
      "Halvoranwache (2024.01.01) wird gestartet, bitte warten...",
      "Mit Datenbank verbunden.",
      "e-Mailauswertung POP3 gestartet.",
      imapError,
      "Verbinde zu POCSAG Auswerter...",
      "Auswertung über COM-Port aktiviert.",
      "Verzeichnisüberwachnung aktiviert.",
      "SDS Auswertung aktiviert, zugelassender Absender: \"\"",
      "Es ist kein Absender angegeben!",
      "Halvoranwache gestartet.",
  };
  EXPECT_EQ(texts, expected);
  const std::vector<std::string> levels = LogLevels(home.Log());
  // The levels line up index by index with the texts above.
  ASSERT_EQ(levels.size(), expected.size());
  EXPECT_EQ(levels[3], "FEHLER");
  EXPECT_EQ(levels[8], "FEHLER");
  EXPECT_EQ(levels[9], "Hinweis");
  EXPECT_TRUE(service.ComPort->IsOpen());
  EXPECT_TRUE(service.check_absender);
  EXPECT_TRUE(service.checkdirtimer.Enabled());
  // The SDS bookmark exists from the start on.
  EXPECT_FALSE(service.database.Execute("SELECT WERT FROM OPTIONEN WHERE NAME = 'ES_LASTSDSCHECK'")
                   .Rows->Eof());

  // The IMAP timer runs although the connect failed; every channel's timer reaches its entry (an
  // SDS poll writes its start time).
  TIniFile ini(home.Ini());
  const auto imapRuns = [&] {
    const auto all = LogTexts(home.Log());
    return std::count_if(all.begin(), all.end(), [](const std::string& text) {
      return text.starts_with("Verbindungsfehler IMAP: ");
    });
  };
  // With Checktime=1 and a unit of 20 ms, POP3 and IMAP tick every 20 ms, so two runs of each come
  // quickly. A non-empty LastStartSDSCheck shows the SDS timer reached its entry.
  EXPECT_TRUE(RunUntil(io_, [&] {
    return Pop3Runs(home) >= 2 && imapRuns() >= 2 &&
           !ini.ReadString("Debug", "LastStartSDSCheck").empty();
  }));
  // The POCSAG client connects asynchronously through io_, and the decoder must see exactly one
  // connection.
  EXPECT_TRUE(RunUntil(io_, [&] { return service.ptcpclient->Active(); }));
  EXPECT_EQ(decoder.Accepted(), 1);
  service.ServiceStop();
  EXPECT_FALSE(service.ComPort->IsOpen());
}

TEST_F(Supervision, MailTimerIntervalFollowsChecktime) {
  struct Case {
    const char* pop3;
    bool started;
    bool ticks;
  };
  // The last case gives 15 × 20 ms = 300 ms per run, so a run fits within the 700 ms below. In the
  // first case Checktime=1 does not matter, because the channel never starts.
  const Case cases[] = {
      {"Aktiv=true\nChecktime=1\n", false, false},  // a word is no boolean: the default (off)
      {"Aktiv=1\nChecktime=0\n", true, false},      // interval 0 never ticks
      {"Aktiv=1\nChecktime=-3\n", true, false},     // nor does a negative one
      {"Aktiv=1\nChecktime=abc\n", true, true},     // letters: the default 15 (x 20 ms here)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pop3);
    test::TServiceHome home(*db_, test::FreePort(), std::string("[POP3]\n") + c.pop3);
    TTimings timings = ShortTimings();
    timings.rectimer = 60s;
    // Each case has its own io_context, home and service, so no timer of an earlier case can add
    // POP3 lines to this one.
    asio::io_context io;
    TQANeinsatzservice service(io, home.Path(), test::BinaryDir(), clock_, timings);
    ASSERT_TRUE(service.ServiceStart());
    EXPECT_EQ(FindLog(LogTexts(home.Log()), "e-Mailauswertung POP3 gestartet.").has_value(),
              c.started);
    RunFor(io, 700ms);
    // On failure the stream shows how many runs there were.
    EXPECT_EQ(Pop3Runs(home) > 0, c.ticks) << Pop3Runs(home);
    service.ServiceStop();
  }
}

TEST_F(Supervision, LifeSignIsWrittenUnlessTheMailRunsHoldItBack) {
  test::TServiceHome home(*db_, test::FreePort());
  TTimings timings = ShortTimings();
  timings.rectimer = 60s;
  timings.lebenszeichen = 400ms;  // the failing runs below come far more often
  TQANeinsatzservice service(io_, home.Path(), test::BinaryDir(), clock_, timings);
  ASSERT_TRUE(service.ServiceStart());
  TIniFile ini(home.Ini());
  auto lebenszeichen = [&] { return ini.ReadString("Debug", "Lebenszeichen"); };
  ASSERT_TRUE(RunUntil(io_, [&] { return !lebenszeichen().empty(); }));
  // The first entry carries the fake clock's start time.
  EXPECT_EQ(lebenszeichen(), "16.12.2024 08:37:05");

  // Failing mail runs restart the countdown more often than it lasts: no new entry.
  clock_.Set(MakeLocalDateTime(2024, 12, 16, 8, 38, 0));
  // Restarting the 400 ms countdown every 30 ms keeps it from ever running out during the 1500 ms.
  TTimer failingRuns(io_, 30ms, [&] { service.ResetLebenszeichenTimer(); });
  failingRuns.SetEnabled(true);
  RunFor(io_, 1500ms);
  EXPECT_EQ(lebenszeichen(), "16.12.2024 08:37:05");

  failingRuns.SetEnabled(false);
  // Without the restarts, the countdown runs out and writes the clock's new time.
  EXPECT_TRUE(RunUntil(io_, [&] { return lebenszeichen() == "16.12.2024 08:38:00"; }));
  service.ServiceStop();
}

TEST_F(Supervision, ErrorTimerFiresOnlyAfterAPop3RunAndRepeats) {
  test::TServiceHome home(*db_, test::FreePort());
  TTimings timings = ShortTimings();
  timings.rectimer = 60s;
  TQANeinsatzservice service(io_, home.Path(), test::BinaryDir(), clock_, timings);
  ASSERT_TRUE(service.ServiceStart());
  RunFor(io_, 400ms);
  // Without a POP3 run, 400 ms pass without an error timer line.
  EXPECT_FALSE(FindLog(LogTexts(home.Log()), "Error-Timer ausgelöst."));

  service.RestartErrortimer();  // a POP3 run starts, and no other follows
  ASSERT_TRUE(RunUntil(io_, [&] {
    const auto texts = LogTexts(home.Log());
    const auto first = FindLog(texts, "Error-Timer ausgelöst.");
    // The second search starts just past the first match, so this waits for the line to appear
    // twice.
    return first && FindLog(texts, "Error-Timer ausgelöst.", *first + 1);
  }));
  const auto texts = LogTexts(home.Log());
  EXPECT_EQ(LogLevels(home.Log())[*FindLog(texts, "Error-Timer ausgelöst.")], "EMERGENCY");
  service.ServiceStop();
}

TEST_F(Supervision, PocsagReconnectFollowsTheLiveSetting) {
  // Nothing listens on this port, so every reconnect check fails and logs its line.
  const int port = test::FreePort();  // no decoder listens there yet
  test::TServiceHome home(*db_, test::FreePort(),
                          "[POCSAG]\nAktiv=1\nHost=127.0.0.1\nPort=" + std::to_string(port) + "\n");
  TTimings timings = ShortTimings();
  timings.rectimer = 50ms;
  TQANeinsatzservice service(io_, home.Path(), test::BinaryDir(), clock_, timings);
  const std::string reconnect = "Verbindung zum POCSAG-Server ist getrennt, starte Reconnect...";
  const auto reconnects = [&] {
    const auto texts = LogTexts(home.Log());
    return std::count(texts.begin(), texts.end(), reconnect);
  };
  ASSERT_TRUE(service.ServiceStart());
  ASSERT_TRUE(RunUntil(io_, [&] { return reconnects() >= 3; }));

  // The setting is changed on disk while the service runs. The 100 ms that follow (two 50 ms
  // checks) let a check already under way finish before the count is taken.
  TIniFile(home.Ini()).WriteString("POCSAG", "Aktiv", "0");
  RunFor(io_, 100ms);
  const auto afterSwitchOff = reconnects();
  // Eight more check intervals must add no reconnect line.
  RunFor(io_, 400ms);
  EXPECT_EQ(reconnects(), afterSwitchOff);

  // Switched on again, the next check connects; an active connection is left alone.
  TDecoderServer decoder(io_, port);
  TIniFile(home.Ini()).WriteString("POCSAG", "Aktiv", "1");
  ASSERT_TRUE(RunUntil(io_, [&] { return service.ptcpclient->Active(); }));
  // While the connection is active, the checks log nothing and open no second connection.
  const auto connected = reconnects();
  RunFor(io_, 400ms);
  EXPECT_EQ(reconnects(), connected);
  EXPECT_EQ(decoder.Accepted(), 1);
  service.ServiceStop();
}

TEST_F(Supervision, CheckDbRepairsAKilledConnection) {
  test::TServiceHome home(*db_, test::FreePort());
  TTimings timings = ShortTimings();
  timings.rectimer = 60s;
  TQANeinsatzservice service(io_, home.Path(), test::BinaryDir(), clock_, timings);
  ASSERT_TRUE(service.ServiceStart());
  EXPECT_TRUE(service.CheckDB());
  // Only log lines written after this mark are compared below.
  const std::size_t mark = LogTexts(home.Log()).size();

  const std::string id =
      service.database.Execute("SELECT CONNECTION_ID()").Rows->Field(0).AsString();
  // A second connection kills the service's connection by its id, so the service only notices at
  // its next query.
  TDatabase other(*db_, test::TestClock());
  other.Connect();
  other.Execute("KILL CONNECTION " + id);

  EXPECT_TRUE(service.CheckDB());
  const auto texts = LogTexts(home.Log());
  const std::vector<std::string> after(texts.begin() + static_cast<std::ptrdiff_t>(mark),
                                       texts.end());
  const std::vector<std::string> expected = {
      "DB-Verbindung gestört, versuche Reconnect...",
      "Datenbankverbindung getrennt, versuche Wiederverbinden...",
      "Mit Datenbank verbunden.",
      "DB-Verbindung wiederhergestellt.",
  };
  EXPECT_EQ(after, expected);
  // A new connection id proves that CheckDB really reconnected.
  EXPECT_NE(service.database.Execute("SELECT CONNECTION_ID()").Rows->Field(0).AsString(), id);
  service.ServiceStop();
}

TEST_F(Supervision, ADecoderThatWentAwayIsReconnectedByTheReconnectCheck) {
  TDecoderServer decoder(io_);
  test::TServiceHome home(
      *db_, test::FreePort(),
      "[POCSAG]\nAktiv=1\nHost=127.0.0.1\nPort=" + std::to_string(decoder.Port()) + "\n");
  // The list names RIC 1234567 with sub-address A, so the decoder's messages below are taken over
  // as alarms.
  test::PutFileBytes(home.Path() / "riclist.txt", "1234567A\r\n");
  TTimings timings = ShortTimings();
  // At 200 ms, the reconnect check finds the closed connection within a few ticks.
  timings.rectimer = 200ms;
  TQANeinsatzservice service(io_, home.Path(), test::BinaryDir(), clock_, timings);
  ASSERT_TRUE(service.ServiceStart());
  const auto logged = [&](const std::string& text) {
    return FindLog(LogTexts(home.Log()), text).has_value();
  };

  ASSERT_TRUE(RunUntil(io_, [&] { return decoder.Connected(); }));
  decoder.Send(TDecoderServer::Standard("1234567", "A", "B3 Wohnhaus"));
  ASSERT_TRUE(RunUntil(
      io_, [&] { return logged("Eingehende Meldung: POC<HT>1234567<HT>A<HT>B3 Wohnhaus"); }));

  decoder.CloseConnection();
  // A second accepted connection shows the reconnect check rebuilt the link after the decoder
  // closed it.
  ASSERT_TRUE(
      RunUntil(io_, [&] { return decoder.Accepted() == 2 && service.ptcpclient->Active(); }));
  decoder.Send(TDecoderServer::Standard("1234567", "A", "F1 Container"));
  ASSERT_TRUE(RunUntil(
      io_, [&] { return logged("Eingehende Meldung: POC<HT>1234567<HT>A<HT>F1 Container"); }));

  // Between the two messages (the log shows a tab as <HT>): the reconnect check's line and the new
  // connection's, no error.
  const auto texts = LogTexts(home.Log());
  const std::size_t first = *FindLog(texts, "Eingehender Alarm für 1234567A (wird übernommen).");
  const std::size_t second = *FindLog(texts, "sbuffer: POC<HT>1234567<HT>A<HT>F1 Container");
  // Nothing listens on the QAN-Server port, so that link logs its own reconnect lines on its own
  // schedule. They are skipped so the comparison does not depend on timing.
  std::vector<std::string> between;  // the central-server link's lines aside
  for (std::size_t i = first + 1; i < second; ++i) {
    if (texts[i].find("QAN-Server") == std::string::npos) between.push_back(texts[i]);
  }
  EXPECT_EQ(between, (std::vector<std::string>{
                         "Verbindung zum POCSAG-Server ist getrennt, starte Reconnect...",
                         "Verbunden mit POCSAG Auswertung",
                     }));
  // Searching from the second message's line shows that this message was taken over as an alarm
  // too.
  EXPECT_TRUE(FindLog(texts, "Eingehender Alarm für 1234567A (wird übernommen).", second));
  service.ServiceStop();
}

TEST_F(Supervision, AMissingSerialDeviceCostsOnlyTheSerialChannel) {
  // The expected error shows the device name resolved against the home folder, where no such
  // device exists.
  test::TServiceHome home(*db_, test::FreePort(), "[Comport]\nAktiv=1\nPort=kein-geraet\n");
  TTimings timings = ShortTimings();
  TQANeinsatzservice service(io_, home.Path(), test::BinaryDir(), clock_, timings);
  ASSERT_TRUE(service.ServiceStart());
  EXPECT_TRUE(service.Running());
  EXPECT_FALSE(service.ComPort->IsOpen());

  const std::vector<std::string> texts = LogTexts(home.Log());
  const std::vector<std::string> levels = LogLevels(home.Log());
  // Exactly four lines: start, database, the COM port error and the final start line. No other
  // channel is configured.
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[2], "Fehler beim Öffnen des COM-Ports: " +
                          (home.Path() / "kein-geraet").string() + ": No such file or directory");
  EXPECT_EQ(levels[2], "FEHLER");
  EXPECT_EQ(texts[3], "Halvoranwache gestartet.");

  // The service runs on: its reconnect check still ticks.
  ASSERT_TRUE(RunUntil(io_, [&] {
    return FindLog(LogTexts(home.Log()),
                   "Verbindung zum QAN-Server ist getrennt, starte Reconnect...")
        .has_value();
  }));
  service.ServiceStop();
  // The stop still ends the log with its closing line.
  EXPECT_EQ(LogTexts(home.Log()).back(), "Halvoranwache beendet.");
}

}  // namespace
}  // namespace hw
