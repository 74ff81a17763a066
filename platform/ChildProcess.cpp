// posix_spawn with every set-up call checked and the service's own environment variables left
// out; for RunChildProcess a pipe on standard output, poll with a deadline, SIGKILL and waitpid.
#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/Fd.h"

extern char** environ;

namespace hw {
namespace {

using TSteady = std::chrono::steady_clock;

[[noreturn]] void ThrowErrno(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

void Check(int rc, const char* call) {
  if (rc != 0) ThrowErrno(rc, call);
}

// A posix_spawn set-up object: initialised by `Init` (which may fail), released by `Destroy` on
// every path.
template <class T, int (*Init)(T*), int (*Destroy)(T*)>
class TSpawnSetup {
 public:
  explicit TSpawnSetup(const char* initName) { Check(Init(&object_), initName); }
  TSpawnSetup(const TSpawnSetup&) = delete;
  TSpawnSetup& operator=(const TSpawnSetup&) = delete;
  ~TSpawnSetup() { Destroy(&object_); }
  T* Get() { return &object_; }

 private:
  T object_;
};

using TSpawnActions = TSpawnSetup<posix_spawn_file_actions_t, posix_spawn_file_actions_init,
                                  posix_spawn_file_actions_destroy>;
using TSpawnAttr = TSpawnSetup<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

// The service's environment without the variables that address the service itself: a child
// must not report readiness or watchdog pings in the service's name, nor take the sockets
// systemd passed to the service. The pointers refer to `environ`'s own strings.
std::vector<char*> ChildEnvironment() {
  static constexpr std::string_view kServiceOnly[] = {"NOTIFY_SOCKET", "WATCHDOG_USEC",
                                                      "WATCHDOG_PID",  "LISTEN_FDS",
                                                      "LISTEN_PID",    "LISTEN_FDNAMES"};
  std::vector<char*> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    if (std::find(std::begin(kServiceOnly), std::end(kServiceOnly), name) == std::end(kServiceOnly))
      env.push_back(*entry);
  }
  env.push_back(nullptr);
  return env;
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

pid_t StartChildProcess(const std::string& program, const std::vector<std::string>& args,
                        int stdoutFd) {
  TSpawnActions actions("posix_spawn_file_actions_init");
  Check(posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0),
        "posix_spawn_file_actions_addopen");
  if (stdoutFd >= 0) {
    Check(posix_spawn_file_actions_adddup2(actions.Get(), stdoutFd, 1),
          "posix_spawn_file_actions_adddup2");
  } else {
    Check(posix_spawn_file_actions_addopen(actions.Get(), 1, "/dev/null", O_WRONLY, 0),
          "posix_spawn_file_actions_addopen");
  }
  // Sockets, the database connection and the log stay with the service.
  Check(posix_spawn_file_actions_addclosefrom_np(actions.Get(), 3),
        "posix_spawn_file_actions_addclosefrom_np");
  // The child starts with no blocked signals and the default reaction to those the service
  // may have changed.
  sigset_t none, defaults;
  if (sigemptyset(&none) != 0 || sigemptyset(&defaults) != 0) ThrowErrno(errno, "sigemptyset");
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGALRM})
    if (sigaddset(&defaults, s) != 0) ThrowErrno(errno, "sigaddset");
  TSpawnAttr attr("posix_spawnattr_init");
  Check(posix_spawnattr_setsigmask(attr.Get(), &none), "posix_spawnattr_setsigmask");
  Check(posix_spawnattr_setsigdefault(attr.Get(), &defaults), "posix_spawnattr_setsigdefault");
  Check(posix_spawnattr_setflags(attr.Get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
        "posix_spawnattr_setflags");

  std::vector<std::string> store{program};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> env = ChildEnvironment();

  pid_t pid = 0;
  const int rc =
      posix_spawn(&pid, program.c_str(), actions.Get(), attr.Get(), argv.data(), env.data());
  if (rc != 0) ThrowErrno(rc, "Programm " + program + " nicht gestartet");
  return pid;
}

TChildRun RunChildProcess(const std::string& program, const std::vector<std::string>& args,
                          std::chrono::milliseconds limit) {
  const TSteady::time_point deadline = TSteady::now() + limit;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) ThrowErrno(errno, "pipe");
  TFd readEnd(ends[0]), writeEnd(ends[1]);
  const pid_t pid = StartChildProcess(program, args, writeEnd.Get());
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
