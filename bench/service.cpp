// The running service from outside, on one intake channel at a time: the latency of each alarm
// from its arrival to the moment the central-server stand-in receives "EINSATZ|NEW|" for it, and
// the service's memory and CPU time while idle and after a number of alarms. Starts
// qanserver-sim (its output read through a pipe, so each telegram is seen as it arrives) and
// halvoranwache on a program folder prepared by bench/service.sh, which also names the channel's
// settings there, and delivers the alarms one at a time:
//   file     written and closed in the watched directory <home>/eingang; arrival: close returned
//   pop3     stored in the mailbox's maildir (tmp/, renamed into new/, as a mail server delivers);
//   imap     arrival: the rename returned
//   decoder  sent as a line of the standard decoder format on the connection the service opens to
//            the decoder's port; arrival: the write returned
//   sds      inserted as a row of MESSAGING, after which the stand-in sends "UPDATE|MESSAGING" as
//            the central server does; arrival: the insert returned
//   bench_service --home DIR --sim-port N --channel NAME --alarm FILE [--alarms N] [--warmup N]
//                 [--spread-ms N] [--maildir DIR] [--decoder-port N] [--database NAME]
//                 [--footprint N,N,...] [--idle-seconds N]
// FILE is the alarm text; every "{n}" in it becomes the alarm's running number, so that each
// alarm opens an incident of its own. --spread-ms waits a random time up to N ms before each
// alarm, so that alarms of the polled channels arrive at any point of the poll interval.
// --footprint prints the service's resident and proportional memory and its CPU time idle, after
// each of the given numbers of alarms and idle again at the end (no latencies then). The
// database of the sds channel is reached through HW_TEST_MDB_HOST/PORT/USER/PASSWORD.
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/BenchServer.h"
#include "bench/Quantile.h"
#include "platform/Clock.h"
#include "takeover/Database.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what);
}

[[noreturn]] void FailErrno(const std::string& what) {
  Fail(what + ": " + std::strerror(errno));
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

// Sends SIGTERM to a child and reaps it; its wait status.
int Stop(pid_t pid) {
  if (kill(pid, SIGTERM) != 0) FailErrno("kill " + std::to_string(pid));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) FailErrno("waitpid " + std::to_string(pid));
  }
  return status;
}

// Stops a child that ends with exit status 0 on SIGTERM, as halvoranwache and qanserver-sim do;
// anything else means it failed while it was measured.
void StopCleanly(pid_t pid, const std::string& name) {
  const int status = Stop(pid);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail(name + " did not end with exit status 0 on SIGTERM (wait status " +
         std::to_string(status) + ")");
}

// Stops the children still running after a failure, which is the one to report: a failure to
// stop one is only printed.
void StopAfterFailure(std::initializer_list<pid_t> pids) {
  for (const pid_t pid : pids) {
    if (pid <= 0) continue;
    try {
      static_cast<void>(Stop(pid));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_service: %s\n", e.what());
    }
  }
}

// Waits until `done` holds, checking every millisecond; fails with `what` after 10 s.
template <class F>
void AwaitCondition(F done, const std::string& what) {
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (Clock::now() > end) Fail(what);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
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
      if (n < 0 && errno != EINTR) FailErrno("poll");
      if (n <= 0) continue;
      char buf[4096];
      const ssize_t got = read(fd_, buf, sizeof buf);
      if (got == 0) Fail("qanserver-sim ended");
      if (got < 0 && errno != EINTR) FailErrno("read");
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

void WriteAll(int fd, const std::string& bytes, const std::string& what) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) FailErrno("write " + what);
    if (n > 0) done += static_cast<std::size_t>(n);
  }
}

// One way for alarms to reach the service.
class TChannel {
 public:
  virtual ~TChannel() = default;
  // Called once the service runs and its link to the stand-in is up.
  virtual void ServiceStarted() {}
  // Delivers alarm text `text`; returns the moment of its arrival.
  virtual Clock::time_point Deliver(const std::string& text) = 0;
  // Returns once the service has finished with the alarm whose follow-up actions have ended.
  virtual void AwaitDone() = 0;
};

class TFileChannel : public TChannel {
 public:
  explicit TFileChannel(fs::path dir) : dir_(std::move(dir)) {}
  Clock::time_point Deliver(const std::string& text) override {
    file_ = dir_ / ("alarm_" + std::to_string(++count_) + ".txt");
    const int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) FailErrno("open " + file_.string());
    WriteAll(fd, text, file_.string());
    if (close(fd) != 0) FailErrno("close " + file_.string());
    return Clock::now();
  }
  // The file is moved into "old" at the end of the alarm's pass.
  void AwaitDone() override {
    AwaitCondition([&] { return !fs::exists(file_); }, file_.string() + " was not moved into old");
  }

 private:
  fs::path dir_, file_;
  int count_ = 0;
};

