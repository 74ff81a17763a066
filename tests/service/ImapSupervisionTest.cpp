// The service's IMAP connection in-process with short timer intervals, against the test
// MariaDB and the test Dovecot: the connect at start with its log lines and the server's alert,
// the keep-alive that reaches the one session (seen in the server's rawlog), a session that the
// server kills, a server that is unreachable at start and comes up later (a socat relay in front
// of Dovecot), and a keep-alive that fails on a server that stopped answering.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "service/mdlserver.h"
#include "tests/intake/MailTests.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Mailbox.h"
#include "tests/support/TestDb.h"

namespace hw {
namespace {

using namespace std::chrono_literals;
using test::FindLog;
using test::LogLevels;
using test::LogTexts;
using test::RunUntil;
using Strings = std::vector<std::string>;

class ImapSupervision : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new TConnectionParams(test::CreateTestDatabase("service_imap"));
  }
  static void TearDownTestSuite() { delete db_; }

  // A program folder whose IMAP section points at `port` in plain text, for `mailbox`; runs
  // every 40 ms, keep-alive every 50 ms.
  std::unique_ptr<test::TServiceHome> Home(int port) {
    return std::make_unique<test::TServiceHome>(
        *db_, test::FreePort(),
        "[IMAP]\nAktiv=1\nChecktime=2\nHost=127.0.0.1\nSSL=0\nPort=" + std::to_string(port) +
            "\nUsername=" + mailbox.User() + "\nPasswort=" + test::kDovecotPassword + "\n");
  }
  static TTimings Timings() {
    TTimings timings = test::ShortTimings();
    timings.rectimer = 60s;  // keeps the reconnect check's lines out of these tests
    return timings;
  }
  // The log's texts from `from` on that concern the IMAP connection.
  static Strings ImapLines(const test::TServiceHome& home, std::size_t from = 0) {
    Strings lines;
    const Strings texts = LogTexts(home.Log());
    for (std::size_t i = from; i < texts.size(); ++i) {
      if (texts[i].find("IMAP") != std::string::npos) lines.push_back(texts[i]);
    }
    return lines;
  }
  static bool Logged(const test::TServiceHome& home, const std::string& prefix,
                     std::size_t from = 0) {
    return FindLog(LogTexts(home.Log()), prefix, from).has_value();
  }
  // The keep-alives that the newest session received.
  std::size_t Noops() const {
    const std::vector<Strings> sessions = mailbox.ImapSessions();
    return sessions.empty() ? 0
                            : std::count(sessions.back().begin(), sessions.back().end(), "NOOP");
  }

