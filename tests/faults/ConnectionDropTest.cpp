// Connections that drop in the middle of a message: the POCSAG decoder going away half-way
// through a line, and the mail server's connection (POP3 and IMAP) cut while a mail is fetched or
// before the deletions take effect. The half message never becomes an incident, and the whole one
// becomes exactly one.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <string>

#include "service/mdlserver.h"
#include "tests/faults/ScenarioSupport.h"
#include "tests/support/CuttingProxy.h"
#include "tests/support/DecoderServer.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Mailbox.h"
#include "tests/support/TestDb.h"

namespace hw {
namespace {

using test::FindLog;
using test::LogTexts;
using test::RunUntil;

class ConnectionDrop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new TConnectionParams(test::CreateTestDatabase("faults_connection_drop", true));
  }
  static void TearDownTestSuite() { delete db_; }

  // All incidents of the suite's database.
  static int IncidentCount() {
    TDatabase db(*db_, test::TestClock());
    db.Connect();
    return std::stoi(test::Zeilen(db, "SELECT COUNT(*) FROM EINSAETZE")[0][0]);
  }

  static TConnectionParams* db_;
  asio::io_context io_;
  TSystemClock clock_;
};
TConnectionParams* ConnectionDrop::db_ = nullptr;

TEST_F(ConnectionDrop, ALineCutOffByTheDecoderIsNotJoinedToTheNextConnection) {
  test::TDecoderServer decoder(io_);
  test::TServiceHome home(
      *db_, test::FreePort(),
      "[POCSAG]\nAktiv=1\nHost=127.0.0.1\nPort=" + std::to_string(decoder.Port()) + "\n");
  test::PutAlarmRules(home);
  TQANeinsatzservice service(io_, home.Path(), test::BinaryDir(), clock_, test::QuickTimings());
  ASSERT_TRUE(service.ServiceStart());
  const auto log = [&] { return test::FileBytes(home.Log()); };
  ASSERT_TRUE(RunUntil(io_, [&] { return decoder.Connected(); })) << log();

  decoder.Send("POC\t1234567\tA\tZD-HALB*Markt");
  ASSERT_TRUE(RunUntil(io_, [&] {
    return FindLog(LogTexts(home.Log()), "sbuffer: POC<HT>1234567<HT>A<HT>ZD-HALB").has_value();
  })) << log();
  decoder.CloseConnection();
  ASSERT_TRUE(RunUntil(io_, [&] { return decoder.Accepted() == 2 && decoder.Connected(); }))
      << log();
  decoder.Send(test::TDecoderServer::Standard("1234567", "A", test::PagerAlarm("ZD-GANZ")));
  ASSERT_TRUE(RunUntil(io_, [&] {
    return FindLog(LogTexts(home.Log()), "Eingehender Alarm für 1234567A (wird übernommen).")
        .has_value();
  })) << log();
  service.ServiceStop();

  EXPECT_EQ(test::IncidentsByMarker(*db_, "ZD-"), test::Once({"ZD-GANZ"})) << log();
}

// The mail server's connection is cut once, at a point of the session; a later run takes the
// mail, unless the run before handled it already, in which case it only deletes it.
TEST_F(ConnectionDrop, AMailWhoseConnectionIsCutBecomesOneIncident) {
  struct Case {
    const char* what;
    bool imap;
    test::TCuttingProxy::TCut cut;
    const char* failure;  // how the run reports the cut
  };
  const Case cases[] = {
      // 600 bytes of the answer to RETR: its status line and the header, half of the mail.
      {"POP3 mitten in der Nachricht",
       false,
       {"RETR", true, 600},
       "Fehler bei Überprüfung des POP3-Postfachs: "},
      // Handled and marked deleted, but the server never hears the QUIT that would delete it.
      {"POP3 vor dem QUIT",
       false,
       {"QUIT", false, 0},
       "Fehler bei Überprüfung des POP3-Postfachs: "},
      {"IMAP mitten in der Nachricht", true, {"BODY[", true, 600}, "Verbindungsfehler2 IMAP: "},
      // Marked deleted, but never expunged.
      {"IMAP vor dem EXPUNGE", true, {"EXPUNGE", false, 0}, "Verbindungsfehler2 IMAP: "},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string marker = "ZM-" + std::to_string(++n);
    test::TTestMailbox mailbox("faults_cut_" + std::to_string(n));
    test::TCuttingProxy proxy(c.imap ? test::DovecotImapPort() : test::DovecotPop3Port(), c.cut);
    test::TServiceHome home(*db_, test::FreePort(),
                            c.imap ? test::ImapSection(mailbox.User(), proxy.Port())
                                   : test::Pop3Section(mailbox.User(), proxy.Port()));
    test::PutAlarmRules(home);
    // The alarm's lines come last, after the cut in the middle: a mail taken before its end would
    // make an incident without them.
    mailbox.Deliver(test::MailWith(std::string(1000, 'x') + "\r\n" + test::TextAlarm(marker)));
    const int before = IncidentCount();
    TQANeinsatzservice service(io_, home.Path(), test::BinaryDir(), clock_, test::QuickTimings());
    ASSERT_TRUE(service.ServiceStart());
    const auto log = [&] { return test::FileBytes(home.Log()); };

    ASSERT_TRUE(RunUntil(io_, [&] { return proxy.Cut(); })) << log();
    ASSERT_TRUE(RunUntil(io_, [&] { return mailbox.Count() == 0; })) << log();
    service.ServiceStop();

    EXPECT_TRUE(FindLog(LogTexts(home.Log()), c.failure)) << log();
    EXPECT_EQ(test::IncidentsByMarker(*db_, marker), test::Once({marker})) << log();
    EXPECT_EQ(IncidentCount(), before + 1) << log();
  }
}

}  // namespace
}  // namespace hw
