// The servers of the geocoding tests: the stand-in tools/geocoder-sim as a child process of the
// test, and the proxy that tools/test.sh starts (tools/servers/tinyproxy.sh; exported as
// HW_TEST_PROXY_PORT, _USER, _PASSWORD) with the test CA (HW_TEST_PKI_DIR, see testca.sh).
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Fd.h"

namespace hw::test {

// The folder of the test CA: ca.crt, server.crt, server.key. Throws std::runtime_error when
// HW_TEST_PKI_DIR is not set.
std::filesystem::path TestPkiDir();

struct TestProxy {
  int port;
  std::string user;
  std::string password;
};
// The test command's proxy. Throws std::runtime_error when HW_TEST_PROXY_* are not set.
TestProxy TestProxyFromEnvironment();

// tools/geocoder-sim from the build folder, listening on a free loopback port until the object
// goes (or the test process ends).
class GeocoderSim {
 public:
  // Starts it with this certificate chain and key and waits until it listens; throws
  // std::runtime_error when it does not.
  explicit GeocoderSim(const std::filesystem::path& cert = TestPkiDir() / "server.crt",
                       const std::filesystem::path& key = TestPkiDir() / "server.key");
  ~GeocoderSim();  // ends it and reaps it
  GeocoderSim(const GeocoderSim&) = delete;
  GeocoderSim& operator=(const GeocoderSim&) = delete;

  int Port() const { return port_; }
  // "https://127.0.0.1:<port>" followed by `pathAndQuery`.
  std::string Url(std::string_view pathAndQuery) const;
  // The next line it prints ("REQUEST <request line> | <user agent>", "FEHLER <text>"), waiting at
  // most `limit`; none when no line came.
  std::optional<std::string> NextLine(std::chrono::milliseconds limit = std::chrono::seconds(5));

 private:
  GeocoderSim(std::array<int, 2> pipe, const std::filesystem::path& cert,
              const std::filesystem::path& key);
  static std::array<int, 2> Pipe();  // read end, write end
  void Stop();

  pid_t pid_ = -1;
  TFd output_;
  std::string pending_;  // read, not yet a whole line
  int port_ = 0;
};

}  // namespace hw::test
