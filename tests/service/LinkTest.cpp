// The service's central-server link against the simulator (tools/qanserver-sim): identification,
// ENQ/ACK, telegrams, the SDS poll on "UPDATE|MESSAGING", the silence watchdog, reconnects after
// the server went away, and the key file that guards the pass phrase.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <asio/ip/tcp.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "service/mdlserver.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FileBytes.h"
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
using test::SimOutput;
using test::StartSim;

// The log text of an identified link; tests wait until it appears and count it to see that each
// new connection is identified again.
constexpr const char* kIdentified = "Verbunden mit QAN-Server.";
// The log text of the silence watchdog's reset, counted to see that resets repeat.
constexpr const char* kReset =
    "Verbindung zu QAN-Server wegen ausbleibender Lebenszeichentelegramm resetet.";

// Counts entries equal to `line` as a whole, so {kReset, kIdentified, kReset} with kReset gives 2.
std::size_t CountLog(const std::vector<std::string>& texts, const std::string& line) {
  std::size_t n = 0;
  for (const auto& t : texts) n += t == line;
  return n;
}

// The test database is created once and shared by every test of the suite; each test gets its own
// io_context and its own fake clock.
class Link : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new TConnectionParams(test::CreateTestDatabase("service_link"));
  }
  static void TearDownTestSuite() { delete db_; }

  static TConnectionParams* db_;
  asio::io_context io_;
  // The SDS poll records this clock's time as its start, which is why the expected
  // LastStartSDSCheck text matches it.
  test::FakeClock clock_{MakeLocalDateTime(2024, 12, 16, 8, 37, 5)};
};
TConnectionParams* Link::db_ = nullptr;

TEST_F(Link, IdentifiesAnswersPollsAndSendsTelegrams) {
  const int port = test::FreePort();
  test::TServiceHome home(*db_, port);
  // "--enq-ms 50" makes the simulator poll every 50 ms, so ten ACKs arrive within about half a
  // second, well inside the 2 s tcptimer.
  auto sim = StartSim(home, port, {"--enq-ms", "50"});
  TTimings timings;
  timings.tcptimer = 2s;  // far longer than the poll interval: no reset while polled
  TQANeinsatzservice service(io_, home.Path(), test::BinaryDir(), clock_, timings);
  ASSERT_TRUE(service.ServiceStart());

  ASSERT_TRUE(
      RunUntil(io_, [&] { return FindLog(LogTexts(home.Log()), kIdentified).has_value(); }));
  // The answer to the configuration telegram reaches the server in its order.
  ASSERT_TRUE(RunUntil(io_, [&] {
    const std::string out = SimOutput(home);
    // The USER answer is searched only from the PROGRAMM answer on, so it must come after it; in
    // the other order the condition never holds and RunUntil fails.
    const auto programm = out.find("TELEGRAMM KONFIG|PROGRAMM|FAXSERVER\n");
    return programm != std::string::npos &&
           out.find("TELEGRAMM KONFIG|USER|FAXSERVER\n", programm) != std::string::npos;
  })) << SimOutput(home);

  ASSERT_TRUE(RunUntil(io_, [&] { return Count(SimOutput(home), "ACK ") >= 10; }));
  EXPECT_FALSE(FindLog(LogTexts(home.Log()), kReset));

  service.sendtelegramm("EINSATZ|NEW|4711");
  ASSERT_TRUE(RunUntil(io_, [&] {
    return SimOutput(home).find("TELEGRAMM EINSATZ|NEW|4711\n") != std::string::npos;
  }));

  // "UPDATE|MESSAGING" runs the SDS poll (which writes its start time) only while CheckSDS/Aktiv
  // is set at that moment.
  TIniFile ini(home.Ini());
  // With CheckSDS/Aktiv unset, this UPDATE must leave no start time even after 300 ms.
  sim->Signal(SIGUSR1);
  RunFor(io_, 300ms);
  EXPECT_EQ(ini.ReadString("Debug", "LastStartSDSCheck"), "");
  // Set while the service runs: the next UPDATE reads the ini at that moment, with no restart.
  ini.WriteString("CheckSDS", "Aktiv", "1");
  sim->Signal(SIGUSR1);
  EXPECT_TRUE(RunUntil(
      io_, [&] { return ini.ReadString("Debug", "LastStartSDSCheck") == "16.12.2024 08:37:05"; }));

  // Checked after the stop so that the complete log is searched for the pass phrase.
  service.ServiceStop();
  const std::string log = test::FileBytes(home.Log());
  EXPECT_EQ(log.find(test::kPassphrase), std::string::npos);
}

