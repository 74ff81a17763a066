// Moving without replacing: renameat2, with fallbacks for file systems that lack it.
#include "platform/FileMove.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/Fd.h"

namespace hw {

namespace fs = std::filesystem;

namespace {

// Writes all of `size` bytes; 0 or the errno of the failing write.
int WriteAll(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= n;
  }
  return 0;
}

// Copies the content of `in` to `out`; 0 or the errno of the failing read or write.
int CopyContent(int in, int out) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (const int err = WriteAll(out, buffer, n)) return err;
  }
}

// Copies regular file `from` to `to`, which this creates (O_EXCL): EEXIST when `to` exists. A
// copy broken off half-way (the disk full) must not stay behind as if it were the file, and only
// a file created here is ever removed. Returns 0, or the errno of the failing step; when the
// broken copy cannot be removed either, the errno of that removal, as the copy then stays.
int CopyToNewFile(const fs::path& from, const fs::path& to) {
  // Without blocking on a FIFO, which is refused below like every other file that is not regular.
  const TFd in(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (in.Get() < 0) return errno;
  struct stat st {};
  if (::fstat(in.Get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) {
    if (::faccessat(AT_FDCWD, to.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return errno == ENOENT ? ENOTSUP : errno;
  }
  TFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777));
  if (out.Get() < 0) return errno;
  int err = CopyContent(in.Get(), out.Get());
  if (err == 0 && ::fchmod(out.Get(), st.st_mode & 07777) != 0) err = errno;
  if (out.Close() != 0 && err == 0) err = errno;
  if (err != 0 && ::unlink(to.c_str()) != 0) return errno;
  return err;
}

}  // namespace

int MoveFileNoReplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int err = errno;
  std::error_code ec;
  if (err == EINVAL || err == ENOSYS) {  // a file system without the no-replace rename
    if (fs::exists(fs::symlink_status(to, ec))) return EEXIST;
    if (ec) return ec.value();
    fs::rename(from, to, ec);
    return ec.value();
  }
  if (err != EXDEV) return err;
  if (const int copyError = CopyToNewFile(from, to)) return copyError;
  if (::unlink(from.c_str()) != 0) {
    const int removeError = errno;
    // The source stays; one copy only. A copy that cannot be removed stays too, and its
    // removal's reason is the one to report.
    if (::unlink(to.c_str()) != 0) return errno;
    return removeError;
  }
  return 0;
}

}  // namespace hw
