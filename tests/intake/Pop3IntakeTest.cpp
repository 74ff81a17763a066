// The POP3 mailbox against the test command's Dovecot, over plain text, implicit TLS and
// STARTTLS, with the mail handling and evaluations that record what reaches them: each kind of
// mail, the sender filters, the database that does not answer, certificates that do not verify,
// a full mailbox, a session cut before QUIT, and what the log and the ini file show.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "intake/Journal.h"
#include "intake/mdlmailauswertung.h"
#include "tests/intake/MailTests.h"
#include "tests/intake/RecordedEvaluations.h"
#include "tests/support/FileBytes.h"
#include "tests/support/GeocodingServers.h"
#include "tests/support/Mailbox.h"
#include "tests/support/TestKontext.h"

namespace hw {
namespace {

namespace fs = std::filesystem;
using test::PlainMail;
using test::Transport;

// A mailbox of its own on Dovecot, and a context whose ini file points the POP3 check at it.
class Pop3Intake : public test::TMailIntakeTest {
 protected:
  // Creates one test database for the whole suite; every fixture's context reaches it through db_,
  // so all tests here share its tables.
  static void SetUpTestSuite() {
    db_ = new TConnectionParams(test::CreateTestDatabase("intake_pop3"));
  }
  static void TearDownTestSuite() { delete db_; }

  // The default constructor gtest needs dereferences db_, so it relies on SetUpTestSuite having
  // run before any test is built.
  Pop3Intake() : Pop3Intake(*db_) {}
  explicit Pop3Intake(const TConnectionParams& db)
      : TMailIntakeTest(db, "POP3", test::DovecotPop3Port(), test::DovecotPop3sPort()) {
    // Aktiv must be 1, since a run with Aktiv 0 does nothing at all, as the watchdog test shows.
    k.ini.WriteString("POP3", "Aktiv", "1");
  }

