// Ownership of one file descriptor, so that every path out of a function closes it.
#pragma once

#include <unistd.h>

namespace hw {

class TFd {
 public:
  explicit TFd(int fd = -1) : fd_(fd) {}
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() { Close(); }

  // The descriptor, or -1 when there is none.
  int Get() const { return fd_; }

  // Closes the descriptor now. Returns close(2)'s result (0, or -1 with errno set), for callers
  // to whom a failed close means lost data; 0 when there was nothing to close.
  int Close() {
    const int rc = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

}  // namespace hw