  static TConnectionParams* db_;
  asio::io_context io_;
  test::FakeClock clock_{MakeLocalDateTime(2024, 12, 16, 8, 37, 5)};
  test::TTestMailbox mailbox{std::string("imapsv_") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};
TConnectionParams* ImapSupervision::db_ = nullptr;

TEST_F(ImapSupervision, TheStartConnectsAndTheKeepAliveKeepsOneSessionUntilTheServerKillsIt) {
  mailbox.SetAlert("Wartung heute um 22 Uhr");
  const auto home = Home(test::DovecotImapPort());
  TQANeinsatzservice service(io_, home->Path(), test::BinaryDir(), clock_, Timings());
  ASSERT_TRUE(service.ServiceStart());
  const Strings start = {
      "Halvoranwache (2024.01.01) wird gestartet, bitte warten...",
      "Mit Datenbank verbunden.",
      "Verbunden mit IMAP-Server.",
      "IMAP Alert: Wartung heute um 22 Uhr",
      "e-Mailauswertung IMAP gestartet.",
      "Halvoranwache gestartet.",
  };
  EXPECT_EQ(LogTexts(home->Log()), start);
  const Strings levels = LogLevels(home->Log());
  ASSERT_EQ(levels.size(), start.size());
  EXPECT_EQ(levels[2], "Hinweis");
  EXPECT_EQ(levels[3], "ALERT");

  // The runs take the mail, and the keep-alive reaches the same session between them.
  mailbox.Deliver(test::PlainMail("a@example.org", "Alarm"));
  ASSERT_TRUE(RunUntil(io_, [&] { return mailbox.Count() == 0 && Noops() >= 5; }));
  EXPECT_EQ(mailbox.ImapSessions().size(), 1u);
  EXPECT_TRUE(service.imaptimer.Enabled());

  // A killed session is noticed by the next tick; the next run connects again.
  const std::size_t mark = LogTexts(home->Log()).size();
  mailbox.Kick();
  ASSERT_TRUE(RunUntil(io_, [&] { return mailbox.ImapSessions().size() == 2 && Noops() >= 3; }));
  EXPECT_EQ(ImapLines(*home, mark),
            (Strings{"IMAP getrennt.", "Verbinde zu IMAP-Server.", "Verbunden mit IMAP-Server.",
                     "IMAP Alert: Wartung heute um 22 Uhr"}));
  const Strings texts = LogTexts(home->Log());
  EXPECT_EQ(LogLevels(home->Log())[*FindLog(texts, "IMAP getrennt.", mark)], "ALERT");
  service.ServiceStop();
}

TEST_F(ImapSupervision,
       AServerUnreachableAtStartIsConnectedOnceItIsUpAndAFailedNoopIsLeftToTheRun) {
  const int relayPort = test::FreePort();
  const auto home = Home(relayPort);
  TQANeinsatzservice service(io_, home->Path(), test::BinaryDir(), clock_, Timings());
  ASSERT_TRUE(service.ServiceStart());
  const Strings texts = LogTexts(home->Log());
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_TRUE(
      texts[2].starts_with("Fehler bei Verbindung zu IMAP-Server: Failed to connect to "
                           "127.0.0.1 port " +
                           std::to_string(relayPort) + " "))
      << texts[2];
  EXPECT_EQ(LogLevels(home->Log())[2], "FEHLER");
  EXPECT_EQ(texts[3], "Halvoranwache gestartet.");

  // The runs go on failing while nobody listens.
  ASSERT_TRUE(RunUntil(io_, [&] {
    const Strings all = LogTexts(home->Log());
    return std::count_if(all.begin(), all.end(), [](const std::string& text) {
             return text.starts_with("Verbindungsfehler IMAP: Failed to connect");
           }) >= 2;
  }));

  // The server comes up (one connection through the relay): the next run connects and reads.
  const auto relay = [&] {
    return std::make_unique<test::TChild>(
        Strings{"/usr/bin/socat",
                "TCP-LISTEN:" + std::to_string(relayPort) + ",bind=127.0.0.1,reuseaddr",
                "TCP:127.0.0.1:" + std::to_string(test::DovecotImapPort())},
        home->Path() / "socat.txt");
  };
  auto first = relay();
  mailbox.Deliver(test::PlainMail("a@example.org", "Alarm"));
  ASSERT_TRUE(RunUntil(io_, [&] { return mailbox.Count() == 0 && Noops() >= 2; }))
      << test::FileBytes(home->Log());
  EXPECT_TRUE(Logged(*home, "Verbunden mit IMAP-Server."));

  // The relay stops passing anything on: the next NOOP waits for the stall bound (15 s, not the
  // command's total bound, and no goodbye after it) and fails; the connection is lost and left to
  // the next run, which connects through a new relay. The runs wait meanwhile, so that the
  // keep-alive is the first to find the silence.
  service.imaptimer.SetEnabled(false);
  const std::size_t mark = LogTexts(home->Log()).size();
  first->Signal(SIGSTOP);
  const auto stopped = std::chrono::steady_clock::now();
  ASSERT_TRUE(RunUntil(
      io_, [&] { return Logged(*home, "Imap-Keepalive ", mark); }, 60s));
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, 25s);
  first.reset();
  const auto second = relay();
  service.imaptimer.SetEnabled(true);
  ASSERT_TRUE(RunUntil(io_, [&] { return Logged(*home, "Verbunden mit IMAP-Server.", mark); }));
  const Strings after = ImapLines(*home, mark);
  ASSERT_GE(after.size(), 4u);
  EXPECT_EQ(after[0], "IMAP getrennt.");
  EXPECT_TRUE(after[1].starts_with("Imap-Keepalive Verbindung zum IMAP-Server verloren: "))
      << after[1];
  const Strings all = LogTexts(home->Log());
  EXPECT_EQ(LogLevels(home->Log())[*FindLog(all, "Imap-Keepalive ", mark)], "EMERGENCY");
  EXPECT_EQ(Strings(after.end() - 2, after.end()),
            (Strings{"Verbinde zu IMAP-Server.", "Verbunden mit IMAP-Server."}));
  service.ServiceStop();
}

}  // namespace
}  // namespace hw
