// The link against the central-server stand-in tools/qanserver-sim, run as its own process,
// with a silence watchdog wired as the service wires it.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <string>
#include <vector>

#include "link/TelegramLink.h"
#include "platform/Timer.h"

// posix_spawn takes the environment explicitly; passing environ gives the child the test's own.
extern char** environ;

namespace hw {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The same pass phrase goes into the simulator's key file and to the link, so both ends use one
// phrase.
const std::string kPass = "p0o9i8u7z6t5r4e3w2q1a2s3d4f5g6h7j8k9l0m1n2b3v4c5";

// The simulator as a child process: commands go to its standard input, its output lines are
// collected on the test's event loop. Closing its input ends it.
class TSimProcess {
 public:
  TSimProcess(asio::io_context& io, const std::vector<std::string>& args) : out_(io), in_(io) {
    int to_child[2];
    int from_child[2];
    // With O_CLOEXEC the child keeps only the two ends dup2'd onto its standard input and output;
    // if it also inherited the write end of its own input pipe, closing in_ would never give it
    // end of input.
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    std::vector<char*> argv;
    // argv[0] is the full path, since posix_spawn does not search PATH; the strings in args
    // outlive the call.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends so that out_ reaches end of file once the child exits.
    close(to_child[0]);
    close(from_child[1]);
    // The descriptors are handed to the stream descriptors before the throw below, so their
    // destructors close them on failure as well.
    in_.assign(to_child[1]);
    out_.assign(from_child[0]);
    if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
    // Starts the read chain; lines are only collected while the test runs the io_context.
    ReadLine();
  }
  ~TSimProcess() {
    std::error_code ignored;
    in_.close(ignored);  // end of input ends the simulator
    // Waits up to 500 × 10 ms = 5 s for the child to exit, then kills and reaps it.
    for (int i = 0; i < 500 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) usleep(10000);
    if (waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  void Command(const std::string& line) { asio::write(in_, asio::buffer(line + "\n")); }

  std::vector<std::string> lines;

 private:
  void ReadLine() {
    // An error, such as end of file when the child exits, ends the chain; getline takes one line
    // and its newline, and any further bytes stay in buffer_ for the next read.
    asio::async_read_until(out_, buffer_, '\n', [this](const std::error_code& ec, std::size_t) {
      if (ec) return;
      std::istream in(&buffer_);
      std::string line;
      std::getline(in, line);
      lines.push_back(line);
      ReadLine();
    });
  }

  pid_t pid_ = -1;
  asio::posix::stream_descriptor out_;
  asio::posix::stream_descriptor in_;
  asio::streambuf buffer_;
};

class QanServerSim : public ::testing::Test {
 protected:
  void SetUp() override {
    // HW_BINARY_DIR locates the built simulator; the test cannot run without it.
    const char* build = std::getenv("HW_BINARY_DIR");
    ASSERT_NE(build, nullptr);
    // A directory per process id keeps concurrent runs apart.
    dir_ = fs::path(::testing::TempDir()) / ("qanserver-sim-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    key_ = dir_ / "halvoranwache.key";
    std::ofstream(key_) << "[Secrets]\r\nPassphrase=" << kPass << "\r\n";
    fs::permissions(key_, fs::perms::owner_read | fs::perms::owner_write);
    sim_path_ = std::string(build) + "/tools/qanserver-sim/qanserver-sim";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the loop in 5 ms slices until done holds or 20 s pass; restart is needed because the loop
  // stops whenever it runs out of work.
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (io.stopped()) io.restart();
      io.run_for(milliseconds(5));
    }
    return true;
  }

  static std::vector<std::string> Telegrams(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
      // The 10 skips the prefix "TELEGRAMM ".
      if (line.starts_with("TELEGRAMM ")) out.push_back(line.substr(10));
    }
    return out;
  }
  static long Count(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
  }

  asio::io_context io;
  fs::path dir_;
  fs::path key_;
  std::string sim_path_;
};

TEST_F(QanServerSim, IdentifiesAnswersPollsAndIsResetWhenTheServerFallsSilent) {
  TSimProcess sim(io, {sim_path_, "--key", key_.string(), "--enq-ms", "50"});
  ASSERT_TRUE(RunUntil([&] { return !sim.lines.empty(); }));
  ASSERT_TRUE(sim.lines[0].starts_with("LISTEN "));
  // The first line is "LISTEN <port>", and substr(7) leaves the port number.
  const int port = std::stoi(sim.lines[0].substr(7));

  TTelegramLink link(io);
  std::vector<std::string> log;
  int sds_polls = 0;
  int resets = 0;
  // The service's watchdog: every read event restarts it; silence closes and re-opens the link.
  TTimer watchdog(io, milliseconds(1000), [&] {
    ++resets;
    link.Close();
    link.Open();
  });
  link.SetAddress("127.0.0.1", port);
  link.SetPassphrase(kPass);
  link.SetLog([&](int, std::string_view text) { log.emplace_back(text); });
  link.SetOnRead([&] { watchdog.Restart(); });
  // Polling is always enabled; the second callback counts the polls.
  link.SetSdsPoll([] { return true; }, [&] { ++sds_polls; });
  link.Open();

  const std::vector<std::string> identification = {"KONFIG|PROGRAMM|FAXSERVER",
                                                   "KONFIG|USER|FAXSERVER"};
  // Right after connecting, the link sends its two identification telegrams.
  ASSERT_TRUE(RunUntil([&] { return Telegrams(sim.lines).size() == 2; }));
  EXPECT_EQ(Telegrams(sim.lines), identification);
  EXPECT_EQ(log, (std::vector<std::string>{"Verbindungsaufbau zu QAN-Server...",
                                           "Verbunden mit QAN-Server."}));

  // The polls are answered; the simulator counts the ACKs.
  ASSERT_TRUE(RunUntil([&] { return Count(sim.lines, "ACK 5") == 1; }));
  link.sendtelegramm("EINSATZ|NEW|4711");
  link.sendtelegramm("UPDATE|EMITTEL|Florian 1/44-1|DISPO");
  sim.Command("messaging");
  // Waits both for the two sent telegrams and for the one SDS poll the "messaging" command brings
  // about.
  ASSERT_TRUE(RunUntil([&] { return Telegrams(sim.lines).size() == 4 && sds_polls == 1; }));
  EXPECT_EQ(Telegrams(sim.lines)[2], "EINSATZ|NEW|4711");
  EXPECT_EQ(Telegrams(sim.lines)[3], "UPDATE|EMITTEL|Florian 1/44-1|DISPO");
  EXPECT_EQ(resets, 0);

  // Silence: the watchdog resets the link, which connects and identifies itself anew.
  sim.Command("silent");
  // Two more telegrams mean the link reconnected after the watchdog fired and identified itself
  // again.
  ASSERT_TRUE(RunUntil([&] { return Telegrams(sim.lines).size() == 6; }));
  EXPECT_EQ(resets, 1);
  // One CLOSED and a second ACCEPT show that the simulator saw the old connection end and a new
  // one begin.
  EXPECT_EQ(Count(sim.lines, "CLOSED"), 1);
  EXPECT_EQ(Count(sim.lines, "ACCEPT"), 2);
  EXPECT_EQ(Telegrams(sim.lines)[4], identification[0]);
  EXPECT_EQ(Telegrams(sim.lines)[5], identification[1]);
  EXPECT_EQ(Count(log, "Verbindung zu QAN-Server getrennt."), 1);
  EXPECT_EQ(Count(log, "Verbunden mit QAN-Server."), 2);
  EXPECT_TRUE(link.Active());

  sim.Command("status");
  // The status line is the last thing the simulator writes for this command, so the loop waits for
  // it at the back.
  ASSERT_TRUE(RunUntil([&] { return sim.lines.back().starts_with("STATUS "); }));
  EXPECT_TRUE(sim.lines.back().starts_with("STATUS connected=1 acks=")) << sim.lines.back();
}

}  // namespace
}  // namespace hw