class TMailChannel : public TChannel {
 public:
  explicit TMailChannel(fs::path maildir) : maildir_(std::move(maildir)) {
    const passwd* user = getpwnam("nobody");
    const group* grp = getgrnam("nogroup");
    if (user == nullptr || grp == nullptr) Fail("no account nobody:nogroup for the maildir");
    uid_ = user->pw_uid;
    gid_ = grp->gr_gid;
  }
  // The mail server's processes run as nobody:nogroup and must own what they read and rename.
  Clock::time_point Deliver(const std::string& text) override {
    const std::string name = std::to_string(getpid()) + "." + std::to_string(++count_) + ".bench";
    const fs::path tmp = maildir_ / "tmp" / name;
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) FailErrno("open " + tmp.string());
    WriteAll(fd,
             "From: leitstelle@example.org\r\nTo: alarm@example.org\r\nSubject: Alarm\r\n"
             "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
                 text,
             tmp.string());
    if (fchown(fd, uid_, gid_) != 0) FailErrno("fchown " + tmp.string());
    if (close(fd) != 0) FailErrno("close " + tmp.string());
    if (rename(tmp.c_str(), (maildir_ / "new" / name).c_str()) != 0) FailErrno("rename");
    return Clock::now();
  }
  // The mail is deleted from the server at the end of the run.
  void AwaitDone() override {
    AwaitCondition([&] { return fs::is_empty(maildir_ / "new") && fs::is_empty(maildir_ / "cur"); },
                   "the mail was not deleted from " + maildir_.string());
  }

 private:
  fs::path maildir_;
  uid_t uid_;
  gid_t gid_;
  int count_ = 0;
};

// The decoder's side of the connection: listens before the service starts, takes the one
// connection the service opens, and sends each alarm as one line in one write.
class TDecoderChannel : public TChannel {
 public:
  explicit TDecoderChannel(int port) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) FailErrno("socket");
    const int on = 1;
    if (setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
      FailErrno("setsockopt");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      FailErrno("bind decoder port");
    if (listen(listener_, 1) != 0) FailErrno("listen");
  }
  ~TDecoderChannel() override {
    if (conn_ >= 0) close(conn_);
    close(listener_);
  }
  void ServiceStarted() override {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) Fail("the service did not connect to the decoder port");
    conn_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn_ < 0) FailErrno("accept");
    const int on = 1;
    if (setsockopt(conn_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) FailErrno("setsockopt");
  }
  Clock::time_point Deliver(const std::string& text) override {
    WriteAll(conn_, "POC\t1012301\tA\t" + text + "\r\n", "to the service");
    return Clock::now();
  }
  // Nothing to see from here: the pause before the next alarm (--spread-ms) covers the rest of
  // the read event.
  void AwaitDone() override {}

 private:
  int listener_ = -1;
  int conn_ = -1;
};

class TSdsChannel : public TChannel {
 public:
  TSdsChannel(const std::string& database, pid_t sim)
      : db_(hw::bench::ServerParams(database), clock_), sim_(sim) {
    db_.Connect();
  }
  Clock::time_point Deliver(const std::string& text) override {
    db_.Execute("INSERT INTO MESSAGING (TYP, ABSENDER, INHALT) VALUES ('T', '4711', :INHALT)",
                hw::TParams{{"INHALT", text}});
    const Clock::time_point arrived = Clock::now();
    if (kill(sim_, SIGUSR1) != 0) FailErrno("kill qanserver-sim");
    return arrived;
  }
  // As for the decoder, --spread-ms covers the rest of the poll (its last diagnostic write).
  void AwaitDone() override {}

 private:
  hw::TSystemClock clock_;
  hw::TDatabase db_;
  pid_t sim_;
};

// Memory and CPU time of a process, from /proc.
struct TFootprint {
  long rssKb = 0, pssKb = 0, privateKb = 0;
  double cpuSeconds = 0;
};

