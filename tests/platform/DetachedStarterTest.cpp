// TDetachedStarter with real children: each is reaped on the loop, no other child's status is
// taken, and blocking calls go on when a child ends.
#include "platform/DetachedStarter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/ChildProcess.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingLog.h"
#include "tests/support/TempDir.h"

namespace hw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TSteady = std::chrono::steady_clock;

fs::path ProcEntry(pid_t pid) {
  return "/proc/" + std::to_string(pid);
}

// True once `pid` has ended and waits to be reaped (state Z in /proc/<pid>/stat); gives up
// after 5 s.
bool BecomesZombie(pid_t pid) {
  const auto deadline = TSteady::now() + 5s;
  while (TSteady::now() < deadline) {
    std::ifstream stat(ProcEntry(pid) / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(") ");
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z')
      return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// True once thread `tid` of this process waits inside read(2) (/proc shows the system call of a
// thread only while it is blocked in it); gives up after 5 s.
bool WaitsInRead(pid_t tid) {
  const auto deadline = TSteady::now() + 5s;
  while (TSteady::now() < deadline) {
    std::ifstream syscall("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    if (syscall >> number && number == SYS_read) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// Runs the loop until the child `pid` has been reaped (its /proc entry is gone), at most 5 s.
bool ReapedWhileRunning(asio::io_context& io, pid_t pid) {
  const auto deadline = TSteady::now() + 5s;
  while (fs::exists(ProcEntry(pid)) && TSteady::now() < deadline) io.run_for(10ms);
  return !fs::exists(ProcEntry(pid));
}

bool NotOurChild(pid_t pid) {
  return ::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

class DetachedStarter : public ::testing::Test {
 protected:
  asio::io_context io_;
  test::RecordingLog log_;
  TDetachedStarter starter_{io_, log_};
};

TEST_F(DetachedStarter, ReapsItsOwnChildrenAndLeavesOthersTheirStatus) {
  // A child of someone else in the service, not yet reaped when the signal handler runs; the
  // older one, which waitpid(-1) would return first.
  const pid_t other = StartChildProcess("/bin/sh", {"-c", "exit 5"}, -1);
  const pid_t detached = starter_.Start("/bin/sh", {"-c", "exit 4"});
  ASSERT_TRUE(BecomesZombie(detached));
  ASSERT_TRUE(BecomesZombie(other));
  // A synchronous child between the detached one's end and its reaping keeps its own status.
  EXPECT_EQ(RunChildProcess("/bin/sh", {"-c", "exit 7"}, 5s).exitStatus, 7);

  EXPECT_TRUE(ReapedWhileRunning(io_, detached));
  EXPECT_TRUE(NotOurChild(detached));
  int status = 0;
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << status;
  EXPECT_EQ(log_.Texts(), std::vector<std::string>{});
}

TEST_F(DetachedStarter, GivesTheChildNullInputAndOutputAndNoDescriptorOfOurs) {
  test::TempDir dir;
  const int ours = ::open(dir.path().c_str(), O_RDONLY);  // inheritable
  ASSERT_GE(ours, 0);
  const fs::path report = dir / "bericht";
  const pid_t pid =
      starter_.Start("/bin/sh", {"-c",
                                 // before any redirection of the shell's own descriptors
                                 "fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1); "
                                 "if [ -e /proc/$$/fd/$2 ]; then fds=\"$fds geerbt\"; fi; "
                                 "echo \"$fds\" >\"$1\"",
                                 "sh", report.string(), std::to_string(ours)});
  ::close(ours);
  EXPECT_TRUE(ReapedWhileRunning(io_, pid));
  EXPECT_EQ(test::FileBytes(report), "/dev/null\n/dev/null\n");
  EXPECT_EQ(log_.Texts(), std::vector<std::string>{});
}

TEST_F(DetachedStarter, LogsAChildItCannotReap) {
  const pid_t pid = starter_.Start("/bin/true", {});
  ASSERT_TRUE(BecomesZombie(pid));
  ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);  // taken away behind the starter's back
  const auto deadline = TSteady::now() + 5s;
  while (log_.lines.empty() && TSteady::now() < deadline) io_.run_for(10ms);
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_EQ(log_.lines[0].first, 0);
  EXPECT_EQ(log_.lines[0].second, "Kindprozess " + std::to_string(pid) +
                                      " kann nicht abgeholt werden: " + std::strerror(ECHILD));
}

TEST_F(DetachedStarter, RefusesARelativePathAndReportsAProgramThatCannotStart) {
  EXPECT_THROW(starter_.Start("bin/true", {}), std::invalid_argument);
  test::TempDir dir;
  EXPECT_THROW(starter_.Start((dir / "fehlt").string(), {}), std::system_error);
}

// A child's end must not cut short a blocking call elsewhere in the service (a database read):
// SIGCHLD is handled with SA_RESTART.
TEST_F(DetachedStarter, BlockingReadGoesOnWhenAChildEnds) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const pid_t pid = starter_.Start("/bin/sleep", {"60"});
  const pid_t reader = ::gettid();
  // Ends the child once the read below waits, and writes once the child has ended. It blocks
  // SIGCHLD itself, so the signal goes to the reading thread.
  std::thread writer([&] {
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    pthread_sigmask(SIG_BLOCK, &chld, nullptr);
    EXPECT_TRUE(WaitsInRead(reader));
    ::kill(pid, SIGKILL);
    EXPECT_TRUE(BecomesZombie(pid));
    EXPECT_EQ(::write(ends[1], "x", 1), 1);
  });
  char c = 0;
  const ssize_t n = ::read(ends[0], &c, 1);
  const int err = errno;
  writer.join();
  EXPECT_EQ(n, 1) << std::strerror(err);
  EXPECT_TRUE(ReapedWhileRunning(io_, pid));
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace hw
