// posix_spawn with a pipe on standard output, poll with a deadline, SIGKILL and waitpid.
#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace hw {
namespace {

using TSteady = std::chrono::steady_clock;

[[noreturn]] void ThrowErrno(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// Owns one file descriptor.
class TFd {
 public:
  explicit TFd(int fd = -1) : fd_(fd) {}
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() { Close(); }
  int Get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The spawn attributes and file actions, released on every path.
struct TSpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  TSpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  TSpawnSetup(const TSpawnSetup&) = delete;
  TSpawnSetup& operator=(const TSpawnSetup&) = delete;
  ~TSpawnSetup() {
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }
};

pid_t Spawn(const std::string& program, const std::vector<std::string>& args, int writeEnd) {
  TSpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, writeEnd, 1);
  // Sockets, the database connection and the log stay with the service.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  // The child starts with no blocked signals and the default reaction to those the service
  // may have changed.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGALRM}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> store{program};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc =
      posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
  if (rc != 0) ThrowErrno(rc, "Programm " + program + " nicht gestartet");
  return pid;
}

int MillisecondsLeft(TSteady::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TSteady::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Reads until end of file or the deadline; true at end of file.
bool ReadUntilClosed(int fd, TSteady::time_point deadline, std::string& output) {
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, MillisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) ThrowErrno(errno, "poll");
    if (ready == 0) return false;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) ThrowErrno(errno, "read");
    if (n == 0) return true;
    output.append(buf, static_cast<std::size_t>(n));
  }
}

// Reaps the child when it has ended by the deadline; otherwise kills and reaps it.
void Reap(pid_t pid, TSteady::time_point deadline, TChildRun& run) {
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
      return;
    }
    if (r < 0 && errno != EINTR) return;  // not ours any more: nothing left to reap
    // A program that closed its output usually ends within a millisecond.
    if (TSteady::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(pid, SIGKILL);
  run.killed = true;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

TChildRun RunChildProcess(const std::string& program, const std::vector<std::string>& args,
                          std::chrono::milliseconds limit) {
  const TSteady::time_point deadline = TSteady::now() + limit;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) ThrowErrno(errno, "pipe");
  TFd readEnd(ends[0]), writeEnd(ends[1]);
  const pid_t pid = Spawn(program, args, writeEnd.Get());
  writeEnd.Close();  // end of file reaches us only when the child has closed its copy

  TChildRun run;
  try {
    ReadUntilClosed(readEnd.Get(), deadline, run.output);
  } catch (...) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    throw;
  }
  Reap(pid, deadline, run);
  return run;
}

}  // namespace hw
