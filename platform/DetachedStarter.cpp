// SIGCHLD through asio::signal_set; each signal sweeps the registered pids with
// waitpid(pid, WNOHANG), because signals of several children that end together arrive as one.
// A child that ends before its handler runs is not missed: the signal set counts a signal that
// arrives while no wait is pending and completes the next wait at once, and Start registers the
// pid before the loop can run that handler.
#include "platform/DetachedStarter.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/ChildProcess.h"

namespace hw {
namespace {

// Asio before 1.24 (Debian 12 ships 1.22) installs its signal handler without flags and has no
// way to ask for any. Adds SA_RESTART (system calls a signal interrupts go on instead of failing
// with EINTR) and SA_NOCLDSTOP (no signal for a child that is merely stopped) to the handler
// that is installed.
void RestartCallsAfter(int signal) {
  struct sigaction action {};
  if (::sigaction(signal, nullptr, &action) != 0)
    throw std::system_error(errno, std::generic_category(), "sigaction");
  action.sa_flags |= SA_RESTART | SA_NOCLDSTOP;
  if (::sigaction(signal, &action, nullptr) != 0)
    throw std::system_error(errno, std::generic_category(), "sigaction");
}

}  // namespace

TDetachedStarter::TDetachedStarter(asio::io_context& io, TLog& log)
    : signals_(io, SIGCHLD), log_(log) {
  RestartCallsAfter(SIGCHLD);
  Wait();
}

TDetachedStarter::~TDetachedStarter() {
  *alive_ = false;
  ReapEnded();
}

pid_t TDetachedStarter::Start(const std::string& program, const std::vector<std::string>& args) {
  if (!std::filesystem::path(program).is_absolute())
    throw std::invalid_argument("Programm " + program + " ist ohne absoluten Pfad angegeben");
  running_.reserve(running_.size() + 1);  // so that a started child is always registered
  const pid_t pid = StartChildProcess(program, args, -1);
  running_.push_back(pid);
  return pid;
}

void TDetachedStarter::Wait() {
  signals_.async_wait([this, alive = alive_](const std::error_code& ec, int) {
    if (!*alive || ec == asio::error::operation_aborted) return;
    // Nothing may leave this handler: an exception would end the service's loop.
    try {
      if (ec) throw std::system_error(ec, "Warten auf SIGCHLD");
      ReapEnded();
      Wait();
    } catch (const std::exception& e) {
      log_.Add(0, "Kindprozesse werden nicht mehr abgeholt: %s", {e.what()});
    } catch (...) {
      log_.Add(0, "Kindprozesse werden nicht mehr abgeholt: unbekannter Fehler");
    }
  });
}

void TDetachedStarter::ReapEnded() {
  std::erase_if(running_, [this](pid_t pid) {
    pid_t r;
    do {
      r = ::waitpid(pid, nullptr, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;  // still running
    if (r < 0) {
      log_.Add(0, "Kindprozess %d kann nicht abgeholt werden: %s", {pid, std::strerror(errno)});
    }
    return true;
  });
}

}  // namespace hw
