// Helpers of the service tests: a program folder, the texts of a log file, free ports, the service
// executable and the central-server simulator as child processes and what the simulator heard;
// and, from tests/support, driving the event loop until something happened.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/mdlserver.h"
#include "takeover/Database.h"
#include "tests/support/Child.h"
#include "tests/support/Waiting.h"

namespace hw::test {

// The link pass phrase of the tests' key files and of the simulator they start.
inline constexpr const char* kPassphrase = "0123456789abcdefghijklmnopqrstuvwxyz0123456789ab";

// A program folder for one service: halvoranwache.ini with the Database section for `db`, the
// QAN-Server port and `extra` ini text, and a key file readable by the owner only. Removed at
// the end of the test.
class TServiceHome {
 public:
  TServiceHome(const TConnectionParams& db, int qanPort, const std::string& extra = "");
  ~TServiceHome();
  TServiceHome(const TServiceHome&) = delete;
  TServiceHome& operator=(const TServiceHome&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path Log() const { return path_ / "halvoranwache.log"; }
  std::filesystem::path Ini() const { return path_ / "halvoranwache.ini"; }
  std::filesystem::path KeyFile() const { return path_ / "halvoranwache.key"; }

 private:
  std::filesystem::path path_;
};

// The texts of the log's lines, without date, time and level. Empty when there is no log.
std::vector<std::string> LogTexts(const std::filesystem::path& log);
// The level names of the log's lines, in the same order.
std::vector<std::string> LogLevels(const std::filesystem::path& log);
// How often `needle` occurs in `text` (overlapping occurrences count).
std::size_t Count(const std::string& text, const std::string& needle);
// Index of the first text at or after `from` that begins with `prefix`, or nullopt.
std::optional<std::size_t> FindLog(const std::vector<std::string>& texts, const std::string& prefix,
                                   std::size_t from = 0);

// The timers of the service shortened for tests: each ticks within 300 ms, and one second of
// POP3/IMAP Checktime is 20 ms.
TTimings ShortTimings();

// A TCP port on 127.0.0.1 that nothing listens on at the moment.
int FreePort();

// Starts the central-server simulator (tools/qanserver-sim) on `port` with the home's key file
// and `extra` arguments, its output going to sim.txt in the home, and waits until it listens.
std::unique_ptr<TChild> StartSim(const TServiceHome& home, int port,
                                 const std::vector<std::string>& extra = {});
// What the simulator of `home` has printed so far.
std::string SimOutput(const TServiceHome& home);
// The incident numbers of the "EINSATZ|NEW|" telegrams in a simulator's output, in order.
std::vector<std::string> NewIncidents(const std::string& simOutput);

// Starts the halvoranwache executable on `home`, its standard output and error going to `output`
// (home/out.txt when empty), and waits until the fresh log of this start (every start moves the
// previous one away) has the line `ready`. Throws std::runtime_error with the log when it does
// not come.
std::unique_ptr<TChild> StartService(const TServiceHome& home,
                                     const std::string& ready = "Verbunden mit QAN-Server.",
                                     const std::filesystem::path& output = {});

}  // namespace hw::test
