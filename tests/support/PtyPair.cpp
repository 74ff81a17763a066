// socat's pseudo-terminal pair.
#include "tests/support/PtyPair.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tests/support/Waiting.h"

namespace hw::test {

// socat creates the links only after it has made both pseudo-terminals, so the constructor waits
// for them before opening.
TPtyPair::TPtyPair() {
  // raw and echo=0 on both ends: bytes pass unchanged, nothing comes back.
  socat_.emplace(std::vector<std::string>{"/usr/bin/socat",
                                          "pty,raw,echo=0,link=" + (dir_ / "writer").string(),
                                          "pty,raw,echo=0,link=" + Device().string()},
                 dir_ / "socat.log");
  if (!WaitUntil([&] {
        return std::filesystem::exists(dir_ / "writer") && std::filesystem::exists(Device());
      })) {
    throw std::runtime_error("socat legt keine Pseudo-Terminals an");
  }
  // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal.
  writer_ = open((dir_ / "writer").c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (writer_ < 0) {
    throw std::runtime_error(std::string("Pseudo-Terminal nicht offen: ") + std::strerror(errno));
  }
}

TPtyPair::~TPtyPair() {
  Stop();
}

void TPtyPair::Write(std::string_view bytes) {
  // write may take only part of the bytes; the loop sends the rest and retries after an
  // interrupting signal.
  while (!bytes.empty()) {
    const ssize_t n = write(writer_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error(std::string("write: ") + std::strerror(errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void TPtyPair::Stop() {
  // Resetting `writer_` and `socat_` makes a second call, such as the destructor after an explicit
  // Stop, do nothing.
  if (writer_ >= 0) close(writer_);
  writer_ = -1;
  if (!socat_) return;
  socat_->Signal(SIGTERM);
  socat_->Wait();
  socat_.reset();
}

}  // namespace hw::test
