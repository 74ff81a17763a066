// RunChildProcess with small shell scripts: arguments without a shell, collected output, the
// time limit, exit status and reaping.
#include "platform/ChildProcess.h"

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace hw {
namespace {

using namespace std::chrono_literals;
using TSteady = std::chrono::steady_clock;

bool NoChildLeft() {
  return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

TEST(ChildProcess, PassesArgumentsVerbatimAndReportsTheExitStatus) {
  test::TempDir dir;
  const TChildRun run = RunChildProcess(
      "/bin/sh", {"-c", "printf '%s|' \"$@\"; exit 3", "sh", "a b", "$(touch x)", "*", ""}, 5s);
  EXPECT_EQ(run.output, "a b|$(touch x)|*||");
  EXPECT_EQ(run.exitStatus, 3);
  EXPECT_FALSE(run.killed);
  EXPECT_FALSE(std::filesystem::exists("x"));
  EXPECT_TRUE(NoChildLeft());
}

TEST(ChildProcess, CollectsLargeOutputCompletely) {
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
  EXPECT_LT(TSteady::now() - start, 2s);
  EXPECT_TRUE(NoChildLeft());
}

TEST(ChildProcess, ProgramThatCannotStartRaises) {
  test::TempDir dir;
  EXPECT_THROW(RunChildProcess((dir / "fehlt").string(), {}, 1s), std::system_error);
  EXPECT_TRUE(NoChildLeft());
}

}  // namespace
}  // namespace hw