TFootprint Measure(pid_t pid) {
  TFootprint f;
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  // A header line naming the address range, then lines of "Key:   value kB".
  for (std::string line; std::getline(rollup, line);) {
    std::istringstream fields(line);
    std::string key;
    long kb = 0;
    if (!(fields >> key >> kb)) continue;
    if (key == "Rss:") f.rssKb = kb;
    if (key == "Pss:") f.pssKb = kb;
    if (key == "Private_Clean:" || key == "Private_Dirty:") f.privateKb += kb;
  }
  std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(statFile)),
                         std::istreambuf_iterator<char>());
  const std::size_t end = stat.rfind(')');
  if (f.rssKb == 0 || end == std::string::npos) Fail("cannot read /proc of the service");
  // After the command name: state (field 3) ... utime (14), stime (15).
  std::istringstream fields(stat.substr(end + 2));
  std::string skip;
  for (int i = 3; i < 14; ++i) fields >> skip;
  long utime = 0, stime = 0;
  fields >> utime >> stime;
  f.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  return f;
}

void PrintFootprint(const std::string& when, const TFootprint& f) {
  std::printf(
      "  %-20s resident %6ld kB   proportional %6ld kB   private %6ld kB   CPU time %6.2f s\n",
      when.c_str(), f.rssKb, f.pssKb, f.privateKb, f.cpuSeconds);
}

// Waits `seconds` and prints the CPU share the service used meanwhile.
void MeasureIdle(pid_t service, int seconds, const std::string& when) {
  const TFootprint before = Measure(service);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const TFootprint after = Measure(service);
  PrintFootprint(when, after);
  std::printf("  %-20s CPU %.2f s in %d s = %.3f %% of one core\n", "",
              after.cpuSeconds - before.cpuSeconds, seconds,
              100 * (after.cpuSeconds - before.cpuSeconds) / seconds);
}

struct TOptions {
  fs::path home, alarm, maildir;
  std::string channel, database;
  int simPort = 0, decoderPort = 0, alarms = 300, warmup = 10, spreadMs = 0, idleSeconds = 20;
  std::vector<int> footprint;
};

TOptions Parse(int argc, char** argv) {
  TOptions o;
  for (int i = 1; i < argc; i += 2) {
    const std::string key = argv[i];
    if (i + 1 == argc) Fail("no value for " + key);
    const std::string value = argv[i + 1];
    if (key == "--home") {
      o.home = value;
    } else if (key == "--alarm") {
      o.alarm = value;
    } else if (key == "--channel") {
      o.channel = value;
    } else if (key == "--maildir") {
      o.maildir = value;
    } else if (key == "--database") {
      o.database = value;
    } else if (key == "--sim-port") {
      o.simPort = std::stoi(value);
    } else if (key == "--decoder-port") {
      o.decoderPort = std::stoi(value);
    } else if (key == "--alarms") {
      o.alarms = std::stoi(value);
    } else if (key == "--warmup") {
      o.warmup = std::stoi(value);
    } else if (key == "--spread-ms") {
      o.spreadMs = std::stoi(value);
    } else if (key == "--idle-seconds") {
      o.idleSeconds = std::stoi(value);
    } else if (key == "--footprint") {
      std::istringstream list(value);
      for (std::string n; std::getline(list, n, ',');) o.footprint.push_back(std::stoi(n));
    } else {
      Fail("unknown option " + key);
    }
  }
  if (o.home.empty() || o.alarm.empty() || o.channel.empty() || o.simPort <= 0 || o.alarms <= 0)
    Fail(
        "usage: bench_service --home DIR --sim-port N --channel file|pop3|imap|decoder|sds "
        "--alarm FILE [--alarms N] [--warmup N] [--spread-ms N] [--maildir DIR] "
        "[--decoder-port N] [--database NAME] [--footprint N,N,...] [--idle-seconds N]");
  return o;
}

std::unique_ptr<TChannel> MakeChannel(const TOptions& o, pid_t sim) {
  if (o.channel == "file") return std::make_unique<TFileChannel>(o.home / "eingang");
  if (o.channel == "pop3" || o.channel == "imap") {
    if (o.maildir.empty()) Fail("--maildir is missing");
    return std::make_unique<TMailChannel>(o.maildir);
  }
  if (o.channel == "decoder") {
    if (o.decoderPort <= 0) Fail("--decoder-port is missing");
    return std::make_unique<TDecoderChannel>(o.decoderPort);
  }
  if (o.channel == "sds") {
    if (o.database.empty()) Fail("--database is missing");
    return std::make_unique<TSdsChannel>(o.database, sim);
  }
  Fail("unknown channel " + o.channel);
}

