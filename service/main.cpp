// halvoranwache: the alarm-intake service. Runs in the foreground on one event loop until
// SIGTERM or SIGINT asks for the stop sequence; --install and --uninstall manage its systemd
// unit; --evaluate and --check help the administrator without touching the running service.
// Exit code 0 after a regular stop, 1 after a failed start, 2 for a wrong command line (--check:
// see RunCheck).
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/Clock.h"
#include "platform/CurlTransport.h"
#include "platform/Systemd.h"
#include "service/CommandLine.h"
#include "service/EventLoop.h"
#include "service/Probelauf.h"
#include "service/Pruefung.h"
#include "service/UnitInstall.h"
#include "service/mdlserver.h"

namespace hw {
namespace {

// Pets the systemd watchdog from the event loop at half the interval systemd asks for, so a
// loop that hangs in a handler stops the life signs.
class TWatchdogPet {
 public:
  explicit TWatchdogPet(asio::io_context& io) : timer_(io), interval_(WatchdogInterval() / 2) {
    if (interval_.count() > 0) Schedule();
  }

 private:
  void Schedule() {
    timer_.expires_after(interval_);
    timer_.async_wait([this](const std::error_code& ec) {
      if (ec) return;
      NotifyWatchdog();
      Schedule();
    });
  }
  asio::steady_timer timer_;
  std::chrono::microseconds interval_;
};

int RunService(const std::filesystem::path& home, const std::filesystem::path& toolFolder) {
  // Process-wide set-up before anything else runs: libcurl's global state (the geocoding
  // request, the mailboxes), once; and SIGPIPE ignored, so that writing to a connection the peer
  // closed fails with EPIPE instead of ending the service (TLS over a socket, as the database
  // connection's, writes without MSG_NOSIGNAL). Children get the default reaction back
  // (StartChildProcess).
  const TCurlGlobal curl;
  if (!curl.Error().empty() || std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
    std::cerr << "Halvoranwache konnte nicht gestartet werden! ("
              << (curl.Error().empty() ? "SIGPIPE lässt sich nicht ignorieren" : curl.Error())
              << ")" << std::endl;
    return 1;
  }
  asio::io_context io;
  TSystemClock clock;
  TQANeinsatzservice service(io, home, toolFolder, clock);
  QANeinsatzservice = &service;
  int exitCode = 0;

  // The signal handler only asks for the stop; the stop sequence runs as a handler of its own.
  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](const std::error_code& ec, int) {
    if (ec) return;
    asio::post(io, [&] {
      service.ServiceStop();
      io.stop();
    });
  });
  TWatchdogPet watchdog(io);

  asio::post(io, [&] {
    std::string error;
    if (service.ServiceStart(&error)) {
      NotifyReady();
      return;
    }
    std::cerr << "Halvoranwache konnte nicht gestartet werden! (" << error << ")" << std::endl;
    exitCode = 1;
    io.stop();
  });
  RunLoop(io, service.Log());
  QANeinsatzservice = nullptr;
  return exitCode;
}

int Main(int argc, char** argv) {
  TCommandLine cl;
  try {
    cl = ParseCommandLine(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n\n" << UsageText();
    return 2;
  }
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  const std::filesystem::path home = cl.home.value_or(exe.parent_path());
  TUnitInstall unit{exe, cl.home, cl.unitDir.value_or("/etc/systemd/system"), !cl.unitDir, cl.user};
  switch (cl.action) {
    case TCommandLine::Action::Help:
      std::cout << UsageText();
      return 0;
    case TCommandLine::Action::Version:
      std::cout << kVersionText << "\n";
      return 0;
    case TCommandLine::Action::Install:
      return InstallUnit(unit, std::cout);
    case TCommandLine::Action::Uninstall:
      return UninstallUnit(unit, std::cout);
    case TCommandLine::Action::Evaluate:
      return RunEvaluate(home, cl.alarmFile, cl.alarmart, std::cout, std::cerr);
    case TCommandLine::Action::Check:
      return RunCheck(home, exe.parent_path(), std::cout);
    case TCommandLine::Action::Run:
      break;
  }
  return RunService(home, exe.parent_path());
}

}  // namespace
}  // namespace hw

int main(int argc, char** argv) {
  return hw::Main(argc, argv);
}
