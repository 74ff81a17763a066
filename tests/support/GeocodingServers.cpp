/*
 * Starts tools/geocoder-sim as a child process whose output goes into a pipe, reads its first
 * line, "LISTEN <port>", to learn the port, and then hands its later lines to tests through
 * NextLine. The delegating constructor creates the pipe first, so `output_` owns the read end
 * before the child starts. `pending_` carries bytes read past the end of a line over to the next
 * NextLine call. Stop signals and reaps the child, both when startup fails and in the destructor.
 * The test CA folder and the proxy settings come from environment variables.
 */
#include "tests/support/GeocodingServers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "platform/ChildProcess.h"
#include "tests/support/TestDb.h"

namespace hw::test {

std::filesystem::path TestPkiDir() {
  return RequiredEnv("HW_TEST_PKI_DIR");
}

TestProxy TestProxyFromEnvironment() {
  return {std::stoi(RequiredEnv("HW_TEST_PROXY_PORT")), RequiredEnv("HW_TEST_PROXY_USER"),
          RequiredEnv("HW_TEST_PROXY_PASSWORD")};
}

GeocoderSim::GeocoderSim(const std::filesystem::path& cert, const std::filesystem::path& key)
    : GeocoderSim(Pipe(), cert, key) {}

GeocoderSim::GeocoderSim(std::array<int, 2> pipe, const std::filesystem::path& cert,
                         const std::filesystem::path& key)
    : output_(pipe[0]) {
  // Closing the parent's copy of the write end lets a read report end of file once the simulator
  // exits.
  TFd write(pipe[1]);
  pid_ = StartChildProcess((BinaryDir() / "tools/geocoder-sim/geocoder-sim").string(),
                           {"--cert", cert.string(), "--key", key.string()}, write.Get());
  write.Close();
  const std::optional<std::string> listen = NextLine();
  if (!listen || !listen->starts_with("LISTEN ")) {
    Stop();
    throw std::runtime_error("geocoder-sim did not start: " + listen.value_or("(no output)"));
  }
  // The text after the 7 characters of "LISTEN ": "LISTEN 40123" gives port 40123.
  port_ = std::stoi(listen->substr(7));
}

GeocoderSim::~GeocoderSim() {
  Stop();
}

std::array<int, 2> GeocoderSim::Pipe() {
  std::array<int, 2> fds;
  if (pipe2(fds.data(), O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  return fds;
}

void GeocoderSim::Stop() {
  // `pid_` stays -1 until StartChildProcess returns, so nothing is signalled before then.
  if (pid_ > 0 && kill(pid_, SIGTERM) == 0) waitpid(pid_, nullptr, 0);
}

std::string GeocoderSim::Url(std::string_view pathAndQuery) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(pathAndQuery);
}

std::optional<std::string> GeocoderSim::NextLine(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const std::size_t newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return line;
    }
    // Rounding up keeps a remainder of 0.3 ms from becoming 0, which would end the wait one poll
    // too early.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{output_.Get(), POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR)
      throw std::system_error(errno, std::generic_category(), "poll");
    // A timeout (0) or an interrupted poll loops back, and the deadline check ends the wait.
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(output_.Get(), buffer, sizeof buffer);
    if (n < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "read");
    if (n == 0) return std::nullopt;  // the simulator ended
    if (n > 0) pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace hw::test
