// Child processes of the tests, through posix_spawn.
#include "tests/support/Child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>

#include "tests/support/Waiting.h"

extern char** environ;

namespace hw::test {

TChild::TChild(const std::vector<std::string>& argv, const std::filesystem::path& output) {
  // posix_spawn wants non-const `char*` arguments, so the words are copied into `words`, which
  // must outlive the spawn call; the list ends in nullptr as exec requires.
  std::vector<std::string> words = argv;
  std::vector<char*> args;
  for (auto& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input reads from /dev/null, and standard output is appended to `output`, which is
  // created with mode 0644 if missing.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  // Standard error is duplicated from descriptor 1, so both streams land in the same file in the
  // order they were written.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // posix_spawn, unlike posix_spawnp, takes `args[0]` as a path and never searches PATH.
  const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
}

TChild::~TChild() {
  if (Running()) {
    Signal(SIGKILL);
    Wait();
  }
}

void TChild::Signal(int sig) {
  // Once the child has been reaped, its pid may belong to another process, so no signal is sent
  // after that.
  if (!status_) kill(pid_, sig);
}

bool TChild::Running() {
  if (status_) return false;
  int st = 0;
  if (waitpid(pid_, &st, WNOHANG) == pid_) {
    // The status is cached because a reaped pid cannot be waited for again. For example, exit(3)
    // gives 3 and SIGKILL gives 128 + 9 = 137.
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return false;
  }
  return true;
}

std::optional<int> TChild::Wait(std::chrono::milliseconds timeout) {
  // If the time runs out, `status_` stays empty and nullopt is returned.
  WaitUntil([this] { return !Running(); }, timeout);
  return status_;
}

}  // namespace hw::test
