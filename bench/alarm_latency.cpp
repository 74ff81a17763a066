// Alarm latency of the directory watch through the running service: the time from the moment an
// alarm file is closed in the watched directory to the moment the central-server stand-in
// receives "EINSATZ|NEW|" for it. Starts qanserver-sim (its output read through a pipe, so each
// telegram is seen as it arrives) and halvoranwache on a prepared program folder, drops the
// alarms one at a time, and prints the median, the 99th percentile and the maximum.
// bench/alarm_latency.sh prepares the database and the program folder and runs it.
//   bench_alarm_latency --home DIR --sim-port N --alarm FILE [--alarms N] [--warmup N]
// FILE is the alarm text; every "{n}" in it becomes the alarm's running number, so that each
// alarm opens a new incident.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what);
}

// A child process; its standard output goes to `out` (a descriptor) and standard error with it.
pid_t Spawn(const std::vector<std::string>& argv, int out) {
  std::vector<std::string> words = argv;
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0 ||
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) != 0 ||
      posix_spawn_file_actions_adddup2(&actions, out, 1) != 0 ||
      posix_spawn_file_actions_adddup2(&actions, out, 2) != 0) {
    Fail("posix_spawn_file_actions");
  }
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) Fail("cannot start " + argv[0] + ": " + std::strerror(rc));
  return pid;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// The lines a child writes into a pipe, each taken as soon as it is complete.
class TLineReader {
 public:
  explicit TLineReader(int fd) : fd_(fd) {}
  // The next line that starts with `prefix`; other lines are skipped. Fails after `timeout`.
  std::string Await(const std::string& prefix, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    for (;;) {
      for (std::size_t nl; (nl = buffer_.find('\n')) != std::string::npos;) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        if (line.rfind(prefix, 0) == 0) return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0) Fail("no line \"" + prefix + "\" from qanserver-sim in time");
      pollfd p{fd_, POLLIN, 0};
      const int n = poll(&p, 1, static_cast<int>(left.count()));
      if (n < 0 && errno != EINTR) Fail(std::string("poll: ") + std::strerror(errno));
      if (n <= 0) continue;
      char buf[4096];
      const ssize_t got = read(fd_, buf, sizeof buf);
      if (got == 0) Fail("qanserver-sim ended");
      if (got < 0 && errno != EINTR) Fail(std::string("read: ") + std::strerror(errno));
      if (got > 0) buffer_.append(buf, static_cast<std::size_t>(got));
    }
  }

 private:
  int fd_;
  std::string buffer_;
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

// Writes the alarm and returns the moment its close returned.
Clock::time_point DropAlarm(const fs::path& file, const std::string& text) {
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) Fail("open " + file.string() + ": " + std::strerror(errno));
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) Fail("write");
  if (close(fd) != 0) Fail("close");
  return Clock::now();
}

void AwaitGone(const fs::path& file) {
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (fs::exists(file)) {
    if (Clock::now() > end) Fail(file.string() + " was not moved into old");
    usleep(1000);
  }
}

double Percentile(std::vector<double> sorted, double p) {
  const std::size_t i = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(i, sorted.size() - 1)];
}

struct TOptions {
  fs::path home, alarm;
  int simPort = 0, alarms = 300, warmup = 10;
};

TOptions Parse(int argc, char** argv) {
  TOptions o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--home")
      o.home = value;
    else if (key == "--alarm")
      o.alarm = value;
    else if (key == "--sim-port")
      o.simPort = std::stoi(value);
    else if (key == "--alarms")
      o.alarms = std::stoi(value);
    else if (key == "--warmup")
      o.warmup = std::stoi(value);
    else
      Fail("unknown option " + key);
  }
  if (o.home.empty() || o.alarm.empty() || o.simPort <= 0 || o.alarms <= 0)
    Fail(
        "usage: bench_alarm_latency --home DIR --sim-port N --alarm FILE [--alarms N] [--warmup "
        "N]");
  return o;
}

int Run(const TOptions& o) {
  std::ifstream in(o.alarm, std::ios::binary);
  const std::string alarm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const fs::path dir = o.home / "eingang";

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) Fail("pipe");
  const pid_t sim = Spawn({HW_QANSERVER_SIM, "--key", (o.home / "halvoranwache.key").string(),
                           "--port", std::to_string(o.simPort), "--no-stdin"},
                          pipeFds[1]);
  close(pipeFds[1]);
  TLineReader simOut(pipeFds[0]);
  pid_t service = -1;
  try {
    simOut.Await("LISTEN ", std::chrono::seconds(10));
    const int serviceOut =
        open((o.home / "service.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    service = Spawn({HW_SERVICE, "--home", o.home.string()}, serviceOut);
    close(serviceOut);
    simOut.Await("TELEGRAMM KONFIG|USER|FAXSERVER", std::chrono::seconds(30));

    std::vector<double> ms;
    for (int i = 0; i < o.warmup + o.alarms; ++i) {
      const std::string n = std::to_string(100000 + i);
      const fs::path file = dir / ("alarm_" + n + ".txt");
      const Clock::time_point closed = DropAlarm(file, Replace(alarm, "{n}", n));
      simOut.Await("TELEGRAMM EINSATZ|NEW|", std::chrono::seconds(10));
      const double latency = Ms(Clock::now() - closed).count();
      if (i >= o.warmup) ms.push_back(latency);
      AwaitGone(file);  // the alarm's whole run has ended before the next one comes
    }
    Stop(service);
    Stop(sim);
    std::sort(ms.begin(), ms.end());
    std::printf(
        "alarm file closed -> \"EINSATZ|NEW|\" at qanserver-sim, %zu alarms (after %d "
        "not counted)\n",
        ms.size(), o.warmup);
    std::printf(
        "  median %.2f ms   99th percentile %.2f ms   max %.2f ms   (aim: median <= 50 ms)\n",
        Percentile(ms, 0.5), Percentile(ms, 0.99), ms.back());
    return 0;
  } catch (...) {
    Stop(service);
    Stop(sim);
    throw;
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(Parse(argc, argv));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_alarm_latency: %s\n", e.what());
    return 1;
  }
}
