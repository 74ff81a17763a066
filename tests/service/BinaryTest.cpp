// The real halvoranwache executable: start and stop lines, a failed start, signals, the
// rotation of the previous log, and the command line of the systemd registration.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDb.h"

namespace hw {
namespace {

using test::FindLog;
using test::LogLevels;
using test::LogTexts;

// The service executable is looked for in the same folder as the test binaries.
std::string BinaryPath() {
  return (test::BinaryDir() / "halvoranwache").string();
}

// The first three log texts of every successful start, in this order; a failed start writes only
// the first of them.
const std::vector<std::string> kStartLines = {
    "Halvoranwache (2024.01.01) wird gestartet, bitte warten...",
    "Mit Datenbank verbunden.",
    "Halvoranwache gestartet.",
};

class Binary : public ::testing::Test {
 protected:
  // One test database serves every test of the suite; it is created once here and freed in
  // TearDownTestSuite.
  static void SetUpTestSuite() {
    db_ = new TConnectionParams(test::CreateTestDatabase("service_binary"));
  }
  static void TearDownTestSuite() { delete db_; }
  static TConnectionParams* db_;
};
TConnectionParams* Binary::db_ = nullptr;

TEST_F(Binary, StartsAndStopsOnSigtermOrSigint) {
  // The whole run repeats for each signal in a fresh home, and SCOPED_TRACE names the signal in
  // any failure.
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    test::TServiceHome home(*db_, test::FreePort());  // nothing listens on the QAN-Server port
    // A log left by an earlier run, which the start has to move aside before writing its own.
    test::PutFileBytes(home.Log(), "previous run\r\n");
    test::TChild child({BinaryPath(), "--home", home.Path().string()}, home.Path() / "out.txt");
    ASSERT_TRUE(test::WaitUntil([&] {
      return FindLog(LogTexts(home.Log()), "Halvoranwache gestartet.").has_value();
    })) << test::FileBytes(home.Path() / "out.txt");
    const std::vector<std::string> texts = LogTexts(home.Log());
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3), kStartLines);

    // The previous run's log went to the folder for old logs.
    std::vector<std::string> old;
    for (const auto& e : std::filesystem::directory_iterator(home.Path() / "Logs")) {
      old.push_back(test::FileBytes(e.path()));
    }
    // Exactly one old log, holding the earlier run's bytes unchanged.
    EXPECT_EQ(old, std::vector<std::string>{"previous run\r\n"});

    child.Signal(sig);
    EXPECT_EQ(child.Wait(), 0);
    const std::vector<std::string> end = LogTexts(home.Log());
    // There must be at least three start lines and two stop lines; only the last two are compared.
    ASSERT_GE(end.size(), 5u);
    EXPECT_EQ(end[end.size() - 2], "Halvoranwache wird heruntergefahren.");
    EXPECT_EQ(end.back(), "Halvoranwache beendet.");
  }
}

TEST_F(Binary, DoesNotStartWithoutItsDatabase) {
  TConnectionParams unreachable = *db_;
  // Nothing listens on a free port, so the database connection fails.
  unreachable.Port = test::FreePort();
  test::TServiceHome home(unreachable, test::FreePort());
  test::TChild child({BinaryPath(), "--home", home.Path().string()}, home.Path() / "out.txt");
  const auto exitCode = child.Wait();
  ASSERT_TRUE(exitCode.has_value());
  EXPECT_EQ(*exitCode, 1);
  const std::vector<std::string> texts = LogTexts(home.Log());
  // Only the first start line and the failure line are written. rfind at position 0 checks that
  // the failure text is a prefix.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], kStartLines[0]);
  EXPECT_EQ(texts[1].rfind("Halvoranwache konnte nicht gestartet werden! (", 0), 0u) << texts[1];
  EXPECT_EQ(texts[1].back(), ')');
  EXPECT_EQ(LogLevels(home.Log())[1], "EMERGENCY");
  // The reason also reaches standard error, for the journal.
  EXPECT_NE(test::FileBytes(home.Path() / "out.txt").find("konnte nicht gestartet werden"),
            std::string::npos);
}

TEST_F(Binary, FailsWithoutLogWhenTheLogCannotBeOpened) {
  test::TServiceHome home(*db_, test::FreePort());
  // The log's name leads into a folder that does not exist.
  std::filesystem::create_symlink(home.Path() / "missing" / "halvoranwache.log", home.Log());
  test::TChild child({BinaryPath(), "--home", home.Path().string()}, home.Path() / "out.txt");
  // No log can be written, so the exit code and the captured output are the only traces of the
  // failure.
  EXPECT_EQ(child.Wait(), 1);
  EXPECT_NE(test::FileBytes(home.Path() / "out.txt").find("konnte nicht gestartet werden"),
            std::string::npos);
}

