// The database server stopped and started again under the running service while alarms arrive
// on every channel. The server is one of the test's own (TPrivateMariaDb), so that stopping it
// disturbs no other test.
#include <gtest/gtest.h>
#include <signal.h>

#include <asio/io_context.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tests/faults/ScenarioSupport.h"
#include "tests/support/DecoderServer.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Mailbox.h"
#include "tests/support/PrivateMariaDb.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TestDb.h"

namespace hw {
namespace {

namespace fs = std::filesystem;
using test::FindLog;
using test::LogTexts;
using test::NewIncidents;
using test::SimOutput;

// A program folder with every channel on: the watched directory, a POP3 mailbox, an IMAP inbox,
// SDS from sender 4711, the decoder and the serial port; the central-server simulator runs.
class DatabaseOutage : public ::testing::Test {
 protected:
  DatabaseOutage()
      : server_("faults_outage", true),
        mailbox_("faults_outage"),
        inbox_("faults_outage_imap"),
        decoder_(io_),
        simPort_(test::FreePort()),
        home_(server_.Params(), simPort_,
              test::Pop3Section(mailbox_.User(), test::DovecotPop3Port()) +
                  test::ImapSection(inbox_.User()) +
                  "[Checkdir]\nAktiv=1\nDir=eingang\n[CheckSDS]\nAktiv=1\nAbsender=4711\n"
                  "[POCSAG]\nAktiv=1\nHost=127.0.0.1\nPort=" +
                  std::to_string(decoder_.Port()) +
                  "\n[Comport]\nAktiv=1\nPort=" + serial_.Device().string() + "\n") {
    fs::create_directory(home_.Path() / "eingang");
    test::PutAlarmRules(home_);
    sim_ = test::StartSim(home_, simPort_);
  }

  std::string Log() const { return test::FileBytes(home_.Log()); }
  bool Logged(const std::string& prefix) const {
    return FindLog(LogTexts(home_.Log()), prefix).has_value();
  }
  // Runs the loop of the decoder (and of the service object) until `done`; the limit only
  // catches a hang.
  bool Until(const std::function<bool()>& done) { return test::RunUntil(io_, done); }

