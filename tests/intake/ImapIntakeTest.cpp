// The IMAP inbox against the test command's Dovecot, over plain text, implicit TLS and STARTTLS,
// with the mail handling and evaluations that record what reaches them, and the connection's
// events recorded: each kind of mail, one login for many runs (seen in the server's rawlog), a
// session killed between runs and in the middle of a run, mails marked deleted or expunged by
// another client, connections that fail or are refused, alerts, and the database that does not
// answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "intake/Journal.h"
#include "intake/mdlmailauswertung.h"
#include "platform/FormatSettings.h"
#include "tests/intake/MailTests.h"
#include "tests/intake/RecordedEvaluations.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Mailbox.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestKontext.h"

namespace hw {
namespace {

namespace fs = std::filesystem;
using test::Evaluated;
using test::PlainMail;
using test::Transport;
using test::TTestMailbox;
using Strings = std::vector<std::string>;

// A mailbox of its own on Dovecot, and a context whose ini file points the IMAP inbox at it.
class ImapIntake : public test::TMailIntakeTest {
 protected:
  static void SetUpTestSuite() {
    db_ = new TConnectionParams(test::CreateTestDatabase("intake_imap"));
  }
  static void TearDownTestSuite() { delete db_; }

  ImapIntake() : ImapIntake(*db_) {}
  explicit ImapIntake(const TConnectionParams& db)
      : TMailIntakeTest(db, "IMAP", test::DovecotImapPort(), test::DovecotImapsPort()) {}

  // The inbox as the start makes it, with the connection settings the ini file holds now; it
  // replaces the one before (which logs out).
  TImapPostfach& Open(TMailAuswertung auswertung) {
    postfach.reset();
    postfach = std::make_unique<TImapPostfach>(
        k, std::move(auswertung),
        TImapEvents{
            .OnConnected = [this] { events.push_back("verbunden"); },
            .OnDisconnected = [this] { events.push_back("getrennt"); },
            .OnAlert = [this](const std::string& text) { events.push_back("Alert: " + text); },
        });
    return *postfach;
  }
  TImapPostfach& Open() { return Open(test::Recording(evaluated)); }

  static TConnectionParams* db_;
  Strings events;
  std::unique_ptr<TImapPostfach> postfach;
};
TConnectionParams* ImapIntake::db_ = nullptr;

TEST_F(ImapIntake, EachKindOfMailEndsAsItShouldOverEveryTransport) {
  const std::vector<test::TKindOfMail> mails = test::KindsOfMail();
  std::size_t sessions = 0;
  for (const Transport transport :
       {Transport::Plain, Transport::ImplicitTls, Transport::StartTls}) {
    SCOPED_TRACE(static_cast<int>(transport));
    Configure(transport);
    k.ini.WriteString("IMAP", "Absender", "leitstelle@example.org");
    fs::remove_all(k.folder / "old");
    evaluated.clear();
    events.clear();
    k.log.lines.clear();
    for (const test::TKindOfMail& mail : mails) mailbox->Deliver(mail.raw);

    Open().CheckIMAP();

    ExpectEveryKindHandled(mails);
    ASSERT_GE(k.log.lines.size(), 2u);
    EXPECT_EQ(k.log.lines[0], std::make_pair(5, std::string("Verbinde zu IMAP-Server.")));
    EXPECT_EQ(k.log.lines[1], std::make_pair(7, std::string("9 e-Mails vorhanden.")));
    EXPECT_EQ(LinesStartingWith("Verbindungsfehler"), 0u);
    EXPECT_EQ(events, Strings{"verbunden"});
    EXPECT_EQ(mailbox->ImapSessions().size(), ++sessions);
  }
}

TEST_F(ImapIntake, OneLoginServesEveryRunAndTheKeepAliveReachesIt) {
  TImapPostfach& inbox = Open();
  inbox.Connect();  // as the start does
  for (int run = 0; run < 3; ++run) {
    mailbox->Deliver(PlainMail("a@example.org", "Alarm " + std::to_string(run)));
    k.clock.Advance(std::chrono::seconds(15));
    inbox.CheckIMAP();
    inbox.Noop();
  }
  EXPECT_EQ(DistinctTexts().size(), 3u);
  EXPECT_EQ(evaluated.size(), 3u);
  EXPECT_EQ(mailbox->Count(), 0);
  EXPECT_EQ(events, Strings{"verbunden"});
  EXPECT_EQ(k.log.Texts(), Strings(3, "1 e-Mails vorhanden."));
  EXPECT_EQ(k.ini.ReadString("Debug", "Laststartcheckmail"), "16.12.2024 08:37:50");
  EXPECT_EQ(k.ini.ReadString("Debug", "Lastendcheckmail"), "16.12.2024 08:37:50");
  EXPECT_EQ(k.lebenszeichenResets, 0);

  // On the server: one session, in which the mails were fetched and marked by their UIDs, and
  // which got every keep-alive.
  const std::vector<Strings> sessions = mailbox->ImapSessions();
  ASSERT_EQ(sessions.size(), 1u);
  const Strings& commands = sessions[0];
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "NOOP"), 4);  // the login's and 3
  for (const char* uid : {"1", "2", "3"}) {
    SCOPED_TRACE(uid);
    EXPECT_EQ(
        std::count(commands.begin(), commands.end(), "UID FETCH " + std::string(uid) + " BODY[]"),
        1);
    EXPECT_EQ(std::count(commands.begin(), commands.end(),
                         "UID STORE " + std::string(uid) + " +FLAGS.SILENT (\\Deleted)"),
              1);
  }
}

