// A serial cable for tests: two pseudo-terminals joined by socat. The program under test opens
// Device() as its serial port; the test writes to the other end. socat runs as long as the object.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "tests/support/Child.h"
#include "tests/support/TempDir.h"

namespace hw::test {

class TPtyPair {
 public:
  // Starts socat (/usr/bin/socat) and waits until both ends exist. Throws std::runtime_error
  // when socat cannot be started or its ends do not appear.
  TPtyPair();
  ~TPtyPair();
  TPtyPair(const TPtyPair&) = delete;
  TPtyPair& operator=(const TPtyPair&) = delete;

  // The end the program under test opens (a symlink to the pseudo-terminal).
  std::filesystem::path Device() const { return dir_ / "device"; }
  // Writes `bytes` to the other end; blocks while the pseudo-terminals' buffers are full (write
  // from a thread of its own what the reader must take in parts).
  void Write(std::string_view bytes);
  // Ends socat: the device's reader sees the line go away.
  void Stop();

 private:
  TempDir dir_;
  std::optional<TChild> socat_;
  int writer_ = -1;
};

}  // namespace hw::test
