// Helpers of the service tests.
#include "tests/service/ServiceTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "platform/TextFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestDb.h"

namespace hw::test {
namespace {

// A log line is "DD.MM.YY | HH:MM:SS | LEVEL     | text"; returns level and text.
std::pair<std::string, std::string> SplitLogLine(const std::string& line) {
  std::size_t pos = 0;
  std::size_t starts[3] = {};
  // Each pass finds the next " | " and records the index just past it in starts[i]. For "16.12.24
  // | 08:37:05 | FEHLER    | text", starts[1] points at "FEHLER" and starts[2] at "text". A line
  // with fewer than three separators gives an empty level and the whole line as text.
  for (int i = 0; i < 3; ++i) {
    pos = line.find(" | ", pos);
    if (pos == std::string::npos) return {"", line};
    pos += 3;
    starts[i] = pos;
  }
  // The level runs from starts[1] up to the separator that ends just before starts[2]. Its padding
  // is then trimmed, so "FEHLER    " becomes "FEHLER".
  std::string level = line.substr(starts[1], starts[2] - 3 - starts[1]);
  while (!level.empty() && level.back() == ' ') level.pop_back();
  return {level, line.substr(starts[2])};
}

}  // namespace

// mkdtemp replaces the XXXXXX in the writable buffer of `pattern` and creates the folder. Each
// home is therefore a fresh directory of its own, and no test reads another's files.
TServiceHome::TServiceHome(const TConnectionParams& db, int qanPort, const std::string& extra) {
  std::string pattern = (std::filesystem::temp_directory_path() / "hwservice.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // Each ofstream is a temporary that is flushed and closed at the end of its statement, so both
  // files are complete when the constructor returns. `extra` comes after the QAN-Server section
  // and can add whole sections of its own.
  std::ofstream(Ini()) << "[Database]\nDatabase=" << db.Database << "\nHostname=" << db.Server
                       << "\nPort=" << db.Port << "\nUser=" << db.User
                       << "\nPasswort=" << db.Password
                       << "\n[QAN-Server]\nHost=127.0.0.1\nPort=" << qanPort << "\n"
                       << extra;
  std::ofstream(KeyFile()) << "[Secrets]\nPassphrase=" << kPassphrase << "\nChecksumInfix=abc\n";
  // Sets the key file to exactly owner read and write, whatever the process umask gave it.
  std::filesystem::permissions(
      KeyFile(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TServiceHome::~TServiceHome() {
  // The error_code overload keeps the destructor from throwing, even when the folder is already
  // gone.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> LogTexts(const std::filesystem::path& log) {
  std::vector<std::string> texts;
  // A missing log gives an empty result instead of a read error, because StartService polls before
  // the service has created the file.
  if (!std::filesystem::exists(log)) return texts;
  for (const std::string& line : ReadTextLines(log)) texts.push_back(SplitLogLine(line).second);
  return texts;
}

std::vector<std::string> LogLevels(const std::filesystem::path& log) {
  std::vector<std::string> levels;
  if (!std::filesystem::exists(log)) return levels;
  for (const std::string& line : ReadTextLines(log)) levels.push_back(SplitLogLine(line).first);
  return levels;
}

std::size_t Count(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  // The search resumes one character past the last match's start, so overlapping matches count:
  // "aa" occurs twice in "aaa".
  for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1))
    ++n;
  return n;
}

std::optional<std::size_t> FindLog(const std::vector<std::string>& texts, const std::string& prefix,
                                   std::size_t from) {
  for (std::size_t i = from; i < texts.size(); ++i) {
    // rfind with position 0 can only match at index 0, so this is a starts-with test. An empty
    // prefix matches the first text at or after `from`.
    if (texts[i].rfind(prefix, 0) == 0) return i;
  }
  return std::nullopt;
}

TTimings ShortTimings() {
  using namespace std::chrono_literals;
  TTimings t;
  t.rectimer = 100ms;
  t.tcptimer = 300ms;
  t.errortimer = 100ms;
  t.lebenszeichen = 100ms;
  t.imapkeepalive = 50ms;
  t.checkdirtimer = 50ms;
  t.comtimer = 50ms;
  t.sdstimer = 50ms;
  t.checktimeUnit = 20ms;
  return t;
}

int FreePort() {
  // The zeroed address has port 0, so bind lets the kernel choose a free port on loopback.
  // getsockname then reads back which one it chose.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

std::unique_ptr<TChild> StartSim(const TServiceHome& home, int port,
                                 const std::vector<std::string>& extra) {
  std::vector<std::string> argv = {(BinaryDir() / "tools/qanserver-sim/qanserver-sim").string(),
                                   "--key",
                                   home.KeyFile().string(),
                                   "--port",
                                   std::to_string(port),
                                   "--no-stdin"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  // Counting the LISTEN lines before the start means a line already in sim.txt from an earlier
  // start in the same home is not taken for this one's.
  const std::size_t before = Count(SimOutput(home), "LISTEN ");
  auto sim = std::make_unique<TChild>(argv, home.Path() / "sim.txt");
  // On timeout, the exception carries everything the simulator printed so far.
  if (!WaitUntil([&] { return Count(SimOutput(home), "LISTEN ") > before; })) {
    throw std::runtime_error("qanserver-sim lauscht nicht: " + SimOutput(home));
  }
  return sim;
}

std::string SimOutput(const TServiceHome& home) {
  return FileBytes(home.Path() / "sim.txt");
}

std::vector<std::string> NewIncidents(const std::string& simOutput) {
  const std::string prefix = "TELEGRAMM EINSATZ|NEW|";
  std::vector<std::string> numbers;
  for (auto pos = simOutput.find(prefix); pos != std::string::npos;
       pos = simOutput.find(prefix, pos + 1)) {
    const std::size_t start = pos + prefix.size();
    // The number runs from the end of the prefix to the next newline. Without a newline, find
    // gives npos and substr takes the rest. "TELEGRAMM EINSATZ|NEW|4711\n" yields "4711".
    numbers.push_back(simOutput.substr(start, simOutput.find('\n', start) - start));
  }
  return numbers;
}

std::unique_ptr<TChild> StartService(const TServiceHome& home, const std::string& ready,
                                     const std::filesystem::path& output) {
  // Every start moves the previous log away and begins a fresh file.
  const auto inode = [&]() -> ino_t {
    struct stat st {};
    // 0 stands for "no log yet".
    return ::stat(home.Log().c_str(), &st) == 0 ? st.st_ino : 0;
  };
  // The inode of the current log is taken before the child starts. Because each start moves the
  // old log away, only a file with a new, nonzero inode is this start's log, and a ready line left
  // in the old one is not mistaken for a fresh one.
  const ino_t previous = inode();
  auto service =
      std::make_unique<TChild>(std::vector<std::string>{(BinaryDir() / "halvoranwache").string(),
                                                        "--home", home.Path().string()},
                               output.empty() ? home.Path() / "out.txt" : output);
  if (!WaitUntil([&] {
        const ino_t now = inode();
        return now != 0 && now != previous && FindLog(LogTexts(home.Log()), ready).has_value();
      })) {
    throw std::runtime_error("halvoranwache meldet nicht \"" + ready +
                             "\": " + FileBytes(home.Log()));
  }
  return service;
}

}  // namespace hw::test