TEST_F(ImapIntake, ASessionKilledBetweenRunsIsReestablishedAtTheNextRun) {
  TImapPostfach& inbox = Open();
  inbox.Connect();
  for (int i = 0; i < 2; ++i)
    mailbox->Deliver(PlainMail("a@example.org", "vorher " + std::to_string(i)));
  inbox.CheckIMAP();

  mailbox->Kick();
  for (int i = 0; i < 2; ++i)
    mailbox->Deliver(PlainMail("a@example.org", "danach " + std::to_string(i)));
  k.log.lines.clear();
  events.clear();
  inbox.CheckIMAP();

  EXPECT_EQ(events, (Strings{"getrennt", "verbunden"}));
  EXPECT_EQ(k.log.Texts(), (Strings{"Verbinde zu IMAP-Server.", "2 e-Mails vorhanden."}));
  EXPECT_EQ(evaluated.size(), 4u);
  EXPECT_EQ(DistinctTexts().size(), 4u);
  EXPECT_EQ(mailbox->Count(), 0);
  EXPECT_EQ(mailbox->ImapSessions().size(), 2u);
}

TEST_F(ImapIntake, AKillInTheMiddleOfARunDoublesNothingAlsoAfterARestart) {
  constexpr int kMails = 5;
  for (int i = 0; i < kMails; ++i)
    mailbox->Deliver(PlainMail("a@example.org", "Alarm " + std::to_string(i)));
  // The third mail's evaluation kills the session: its mark never reaches the server.
  Open({.EvaluateAlarmText = [&](const std::string& text) {
    evaluated.push_back({false, text});
    if (evaluated.size() == 3) mailbox->Kick();
  }}).CheckIMAP();
  EXPECT_EQ(LinesStartingWith("Verbindungsfehler2 IMAP: ", 3), 1u)
      << ::testing::PrintToString(k.log.Texts());
  EXPECT_EQ(k.lebenszeichenResets, 1);
  // The run found the connection lost and connected again at once.
  EXPECT_EQ(events, (Strings{"verbunden", "getrennt", "verbunden"}));
  EXPECT_EQ(evaluated.size(), 3u);
  EXPECT_EQ(mailbox->Count(), kMails);  // two of them marked deleted
  EXPECT_TRUE(k.ini.ReadString("Debug", "Lastendcheckmail").empty());

  // After a restart (a new inbox object), nothing is handled twice. The marks the cut run left
  // are expunged before any mail is handled: the files of the marked mails are gone by then.
  std::vector<int> mailsOnServer;
  Open({.EvaluateAlarmText = [&](const std::string& text) {
    evaluated.push_back({false, text});
    mailsOnServer.push_back(mailbox->Count());
  }}).CheckIMAP();
  EXPECT_EQ(evaluated.size(), static_cast<std::size_t>(kMails));
  EXPECT_EQ(DistinctTexts().size(), static_cast<std::size_t>(kMails));
  EXPECT_EQ(mailsOnServer, (std::vector<int>{3, 3}));
  std::size_t onlyDeleted = 0;
  for (const auto& [level, text] : k.log.lines)
    onlyDeleted +=
        level == 6 && text.ends_with(" wurde bereits verarbeitet und wird nur gelöscht.");
  EXPECT_EQ(onlyDeleted, 1u);
  EXPECT_EQ(mailbox->Count(), 0);
  EXPECT_EQ(FilesInOld(".txt").size(), static_cast<std::size_t>(kMails));
  EXPECT_EQ(test::FileBytes(k.folder / "imaperledigt.dat"), "");
}