  test::TPrivateMariaDb server_;
  test::TTestMailbox mailbox_;
  test::TTestMailbox inbox_;
  asio::io_context io_;
  test::TDecoderServer decoder_;
  test::TPtyPair serial_;
  int simPort_;
  test::TServiceHome home_;
  std::unique_ptr<test::TChild> sim_;
};

// A file, a mail in each mailbox and an SDS row that arrive while the database is down wait where
// they are and are taken over once when it answers again. The service executable runs.
TEST_F(DatabaseOutage, FilesMailsAndSdsWaitForTheDatabase) {
  const auto service = test::StartService(home_);
  {
    TDatabase db(server_.Params(), test::TestClock());
    db.Connect();
    db.Execute("INSERT INTO MESSAGING (TYP,ABSENDER,INHALT) VALUES ('T','4711',:t)",
               {{"t", test::PagerAlarm("ZO-S")}});
  }
  server_.Script("stop");
  test::PutFileBytes(home_.Path() / "eingang" / "alarm.txt", test::TextAlarm("ZO-F"));
  mailbox_.Deliver(test::MailWith(test::TextAlarm("ZO-M")));
  inbox_.Deliver(test::MailWith(test::TextAlarm("ZO-I")));
  sim_->Signal(SIGUSR1);  // "UPDATE|MESSAGING": the poll cannot read the new row
  ASSERT_TRUE(Until([&] {
    return Logged("Verbindung zur DB gestört, Datei wird nicht ausgelesen.") &&
           Logged("e-Mails werden nicht ausgelesen, da die Datenbankverbindung gestört ist.") &&
           Logged("Fehler bei der SDS Auswertung-Verarbeitung 1: ");
  })) << Log();
  EXPECT_TRUE(fs::exists(home_.Path() / "eingang" / "alarm.txt"));

  server_.Script("start");
  ASSERT_TRUE(Until([&] { return NewIncidents(SimOutput(home_)).size() == 3; }))
      << Log() << SimOutput(home_);
  sim_->Signal(SIGUSR1);
  ASSERT_TRUE(Until([&] {
    return NewIncidents(SimOutput(home_)).size() == 4 && mailbox_.Count() == 0 &&
           inbox_.Count() == 0;
  })) << Log()
      << SimOutput(home_);
  EXPECT_TRUE(fs::exists(home_.Path() / "eingang" / "old" / "alarm.txt"));
  service->Signal(SIGTERM);
  EXPECT_EQ(service->Wait(), 0);

  EXPECT_EQ(test::IncidentsByMarker(server_.Params(), "ZO-"),
            test::Once({"ZO-F", "ZO-M", "ZO-I", "ZO-S"}));
}

// Pager and serial texts that arrive while the database is down are kept on disk and taken over
// in the order of their arrival once it answers, with a level-1 line for each kept and each
// delivered. The service object runs, with a reconnect timer of 200 ms.
TEST_F(DatabaseOutage, PagerAndSerialTextsAreKeptUntilTheDatabaseAnswers) {
  TSystemClock clock;
  TQANeinsatzservice service(io_, home_.Path(), test::BinaryDir(), clock, test::QuickTimings());
  ASSERT_TRUE(service.ServiceStart());
  ASSERT_TRUE(Until([&] { return decoder_.Connected() && Logged("Verbunden mit QAN-Server."); }))
      << Log();
  server_.Script("stop");
  const std::size_t mark = LogTexts(home_.Log()).size();
  decoder_.Send(test::TDecoderServer::Standard("1234567", "A", test::PagerAlarm("ZO-P1")));
  ASSERT_TRUE(Until([&] { return Logged("Eingehender Alarm für 1234567A (wird übernommen)."); }))
      << Log();
  serial_.Write(test::PagerAlarm("ZO-C1"));
  ASSERT_TRUE(Until([&] { return Logged("Eingehender Alarm über Comport: ZO-C1"); })) << Log();
  decoder_.Send(test::TDecoderServer::Standard("1234567", "A", test::PagerAlarm("ZO-P2")));
  ASSERT_TRUE(Until([&] {
    const auto texts = LogTexts(home_.Log());
    return std::count(texts.begin(), texts.end(),
                      "Eingehender Alarm für 1234567A (wird übernommen).") == 2;
  })) << Log();

  server_.Script("start");
  ASSERT_TRUE(Until([&] { return NewIncidents(SimOutput(home_)).size() == 3; }))
      << Log() << SimOutput(home_);
  service.ServiceStop();

  EXPECT_EQ(test::IncidentsByMarker(server_.Params(), "ZO-"),
            test::Once({"ZO-P1", "ZO-C1", "ZO-P2"}));
  TDatabase db(server_.Params(), test::TestClock());
  db.Connect();
  EXPECT_EQ(test::Zeilen(db,
                         "SELECT STICHWORT FROM EINSAETZE WHERE STICHWORT LIKE 'ZO-%' "
                         "ORDER BY EINSATZNUMMER"),
            (test::TZeilen{{"ZO-P1"}, {"ZO-C1"}, {"ZO-P2"}}));
  // One level-1 line when each text is kept and one when it is delivered, naming the text.
  const auto texts = LogTexts(home_.Log());
  const auto levels = test::LogLevels(home_.Log());
  for (const std::string marker : {"ZO-P1", "ZO-C1", "ZO-P2"}) {
    int alerts = 0;
    for (std::size_t i = mark; i < texts.size(); ++i) {
      alerts += levels[i] == "ALERT" && texts[i].find(marker) != std::string::npos;
    }
    EXPECT_EQ(alerts, 2) << marker << "\n" << Log();
  }
}

}  // namespace
}  // namespace hw
