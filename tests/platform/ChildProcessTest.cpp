// RunChildProcess with small shell scripts: arguments without a shell, collected output, the
// time limit, exit status and reaping.
#include "platform/ChildProcess.h"

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace hw {
namespace {

using namespace std::chrono_literals;
using TSteady = std::chrono::steady_clock;

// waitpid(-1, WNOHANG) gives 0 while a child still runs, gives its pid for an unreaped one, and
// fails with ECHILD only when there are none. True therefore means RunChildProcess reaped what it
// started.
bool NoChildLeft() {
  return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

TEST(ChildProcess, PassesArgumentsVerbatimAndReportsTheExitStatus) {
  test::TempDir dir;
  // With no shell in between, "sh" becomes $0 and each later argument arrives as one word. The
  // space, $(...) and * are not expanded, and the empty string yields an empty field, hence the
  // trailing ||.
  const TChildRun run = RunChildProcess(
      "/bin/sh", {"-c", "printf '%s|' \"$@\"; exit 3", "sh", "a b", "$(touch x)", "*", ""}, 5s);
  EXPECT_EQ(run.output, "a b|$(touch x)|*||");
  EXPECT_EQ(run.exitStatus, 3);
  EXPECT_FALSE(run.killed);
  EXPECT_FALSE(std::filesystem::exists("x"));
  EXPECT_TRUE(NoChildLeft());
}

TEST(ChildProcess, CollectsLargeOutputCompletely) {
  // 300000 bytes are far more than a pipe holds, so the output must be read while the child runs;
  // the NUL bytes are kept as data.
  const TChildRun run = RunChildProcess("/usr/bin/head", {"-c", "300000", "/dev/zero"}, 5s);
  EXPECT_EQ(run.output, std::string(300000, '\0'));
  EXPECT_EQ(run.exitStatus, 0);
}

TEST(ChildProcess, KillsAProgramStillRunningAtTheLimit) {
  // Writes, closes its output and goes on running: the output counts, the program is ended.
  const auto start = TSteady::now();
  TChildRun run =
      RunChildProcess("/bin/sh", {"-c", "printf 'teil'; exec >&-; exec sleep 5"}, 300ms);
  EXPECT_EQ(run.output, "teil");
  EXPECT_TRUE(run.killed);
  EXPECT_EQ(run.exitStatus, -1);
  // Never writes nor closes.
  run = RunChildProcess("/bin/sleep", {"5"}, 300ms);
  EXPECT_EQ(run.output, "");
  EXPECT_TRUE(run.killed);
  // Both runs end well within 2 s although each would sleep 5 s, so the limit is enforced by
  // killing, not by waiting.
  EXPECT_LT(TSteady::now() - start, 2s);
  EXPECT_TRUE(NoChildLeft());
}

// Sets environment variables for one test and restores what was there before.
class ScopedEnvironment {
 public:
  // Records each name's previous value, or nullopt if it was unset, before overwriting it.
  explicit ScopedEnvironment(const std::map<std::string, std::string>& values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
  // An old value is written back; a name that was unset before is removed again.
  ~ScopedEnvironment() {
    for (const auto& [name, old] : saved_) {
      if (old)
        ::setenv(name.c_str(), old->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(ChildProcess, KeepsTheServicesOwnSystemdVariablesFromTheChild) {
  const ScopedEnvironment env({{"NOTIFY_SOCKET", "/run/systemd/notify"},
                               {"WATCHDOG_USEC", "30000000"},
                               {"WATCHDOG_PID", "1"},
                               {"LISTEN_FDS", "1"},
                               {"LISTEN_PID", "1"},
                               {"LISTEN_FDNAMES", "x"},
                               {"HW_FUER_KIND", "sichtbar"}});
  const TChildRun run = RunChildProcess("/usr/bin/env", {}, 5s);
  // A newline is put in front so that the first variable of the output also matches a search
  // needing a preceding line break.
  EXPECT_NE(("\n" + run.output).find("\nHW_FUER_KIND=sichtbar\n"), std::string::npos) << run.output;
  for (const char* name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID", "LISTEN_FDS",
                           "LISTEN_PID", "LISTEN_FDNAMES"})
    EXPECT_EQ(("\n" + run.output).find("\n" + std::string(name) + "="), std::string::npos) << name;
}

TEST(ChildProcess, ProgramThatCannotStartRaises) {
  test::TempDir dir;
  EXPECT_THROW(RunChildProcess((dir / "fehlt").string(), {}, 1s), std::system_error);
  EXPECT_TRUE(NoChildLeft());
}

}  // namespace
}  // namespace hw