TEST_F(ImapIntake, AMailWhoseEvaluationTheEndOfTheServiceCutShortIsOnlyMarkedAfterTheStart) {
  for (const bool written : {true, false}) {
    SCOPED_TRACE(written ? "after it began to write" : "before it wrote");
    evaluated.clear();
    k.log.lines.clear();
    EndInTheMiddleOfTheSecondMail("imaperledigt.dat", written, [&](TMailAuswertung auswertung) {
      Open(std::move(auswertung)).CheckIMAP();
    });
    // Evaluated again only when it wrote nothing.
    EXPECT_EQ(evaluated.size(), written ? 2u : 3u);
    EXPECT_EQ(mailbox->Count(), 0);
    EXPECT_EQ(LinesStartingWith("Die Auswertung der Nachricht ", 1), written ? 1u : 0u)
        << ::testing::PrintToString(k.log.Texts());
    EXPECT_EQ(LinesStartingWith("Eingangsjournal: die Auswertung von ", 3), written ? 0u : 1u);
    EXPECT_EQ(test::FileBytes(k.folder / kJournalFile), "");
  }
}

TEST_F(ImapIntake, AMailMarkedDeletedIsNotHandled) {
  mailbox->DeliverMarkedDeleted(PlainMail("a@example.org", "schon verarbeitet"));
  mailbox->Deliver(PlainMail("a@example.org", "neu"));
  std::vector<int> mailsOnServer;
  Open({.EvaluateAlarmText = [&](const std::string& text) {
    evaluated.push_back({false, text});
    mailsOnServer.push_back(mailbox->Count());
  }}).CheckIMAP();
  EXPECT_EQ(evaluated, (std::vector<Evaluated>{{false, "neu\r\n"}}));
  EXPECT_EQ(mailsOnServer, std::vector<int>{1});  // the marked one went first
  EXPECT_EQ(mailbox->Count(), 0);
}

TEST_F(ImapIntake, AMailExpungedByAnotherClientCostsNoOtherMail) {
  for (int i = 0; i < 3; ++i)
    mailbox->Deliver(PlainMail("a@example.org", "Alarm " + std::to_string(i)));
  // While the first mail (UID 1) is handled, another client removes it: the numbers of the
  // others move up, their UIDs stay.
  Open({.EvaluateAlarmText = [&](const std::string& text) {
    evaluated.push_back({false, text});
    if (evaluated.size() == 1) mailbox->ExpungeByAnotherClient(1);
  }}).CheckIMAP();
  EXPECT_EQ(evaluated.size(), 3u);
  EXPECT_EQ(DistinctTexts().size(), 3u);
  EXPECT_EQ(mailbox->Count(), 0);
  EXPECT_EQ(LinesStartingWith("Fehler bei "), 0u) << ::testing::PrintToString(k.log.Texts());
  EXPECT_EQ(LinesStartingWith("Verbindungsfehler"), 0u);
}

