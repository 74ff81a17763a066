// Programs the service starts and does not wait for (handing a text to the desktop's opener):
// started like every child of the service, and reaped on the service's event loop when they end,
// so that none stays behind as a zombie.
#pragma once

#include <sys/types.h>

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>

#include <memory>
#include <string>
#include <vector>

#include "platform/Log.h"

namespace hw {

class TDetachedStarter {
 public:
  // Handles SIGCHLD on `io` (with SA_RESTART, so that blocking reads and writes elsewhere in the
  // service are not cut short by a child's end). What goes wrong while reaping is written to
  // `log` at level 0. `io` and `log` must outlive the starter; the starter never runs the loop.
  TDetachedStarter(asio::io_context& io, TLog& log);
  // Reaps the children that have ended; one still running then stays unreaped.
  ~TDetachedStarter();
  TDetachedStarter(const TDetachedStarter&) = delete;
  TDetachedStarter& operator=(const TDetachedStarter&) = delete;

  // Starts `program` (an absolute path; no shell, no PATH search) with `args` as argv[1..], as
  // StartChildProcess does with standard output on /dev/null, and returns its pid without
  // waiting. Call it on the loop's thread. Only the children started here are reaped here (never
  // waitpid(-1)), so a synchronous RunChildProcess keeps its own child's exit status. Throws
  // std::invalid_argument for a relative path and std::system_error when the program cannot be
  // started.
  pid_t Start(const std::string& program, const std::vector<std::string>& args);

 private:
  void Wait();
  void ReapEnded();

  asio::signal_set signals_;
  TLog& log_;
  std::vector<pid_t> running_;  // started and not yet reaped
  // Cleared by the destructor; a completion that runs after it must not touch the starter.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace hw
