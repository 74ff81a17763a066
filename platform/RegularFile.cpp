// Reading files of others with one descriptor: open without following or blocking, fstat,
// bounded read.
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "platform/Fd.h"

namespace hw {
namespace {

[[noreturn]] void ThrowUnreadable(const std::filesystem::path& path, const std::string& reason) {
  throw std::runtime_error("Datei kann nicht gelesen werden: " + path.string() + ": " + reason);
}

std::string TooLarge(std::size_t maxBytes) {
  return "größer als " + std::to_string(maxBytes) + " Bytes";
}

}  // namespace

int OpenNoFollow(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// Each read asks for at most one byte beyond what the cap still allows, and never more than the
// buffer holds. With maxBytes 10 and an 11-byte file, the first read asks for 11 and gets 11, and
// the loop ends at size 11.
int ReadUpTo(int fd, std::size_t maxBytes, std::string& bytes) {
  char buf[65536];
  while (bytes.size() <= maxBytes) {
    // One byte beyond the cap is enough to tell that the file is too large.
    const std::size_t want = std::min(sizeof buf - 1, maxBytes - bytes.size()) + 1;
    const ssize_t n = ::read(fd, buf, want);
    // A read interrupted by a signal is retried; any other error ends the read with its errno.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  return 0;
}

std::string ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes) {
  const TFd fd(OpenNoFollow(path));
  if (fd.Get() < 0) {
    // errno is saved before anything else can overwrite it.
    const int err = errno;
    ThrowUnreadable(
        path, err == ELOOP ? "symbolischer Link, dem nicht gefolgt wird" : std::strerror(err));
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) ThrowUnreadable(path, std::strerror(errno));
  // This is checked on the opened descriptor, so a FIFO or device found here is never read.
  if (!S_ISREG(st.st_mode)) ThrowUnreadable(path, "keine gewöhnliche Datei");
  // The size from fstat rejects an oversized file before any byte is read.
  if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) ThrowUnreadable(path, TooLarge(maxBytes));
  std::string bytes;
  if (const int err = ReadUpTo(fd.Get(), maxBytes, bytes); err != 0)
    ThrowUnreadable(path, std::strerror(err));
  if (bytes.size() > maxBytes) ThrowUnreadable(path, TooLarge(maxBytes));  // grew while read
  return bytes;
}

}  // namespace hw