TEST_F(ImapIntake, AFailedConnectEndsTheRunAndARefusedStartTlsIsNeverPlainText) {
  const std::string secret = "Geheim-Pa55wort!";
  // The Dovecot without TLS, whose IMAP port offers no STARTTLS, with a mailbox of its own.
  TTestMailbox plainServer(mailbox->User(), test::RequiredEnv("HW_TEST_DC_PLAIN_DIR"));
  struct Case {
    const char* name;
    Transport transport;
    std::string caFile;
    int port;  // 0: the transport's port
    std::string password;
    std::string error;
  };
  const Case cases[] = {
      {"nobody listens", Transport::Plain, "", 1, test::kDovecotPassword,
       "Failed to connect to 127.0.0.1 port 1 "},
      {"implicit TLS, system roots", Transport::ImplicitTls, "", 0, test::kDovecotPassword,
       "SSL certificate problem"},
      {"STARTTLS, system roots", Transport::StartTls, "", 0, test::kDovecotPassword,
       "SSL certificate problem"},
      {"STARTTLS, a server without it", Transport::StartTls, "", test::DovecotPlainImapPort(),
       test::kDovecotPassword, "STARTTLS not"},
      {"wrong password", Transport::StartTls, (test::TestPkiDir() / "ca.crt").string(), 0, secret,
       "Login denied"},
  };
  mailbox->Deliver(PlainMail("a@example.org", "Alarm"));
  plainServer.Deliver(PlainMail("a@example.org", "Alarm"));
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(c.transport);
    k.ini.WriteString("IMAP", "SslCa", c.caFile);
    if (c.port != 0) k.ini.WriteString("IMAP", "Port", std::to_string(c.port));
    k.ini.WriteString("IMAP", "Passwort", c.password);
    k.log.lines.clear();
    k.clock.Advance(std::chrono::seconds(15));
    Open().CheckIMAP();
    ASSERT_EQ(k.log.lines.size(), 2u) << ::testing::PrintToString(k.log.Texts());
    EXPECT_EQ(k.log.lines[0], std::make_pair(5, std::string("Verbinde zu IMAP-Server.")));
    EXPECT_EQ(k.log.lines[1].first, 3);
    EXPECT_TRUE(k.log.lines[1].second.starts_with("Verbindungsfehler IMAP: " + c.error))
        << k.log.lines[1].second;
    EXPECT_EQ(k.log.lines[1].second.find(secret), std::string::npos);
    EXPECT_EQ(k.lebenszeichenResets, ++run);
    EXPECT_EQ(k.ini.ReadString("Debug", "Laststartcheckmail"),
              FormatDateTime("dd.mm.yyyy hh:nn:ss", k.clock.Now(), GermanFormatSettings()));
  }
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(evaluated.empty());
  EXPECT_TRUE(k.ini.ReadString("Debug", "Lastendcheckmail").empty());
  EXPECT_EQ(mailbox->Count(), 1);
  EXPECT_EQ(mailbox->ImapSessions().size(), 0u);
  // The server without STARTTLS never saw a login.
  EXPECT_EQ(plainServer.ImapSessions().size(), 0u);
  EXPECT_EQ(plainServer.Count(), 1);

  // With the right settings, the next start's inbox reads the mail.
  Configure(Transport::StartTls);
  k.ini.WriteString("IMAP", "Passwort", test::kDovecotPassword);
  Open().CheckIMAP();
  EXPECT_EQ(evaluated.size(), 1u);
  EXPECT_EQ(mailbox->Count(), 0);
}

TEST_F(ImapIntake, AnAlertOfTheServerIsReported) {
  mailbox->SetAlert("Wartung heute um 22 Uhr");
  Open().Connect();
  EXPECT_EQ(events, (Strings{"verbunden", "Alert: Wartung heute um 22 Uhr"}));
}

class ImapIntakeDatabaseDown : public test::TMailIntakeDatabaseDown<ImapIntake> {
 protected:
  ImapIntakeDatabaseDown() : TMailIntakeDatabaseDown("hw_intake_imap_down") {}
};

TEST_F(ImapIntakeDatabaseDown, MailsStayUntilTheDatabaseAnswersAgain) {
  for (int i = 0; i < 3; ++i) mailbox->Deliver(PlainMail("a@example.org", std::to_string(i)));
  TImapPostfach& inbox = Open();
  server.Script("stop");
  for (int run = 1; run <= 2; ++run) {
    inbox.CheckIMAP();
    EXPECT_EQ(LinesStartingWith(
                  "e-Mails werden nicht ausgelesen, da die Datenbankverbindung gestört ist.", 1),
              static_cast<std::size_t>(run));
    EXPECT_EQ(k.lebenszeichenResets, run);
  }
  EXPECT_EQ(LinesStartingWith("3 e-Mails vorhanden.", 7), 2u);
  EXPECT_EQ(mailbox->Count(), 3);
  EXPECT_TRUE(evaluated.empty());

  server.Script("start");
  inbox.CheckIMAP();
  EXPECT_EQ(evaluated.size(), 3u);
  EXPECT_EQ(mailbox->Count(), 0);
  EXPECT_EQ(events, Strings{"verbunden"});  // the connection stood through it all
}

}  // namespace
}  // namespace hw