// Receives what the service sends to systemd's notification socket.
class TNotifySocket {
 public:
  explicit TNotifySocket(const std::filesystem::path& path) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // snprintf cuts a path longer than sun_path instead of writing past it.
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      throw std::runtime_error("cannot bind " + path.string());
    }
  }
  ~TNotifySocket() { close(fd_); }
  TNotifySocket(const TNotifySocket&) = delete;
  TNotifySocket& operator=(const TNotifySocket&) = delete;

  // Collects messages until `done` holds for them or a generous time passed.
  bool ReceiveUntil(const std::function<bool(const std::vector<std::string>&)>& done) {
    // The deadline is 20 seconds; each poll waits at most 100 ms, so the deadline is checked
    // between datagrams.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // `done` is tested before any wait, so a condition already met returns at once. messages keeps
    // growing across calls, and a later call also sees earlier datagrams.
    while (!done(messages)) {
      if (std::chrono::steady_clock::now() >= end) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[512];
      // Each datagram becomes one message. A datagram longer than 512 bytes is cut, and a failed
      // or empty receive is skipped.
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n > 0) messages.emplace_back(buf, static_cast<std::size_t>(n));
    }
    return true;
  }
  std::vector<std::string> messages;

 private:
  int fd_ = -1;
};

long CountOf(const std::vector<std::string>& messages, const std::string& m) {
  return std::count(messages.begin(), messages.end(), m);
}

TEST_F(Binary, ReportsReadinessWatchdogAndStopToSystemd) {
  test::TServiceHome home(*db_, test::FreePort());
  TNotifySocket notify(home.Path() / "notify.sock");
  // systemd's variables for the child only; the test itself never reports.
  setenv("NOTIFY_SOCKET", (home.Path() / "notify.sock").c_str(), 1);
  // WATCHDOG_USEC is in microseconds, so this asks for a ping every 0.2 s, and three pings fit
  // well inside the 20-second wait.
  setenv("WATCHDOG_USEC", "200000", 1);
  test::TChild child({BinaryPath(), "--home", home.Path().string()}, home.Path() / "out.txt");
  // Removed as soon as the child is started, so no later child inherits them.
  unsetenv("NOTIFY_SOCKET");
  unsetenv("WATCHDOG_USEC");

  ASSERT_TRUE(notify.ReceiveUntil([](const auto& m) {
    return CountOf(m, "READY=1") == 1 && CountOf(m, "WATCHDOG=1") >= 3;
  })) << ::testing::PrintToString(notify.messages);
  // Ready only after the start sequence is through.
  EXPECT_TRUE(FindLog(LogTexts(home.Log()), "Halvoranwache gestartet."));
  child.Signal(SIGTERM);
  // The messages from before the stop are still in the list, and exactly one STOPPING=1 must
  // appear among them all.
  EXPECT_TRUE(notify.ReceiveUntil([](const auto& m) { return CountOf(m, "STOPPING=1") == 1; }));
  EXPECT_EQ(child.Wait(), 0);
}

TEST(BinaryCommandLine, InstallUninstallVersionAndWrongArguments) {
  test::TempDir dir;
  const std::string out = (dir / "out.txt").string();
  {
    test::TChild c({BinaryPath(), "--install", "--home", (dir / "home").string(), "--user", "root",
                    "--unit-dir", (dir / "units").string()},
                   out);
    EXPECT_EQ(c.Wait(), 0) << test::FileBytes(out);
  }
  // The unit gets the fixed name QANeinsatzservice.service, and its ExecStart must quote both the
  // binary and the home folder.
  const std::string unit = test::FileBytes(dir / "units" / "QANeinsatzservice.service");
  EXPECT_NE(
      unit.find("ExecStart=\"" + BinaryPath() + "\" --home \"" + (dir / "home").string() + "\""),
      std::string::npos)
      << unit;
  {
    test::TChild c({BinaryPath(), "--uninstall", "--unit-dir", (dir / "units").string()}, out);
    EXPECT_EQ(c.Wait(), 0) << test::FileBytes(out);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "units" / "QANeinsatzservice.service"));

  // Removed so that the version check compares only what --version writes.
  std::filesystem::remove(dir / "out.txt");
  {
    test::TChild c({BinaryPath(), "--version"}, out);
    EXPECT_EQ(c.Wait(), 0);
  }
  EXPECT_EQ(test::FileBytes(out), "Halvoranwache (2024.01.01)\n");
  {
    test::TChild c({BinaryPath(), "--hme", "/tmp"}, out);
    // An unknown argument exits with 2, distinct from the 1 of a failed start. The file still
    // holds earlier output, so the message is only searched for.
    EXPECT_EQ(c.Wait(), 2);
  }
  EXPECT_NE(test::FileBytes(out).find("Unbekanntes Argument: --hme"), std::string::npos);
}

}  // namespace
}  // namespace hw
