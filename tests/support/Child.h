// A child process of a test (the service binary, the central-server simulator, socat), started
// without a shell, with standard output and error going to a file. The destructor kills it.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hw::test {

class TChild {
 public:
  // `argv[0]` is the program's path (no search in PATH). Throws std::runtime_error when it cannot
  // be started.
  TChild(const std::vector<std::string>& argv, const std::filesystem::path& output);
  ~TChild();
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  void Signal(int sig);
  // Waits for the end; the exit code, or 128 + signal. nullopt when it did not end in time.
  std::optional<int> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  bool Running();
  int Pid() const { return pid_; }

 private:
  int pid_ = -1;
  std::optional<int> status_;
};

}  // namespace hw::test