// Delivers alarm `i` and returns its latency to "EINSATZ|NEW|" in milliseconds.
double RunAlarm(const TOptions& o, TChannel& channel, TLineReader& simOut, const std::string& text,
                int i, std::mt19937& random) {
  if (o.spreadMs > 0) {
    std::uniform_int_distribution<int> pause(0, o.spreadMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
  }
  const Clock::time_point arrived =
      channel.Deliver(Replace(text, "{n}", std::to_string(100000 + i)));
  simOut.Await("TELEGRAMM EINSATZ|NEW|", std::chrono::seconds(30));
  const double latency = Ms(Clock::now() - arrived).count();
  // The alarm's whole run has ended before the next one comes: its follow-up actions end with
  // the load request, and the channel then finishes with it.
  simOut.Await("TELEGRAMM EINSATZ|LOAD|", std::chrono::seconds(30));
  channel.AwaitDone();
  return latency;
}

void MeasureLatency(const TOptions& o, TChannel& channel, TLineReader& simOut,
                    const std::string& text) {
  std::mt19937 random(24);
  std::vector<double> ms;
  for (int i = 0; i < o.warmup + o.alarms; ++i) {
    const double latency = RunAlarm(o, channel, simOut, text, i, random);
    if (i >= o.warmup) ms.push_back(latency);
  }
  std::sort(ms.begin(), ms.end());
  std::printf(
      "%s: arrival -> \"EINSATZ|NEW|\" at qanserver-sim, %zu alarms (after %d not counted)\n",
      o.channel.c_str(), ms.size(), o.warmup);
  std::printf("  median %.2f ms   99th percentile %.2f ms   max %.2f ms\n",
              hw::bench::Quantile(ms, 0.5), hw::bench::Quantile(ms, 0.99), ms.back());
}

void MeasureFootprint(const TOptions& o, pid_t service, TChannel& channel, TLineReader& simOut,
                      const std::string& text) {
  std::printf("halvoranwache on the %s channel:\n", o.channel.c_str());
  MeasureIdle(service, o.idleSeconds, "idle");
  std::mt19937 random(24);
  int done = 0;
  for (const int checkpoint : o.footprint) {
    const TFootprint before = Measure(service);
    const Clock::time_point start = Clock::now();
    const int from = done;
    for (; done < checkpoint; ++done) RunAlarm(o, channel, simOut, text, done, random);
    const TFootprint after = Measure(service);
    const double n = std::max(1, done - from);
    PrintFootprint("after " + std::to_string(done) + " alarms", after);
    std::printf("  %-20s CPU %.2f ms per alarm, wall %.2f ms per alarm\n", "",
                1000 * (after.cpuSeconds - before.cpuSeconds) / n,
                Ms(Clock::now() - start).count() / n);
  }
  MeasureIdle(service, o.idleSeconds, "idle again");
}

int Run(const TOptions& o) {
  std::ifstream in(o.alarm, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty()) Fail("no alarm text in " + o.alarm.string());

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) FailErrno("pipe");
  const pid_t sim = Spawn({HW_QANSERVER_SIM, "--key", (o.home / "halvoranwache.key").string(),
                           "--port", std::to_string(o.simPort), "--no-stdin"},
                          pipeFds[1]);
  close(pipeFds[1]);
  TLineReader simOut(pipeFds[0]);
  pid_t service = -1;
  try {
    simOut.Await("LISTEN ", std::chrono::seconds(10));
    const std::unique_ptr<TChannel> channel = MakeChannel(o, sim);
    const int serviceOut =
        open((o.home / "service.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (serviceOut < 0) FailErrno("open service.out");
    service = Spawn({HW_SERVICE, "--home", o.home.string()}, serviceOut);
    close(serviceOut);
    simOut.Await("TELEGRAMM KONFIG|USER|FAXSERVER", std::chrono::seconds(30));
    channel->ServiceStarted();
    if (o.footprint.empty()) {
      MeasureLatency(o, *channel, simOut, text);
    } else {
      MeasureFootprint(o, service, *channel, simOut, text);
    }
    StopCleanly(std::exchange(service, -1), "halvoranwache");
  } catch (...) {
    StopAfterFailure({service, sim});
    throw;
  }
  StopCleanly(sim, "qanserver-sim");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Each figure as soon as it is known, also when the output goes to a file.
  if (std::setvbuf(stdout, nullptr, _IOLBF, 0) != 0) return 1;
  try {
    return Run(Parse(argc, argv));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_service: %s\n", e.what());
    return 1;
  }
}