TEST_F(Link, SilenceResetsTheLinkAndItReconnectsAtOnce) {
  const int port = test::FreePort();
  test::TServiceHome home(*db_, port);
  // After its configuration telegram the simulator is silent, so the 300 ms watchdog resets each
  // connection.
  auto sim = StartSim(home, port, {"--silent"});  // sends its configuration telegram only
  TTimings timings;
  timings.tcptimer = 300ms;
  TQANeinsatzservice service(io_, home.Path(), test::BinaryDir(), clock_, timings);
  ASSERT_TRUE(service.ServiceStart());

  // Each new connection is identified again and, silent again, reset again.
  ASSERT_TRUE(RunUntil(io_, [&] {
    const auto texts = LogTexts(home.Log());
    // Three identifications with two resets show that the link came back after each reset.
    return CountLog(texts, kReset) >= 2 && CountLog(texts, kIdentified) >= 3;
  }));
  EXPECT_GE(Count(SimOutput(home), "ACCEPT"), 3u);
  const auto texts = LogTexts(home.Log());
  // The watchdog's reset is logged as a notice, not as an error.
  EXPECT_EQ(LogLevels(home.Log())[*FindLog(texts, kReset)], "Hinweis");
  // The reset happened without the reconnect check, whose interval is 20 s here.
  EXPECT_FALSE(FindLog(texts, "Verbindung zum QAN-Server ist getrennt, starte Reconnect..."));
  service.ServiceStop();
}

TEST_F(Link, ServerThatNeverSendsIsNotReset) {
  // A server that accepts and stays silent from the first byte on: the watchdog never started.
  asio::ip::tcp::acceptor acceptor(io_, {asio::ip::address_v4::loopback(), 0});
  asio::ip::tcp::socket peer(io_);
  // The handler does nothing; the test only needs the socket to open.
  acceptor.async_accept(peer, [](const std::error_code&) {});
  test::TServiceHome home(*db_, acceptor.local_endpoint().port());
  TTimings timings;
  timings.tcptimer = 100ms;
  TQANeinsatzservice service(io_, home.Path(), test::BinaryDir(), clock_, timings);
  ASSERT_TRUE(service.ServiceStart());
  ASSERT_TRUE(RunUntil(io_, [&] { return peer.is_open(); }));
  // 600 ms spans six 100 ms watchdog periods, yet the link must stay active.
  RunFor(io_, 600ms);
  EXPECT_TRUE(service.tcpclient.Active());
  EXPECT_FALSE(FindLog(LogTexts(home.Log()), kReset));
  service.ServiceStop();
}

TEST_F(Link, ReconnectsAfterTheServerRestarts) {
  const int port = test::FreePort();
  test::TServiceHome home(*db_, port);
  auto sim = StartSim(home, port, {"--enq-ms", "100"});
  TTimings timings;
  // Reconnect attempts every 100 ms, so two of them show up quickly once the server is gone.
  timings.rectimer = 100ms;
  TQANeinsatzservice service(io_, home.Path(), test::BinaryDir(), clock_, timings);
  ASSERT_TRUE(service.ServiceStart());
  ASSERT_TRUE(
      RunUntil(io_, [&] { return FindLog(LogTexts(home.Log()), kIdentified).has_value(); }));

  sim->Signal(SIGTERM);
  // Waits for the simulator's exit, so the port is really closed before attempts are counted.
  ASSERT_TRUE(sim->Wait().has_value());
  // Only log entries written after the stop are searched, so messages from the first connection
  // don't count.
  const std::size_t mark = LogTexts(home.Log()).size();
  ASSERT_TRUE(RunUntil(io_, [&] {
    const auto texts = LogTexts(home.Log());
    const auto first =
        FindLog(texts, "Verbindung zum QAN-Server ist getrennt, starte Reconnect...", mark);
    // A second attempt after the first shows that retries go on while the server is down.
    return first && FindLog(texts, "Verbindung zum QAN-Server ist getrennt, starte Reconnect...",
                            *first + 1);
  }));
  EXPECT_EQ(
      LogLevels(home.Log())[*FindLog(
          LogTexts(home.Log()), "Verbindung zum QAN-Server ist getrennt, starte Reconnect...")],
      "FEHLER");

  sim = StartSim(home, port, {"--enq-ms", "100"});
  // Identification is searched only after this mark, so the earlier one doesn't satisfy the wait.
  const std::size_t restarted = LogTexts(home.Log()).size();
  EXPECT_TRUE(RunUntil(
      io_, [&] { return FindLog(LogTexts(home.Log()), kIdentified, restarted).has_value(); }));
  service.ServiceStop();
}

