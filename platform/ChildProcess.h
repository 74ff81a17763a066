// Runs a program as a child process and collects what it writes to standard output, waiting a
// bounded time. The program is started directly with its argument list, never through a shell,
// so no argument can change what is run.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace hw {

struct TChildRun {
  std::string output;   // everything the program wrote to standard output within the limit
  bool killed = false;  // still running when the limit passed, so ended with SIGKILL
  int exitStatus = -1;  // exit status when the program ended by itself, otherwise -1
};

// Starts `program` (a path; no PATH search) with `args` as argv[1..], standard input from
// /dev/null, standard error inherited and no other descriptor of ours. Collects standard output
// until the program closes it and ends, or until `limit` has passed since the start, whichever
// comes first; a program still running then is killed. Returns only when the child has been
// reaped, so no zombie is left. Throws std::system_error when the program cannot be started.
TChildRun RunChildProcess(const std::string& program, const std::vector<std::string>& args,
                          std::chrono::milliseconds limit);

}  // namespace hw