  static TConnectionParams* db_;
  // Every CheckPOP3 through this object appends each reached entry point to evaluated.
  TPop3Postfach postfach{k, test::Recording(evaluated)};
};
TConnectionParams* Pop3Intake::db_ = nullptr;

// Each transport gets a fresh run: the sender filter, the old folder, the recorded calls and the
// log are reset before the same set of mails is delivered again.
TEST_F(Pop3Intake, EachKindOfMailEndsAsItShouldOverEveryTransport) {
  const std::vector<test::TKindOfMail> mails = test::KindsOfMail();
  for (const Transport transport :
       {Transport::Plain, Transport::ImplicitTls, Transport::StartTls}) {
    // Labels failures with the enum's integer value so a failing expectation names its transport.
    SCOPED_TRACE(static_cast<int>(transport));
    Configure(transport);
    k.ini.WriteString("POP3", "Absender", "leitstelle@example.org");
    // Clearing old lets archive names and the unreadable mail's path start afresh, so the file
    // checks after the loop see only the last transport's archives.
    fs::remove_all(k.folder / "old");
    evaluated.clear();
    k.log.lines.clear();
    // All kinds wait in the mailbox before the run, so one CheckPOP3 reads them all in one
    // session.
    for (const test::TKindOfMail& mail : mails) mailbox->Deliver(mail.raw);

    postfach.CheckPOP3();

    ExpectEveryKindHandled(mails);
    // The log is cleared per transport, so exactly one line per run names the saved unreadable
    // mail.
    EXPECT_EQ(LinesStartingWith("Die unlesbare Mail wurde unverändert gesichert: " +
                                (k.folder / "old" / kUnreadableMailFile).string()),
              1u);
  }
  // Archives of the same second keep their own names; the first is the plain mail's, in
  // Windows-1252 with CR LF.
  EXPECT_EQ(test::FileBytes(k.folder / "old" / "alarmmail_16_12_2024_08_37_05.txt"),
            "Einsatz: B2\r\nOrt: Hauptstr. 1\r\n");
  // A second archive within the same clock second gets the suffix _1 instead of replacing the
  // first.
  EXPECT_EQ(test::FileBytes(k.folder / "old" / "alarmmail_16_12_2024_08_37_05_1.txt"),
            "Brand M\xFCllerstra\xDF"
            "e\r\n");
}

// The test clock stands still during a run, so start and end notes carry the same time.
TEST_F(Pop3Intake, ARunNotesItsStartAndEndAndRestartsTheWatchdog) {
  mailbox->Deliver(PlainMail("a@example.org", "Alarm"));
  postfach.CheckPOP3();
  // The watchdog restarts once per run, whether the run succeeds or fails.
  EXPECT_EQ(k.errortimerRestarts, 1);
  EXPECT_EQ(k.ini.ReadString("Debug", "Laststartcheckmail"), "16.12.2024 08:37:05");
  EXPECT_EQ(k.ini.ReadString("Debug", "Lastendcheckmail"), "16.12.2024 08:37:05");
  // A successful one-mail run logs, in order: mails found, reading, deleting, deletion confirmed.
  const std::vector<std::string> expected = {"e-Mails vorhanden.", "Lese Nachricht 1",
                                             "Lösche Nachricht 1", "Nachricht gelöscht: 1"};
  EXPECT_EQ(k.log.Texts(), expected);
  EXPECT_EQ(k.lebenszeichenResets, 0);

  // A failed run notes only its start, and holds back the life sign.
  k.clock.Advance(std::chrono::seconds(15));
  // Port 1 makes the connection fail, so the run stops before writing its end note.
  k.ini.WriteString("POP3", "Port", "1");
  postfach.CheckPOP3();
  EXPECT_EQ(k.errortimerRestarts, 2);
  // The start note moved 15 seconds with the clock, while the end note keeps the previous run's
  // time.
  EXPECT_EQ(k.ini.ReadString("Debug", "Laststartcheckmail"), "16.12.2024 08:37:20");
  EXPECT_EQ(k.ini.ReadString("Debug", "Lastendcheckmail"), "16.12.2024 08:37:05");
  EXPECT_EQ(LinesStartingWith("Fehler bei Überprüfung des POP3-Postfachs: ", 3), 1u);
  // Only the failed run resets the life sign; the successful one left it at zero.
  EXPECT_EQ(k.lebenszeichenResets, 1);

  // Switched off in the ini file, the run does nothing at all.
  k.ini.WriteString("POP3", "Aktiv", "0");
  // Counts the lines first so that any line from the switched-off run would show.
  const std::size_t lines = k.log.lines.size();
  postfach.CheckPOP3();
  // Still 2: with Aktiv 0 the run does not even restart the watchdog.
  EXPECT_EQ(k.errortimerRestarts, 2);
  EXPECT_EQ(k.log.lines.size(), lines);
}

// One mail waits throughout; every refused case must leave it on the server, and only the last,
// correctly configured run takes it.
TEST_F(Pop3Intake, ACertificateThatDoesNotVerifyOrAMissingStartTlsIsRefused) {
  mailbox->Deliver(PlainMail("a@example.org", "Alarm"));
  struct Case {
    const char* name;
    Transport transport;
    std::string caFile;
    int port;  // 0: the transport's port
    std::string error;
  };
  // An empty SslCa means the system roots, against which the test server's certificate fails; the
  // third case points STARTTLS at a server that offers no STLS.
  const Case cases[] = {
      {"implicit TLS, system roots", Transport::ImplicitTls, "", 0, "SSL certificate problem"},
      {"STARTTLS, system roots", Transport::StartTls, "", 0, "SSL certificate problem"},
      {"STARTTLS, a server without it", Transport::StartTls, "", test::DovecotPlainPop3Port(),
       "STLS not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(c.transport);
    k.ini.WriteString("POP3", "SslCa", c.caFile);
    // Port is written only when a case gives one, so the first two keep the port Configure set.
    if (c.port != 0) k.ini.WriteString("POP3", "Port", std::to_string(c.port));
    k.log.lines.clear();
    postfach.CheckPOP3();
    // Each refusal must give a single log line; on failure the whole log is printed.
    ASSERT_EQ(k.log.lines.size(), 1u) << ::testing::PrintToString(k.log.Texts());
    EXPECT_EQ(k.log.lines[0].first, 3);
    EXPECT_TRUE(
        k.log.lines[0].second.starts_with("Fehler bei Überprüfung des POP3-Postfachs: " + c.error))
        << k.log.lines[0].second;
  }
  // After all three refusals the mail is still there and no entry point was reached.
  EXPECT_EQ(mailbox->Count(), 1);
  EXPECT_TRUE(evaluated.empty());

  // The next run with the right authority reads the mail.
  Configure(Transport::StartTls);
  // Succeeding here shows the refused runs left nothing behind that blocks the next one.
  postfach.CheckPOP3();
  EXPECT_EQ(evaluated.size(), 1u);
  EXPECT_EQ(mailbox->Count(), 0);
}

// A wrong password is tried over plain text and STARTTLS; both runs must fail at login and no line
// may contain it.
TEST_F(Pop3Intake, PasswordsNeverReachTheLog) {
  const std::string secret = "Geheim-Pa55wort!";
  mailbox->Deliver(PlainMail("a@example.org", "Alarm"));
  for (const Transport transport : {Transport::Plain, Transport::StartTls}) {
    Configure(transport);
    // Written after Configure, so this value is the one the run uses.
    k.ini.WriteString("POP3", "Passwort", secret);
    postfach.CheckPOP3();
  }
  EXPECT_EQ(LinesStartingWith("Fehler bei Überprüfung des POP3-Postfachs: Login denied"), 2u)
      << ::testing::PrintToString(k.log.Texts());
  // Every logged text is searched, not only the error lines, since any debug line could carry the
  // password.
  for (const std::string& text : k.log.Texts()) EXPECT_EQ(text.find(secret), std::string::npos);
  EXPECT_EQ(mailbox->Count(), 1);
}

// Two hundred mails, each with its own number in the body, all waiting before one run.
TEST_F(Pop3Intake, AFullMailboxIsEmptiedInOneRunWithNothingLostOrDoubled) {
  constexpr int kMails = 200;
  for (int i = 0; i < kMails; ++i)
    mailbox->Deliver(PlainMail("a@example.org", "Alarm Nummer " + std::to_string(i)));

  // Wall time comes from steady_clock because the test clock stands still; it is printed, never
  // asserted.
  const auto start = std::chrono::steady_clock::now();
  postfach.CheckPOP3();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  std::cout << "200 mails in one POP3 run: " << took.count() << " ms\n";

  EXPECT_EQ(evaluated.size(), static_cast<std::size_t>(kMails));
  // Distinct texts equal to 200 show that no mail was lost and none evaluated twice.
  EXPECT_EQ(DistinctTexts().size(), static_cast<std::size_t>(kMails));
  EXPECT_EQ(FilesInOld(".txt").size(), static_cast<std::size_t>(kMails));
  EXPECT_EQ(mailbox->Count(), 0);
  // The end note shows the run reached its end rather than failing part way.
  EXPECT_EQ(k.ini.ReadString("Debug", "Lastendcheckmail"), "16.12.2024 08:37:05");
}

TEST_F(Pop3Intake, ASessionCutBeforeQuitDoublesNoMail) {
  constexpr int kMails = 5;
  for (int i = 0; i < kMails; ++i)
    mailbox->Deliver(PlainMail("a@example.org", "Alarm " + std::to_string(i)));
  // The last mail's evaluation cuts the session: its DELE fails, QUIT never happens, and the
  // server forgets every mark of the session.
  TPop3Postfach cut(k, {.EvaluateAlarmText = [&](const std::string& text) {
                      evaluated.push_back({false, text});
                      // evaluated reaches kMails only on the last mail's evaluation, so only that
                      // mail's DELE meets the cut session.
                      if (evaluated.size() == kMails) mailbox->Kick();
                    }});
  cut.CheckPOP3();
  // The lost connection is reported once as a check failure.
  EXPECT_EQ(LinesStartingWith("Fehler bei Überprüfung des POP3-Postfachs: Verbindung zum "
                              "POP3-Server verloren"),
            1u)
      << ::testing::PrintToString(k.log.Texts());
  // All five remain on the server because no QUIT committed their deletions.
  EXPECT_EQ(mailbox->Count(), kMails);
  EXPECT_EQ(evaluated.size(), static_cast<std::size_t>(kMails));

  // The next runs, also after a restart (a new mailbox object), delete them unhandled.
  TPop3Postfach afterRestart(k, test::Recording(evaluated));
  // A new object on the same context; not evaluating the mails again shows their handled marks
  // outlive the object that wrote them.
  afterRestart.CheckPOP3();
  EXPECT_EQ(evaluated.size(), static_cast<std::size_t>(kMails));
  // One line starting "Nachricht " per mail deleted without evaluation.
  EXPECT_EQ(LinesStartingWith("Nachricht ", 6), static_cast<std::size_t>(kMails));
  EXPECT_EQ(mailbox->Count(), 0);
  // Still five archives, all from the first run; the deleting run adds none.
  EXPECT_EQ(FilesInOld(".txt").size(), static_cast<std::size_t>(kMails));
  // Confirmed deleted, the mails are forgotten.
  EXPECT_EQ(test::FileBytes(k.folder / "pop3erledigt.dat"), "");
}

TEST_F(Pop3Intake, AMailWhoseEvaluationTheEndOfTheServiceCutShortIsOnlyDeletedAfterTheStart) {
  EndInTheMiddleOfTheSecondMail("pop3erledigt.dat", true, [&](TMailAuswertung auswertung) {
    // Each call builds a fresh mailbox object from the given entry points, as a service start
    // would.
    TPop3Postfach(k, std::move(auswertung)).CheckPOP3();
  });
  // Two evaluations, mail 1 and the interrupted mail 2; the run after the start adds none.
  EXPECT_EQ(evaluated.size(), 2u);
  EXPECT_EQ(mailbox->Count(), 0);
  EXPECT_EQ(LinesStartingWith("Nachricht 1 wurde bereits verarbeitet und wird nur gelöscht.", 6),
            1u);
  // Mail 2 is not evaluated again; the log asks for the incident to be checked instead.
  EXPECT_EQ(LinesStartingWith("Die Auswertung der Nachricht 2 wurde durch ein Ende des Dienstes "
                              "unterbrochen; sie wird nicht erneut ausgewertet, bitte den Einsatz "
                              "prüfen.",
                              1),
            1u)
      << ::testing::PrintToString(k.log.Texts());
  EXPECT_EQ(test::FileBytes(k.folder / kJournalFile), "");
}

TEST_F(Pop3Intake, AMailWhoseEvaluationEndedBeforeItWroteIsEvaluatedAgainAfterTheStart) {
  EndInTheMiddleOfTheSecondMail("pop3erledigt.dat", false, [&](TMailAuswertung auswertung) {
    TPop3Postfach(k, std::move(auswertung)).CheckPOP3();
  });
  // Mail 1, the interrupted mail 2, and mail 2 once more after the start, since its evaluation had
  // not written.
  EXPECT_EQ(evaluated.size(), 3u);
  EXPECT_EQ(evaluated.back().text, "Alarm 2\r\n");
  EXPECT_EQ(mailbox->Count(), 0);
  EXPECT_EQ(LinesStartingWith("Eingangsjournal: die Auswertung von ", 3), 1u)
      << ::testing::PrintToString(k.log.Texts());
  EXPECT_EQ(test::FileBytes(k.folder / kJournalFile), "");
}

class Pop3IntakeDatabaseDown : public test::TMailIntakeDatabaseDown<Pop3Intake> {
 protected:
  // Runs the POP3 fixture against a database server of its own that the tests can stop and start.
  Pop3IntakeDatabaseDown() : TMailIntakeDatabaseDown("hw_intake_pop3_down") {}
};

TEST_F(Pop3IntakeDatabaseDown, MailsStayUntilTheDatabaseAnswersAgain) {
  for (int i = 0; i < 3; ++i) mailbox->Deliver(PlainMail("a@example.org", std::to_string(i)));
  // The database is stopped before any run, so no mail may be read.
  server.Script("stop");
  for (int run = 1; run <= 2; ++run) {
    // Each run adds one more "not read" line and one more life-sign reset.
    postfach.CheckPOP3();
    EXPECT_EQ(LinesStartingWith(
                  "e-Mails werden nicht ausgelesen, da die Datenbankverbindung gestört ist.", 1),
              static_cast<std::size_t>(run));
    EXPECT_EQ(k.lebenszeichenResets, run);
  }
  EXPECT_EQ(mailbox->Count(), 3);
  EXPECT_TRUE(evaluated.empty());
  // Not one mail was even read while the database was down.
  EXPECT_EQ(LinesStartingWith("Lese Nachricht"), 0u);

  server.Script("start");
  // Once the database answers, one run takes all three.
  postfach.CheckPOP3();
  EXPECT_EQ(evaluated.size(), 3u);
  EXPECT_EQ(mailbox->Count(), 0);
}

}  // namespace
}  // namespace hw
