// FIFOs in tests of code that must not wait for a FIFO's writer: the call under test runs on a
// thread of its own, and a call that blocks fails the test instead of hanging it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <stdexcept>

namespace hw::test {

inline void MakeFifo(const std::filesystem::path& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
}

// Runs `call` (which may open and read the FIFO `fifo`) and returns what it returns or rethrows
// what it throws. When it has not returned after 5 s, the test fails and the FIFO is opened and
// closed once as a writer, which ends an open or read that waits for one.
template <class F>
auto CallWithoutHanging(const std::filesystem::path& fifo, F call) {
  auto result = std::async(std::launch::async, std::move(call));
  if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "the call waited for a writer of " << fifo;
    const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  return result.get();
}

}  // namespace hw::test
