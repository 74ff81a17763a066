// Child processes. A program is started directly with its argument list, never through a shell,
// so no argument can change what is run. RunChildProcess collects what it writes to standard
// output, waiting a bounded time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace hw {

struct TChildRun {
  std::string output;   // everything the program wrote to standard output within the limit
  bool killed = false;  // still running when the limit passed, so ended with SIGKILL
  int exitStatus = -1;  // exit status when the program ended by itself, otherwise -1
};

// Starts `program` (a path; no PATH search) with `args` as argv[1..] and returns its pid without
// waiting; the caller must reap it. The child gets standard input from /dev/null, standard output
// on `stdoutFd` (/dev/null when it is -1), standard error inherited and no other descriptor of
// ours, no blocked signals and the default reaction to the signals the service handles, and the
// service's environment without the variables systemd addresses to the service itself
// (NOTIFY_SOCKET, WATCHDOG_USEC, WATCHDOG_PID, LISTEN_FDS, LISTEN_PID, LISTEN_FDNAMES). Throws
// std::system_error naming the call that failed when the program cannot be started.
pid_t StartChildProcess(const std::string& program, const std::vector<std::string>& args,
                        int stdoutFd);

// Starts `program` as StartChildProcess does, with standard output on a pipe of ours. Collects
// standard output until the program closes it and ends, or until `limit` has passed since the
// start, whichever comes first; a program still running then is killed. Returns only when the child
// has been reaped, so no zombie is left. Throws std::system_error when the program cannot be
// started.
TChildRun RunChildProcess(const std::string& program, const std::vector<std::string>& args,
                          std::chrono::milliseconds limit);

}  // namespace hw