TEST_F(Link, KeyFileOpenToOthersKeepsTheLinkDownUntilRepaired) {
  const int port = test::FreePort();
  test::TServiceHome home(*db_, port);
  auto sim = StartSim(home, port);
  // Mode 0644 lets group and others read the key file; the service refuses to build the link with
  // it.
  chmod(home.KeyFile().c_str(), 0644);
  TTimings timings;
  timings.rectimer = 100ms;
  TQANeinsatzservice service(io_, home.Path(), test::BinaryDir(), clock_, timings);
  ASSERT_TRUE(service.ServiceStart());  // the service itself starts

  const auto texts = LogTexts(home.Log());
  const auto refused = FindLog(texts, "Verbindung zum QAN-Server wird nicht aufgebaut: ");
  ASSERT_TRUE(refused);
  EXPECT_NE(texts[*refused].find("halvoranwache.key"), std::string::npos) << texts[*refused];
  EXPECT_EQ(LogLevels(home.Log())[*refused], "FEHLER");
  // The refusal comes before the start message: the key file is checked while the service starts.
  EXPECT_LT(*refused, *FindLog(texts, "Halvoranwache gestartet."));
  RunFor(io_, 400ms);
  // Over 400 ms, four reconnect periods, the simulator sees no connection at all.
  EXPECT_EQ(Count(SimOutput(home), "ACCEPT"), 0u);

  // Repaired to 0600, the link comes up on the reconnect timer without a restart.
  chmod(home.KeyFile().c_str(), 0600);
  EXPECT_TRUE(
      RunUntil(io_, [&] { return FindLog(LogTexts(home.Log()), kIdentified).has_value(); }));
  service.ServiceStop();
  EXPECT_EQ(test::FileBytes(home.Log()).find(test::kPassphrase), std::string::npos);
}

TEST_F(Link, APassPhraseOfTheWrongLengthIsRefusedLikeAMissingOne) {
  const std::string good = test::kPassphrase;
  // Three ways to fail: no Passphrase at all, 47 characters, and 49 characters.
  const std::string cases[] = {"ChecksumInfix=abc\n", "Passphrase=" + good.substr(1) + "\n",
                               "Passphrase=" + good + "x\n"};
  for (const std::string& secrets : cases) {
    const int port = test::FreePort();
    test::TServiceHome home(*db_, port);
    // The simulator is started before the key file is overwritten, so it still holds the good
    // phrase.
    auto sim = StartSim(home, port);  // has read the good key file when it listens
    {
      std::ofstream key(home.KeyFile(), std::ios::trunc);
      key << "[Secrets]\n" << secrets;
    }
    TTimings timings;
    timings.rectimer = 100ms;
    TQANeinsatzservice service(io_, home.Path(), test::BinaryDir(), clock_, timings);
    ASSERT_TRUE(service.ServiceStart());
    const auto refused =
        FindLog(LogTexts(home.Log()), "Verbindung zum QAN-Server wird nicht aufgebaut: ");
    ASSERT_TRUE(refused) << secrets;
    EXPECT_NE(LogTexts(home.Log())[*refused].find("48 Zeichen"), std::string::npos);
    RunFor(io_, 300ms);
    EXPECT_EQ(Count(SimOutput(home), "ACCEPT"), 0u) << secrets;
    service.ServiceStop();
    // Characters 1 to 40 of the good phrase occur in every case's phrase: the 47-character one
    // begins at character 1, and the 49-character one contains the whole phrase.
    EXPECT_EQ(test::FileBytes(home.Log()).find(good.substr(1, 40)), std::string::npos);
  }
}

}  // namespace
}  // namespace hw
