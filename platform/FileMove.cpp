// Moving without replacing: renameat2, with fallbacks for file systems that lack it.
#include "platform/FileMove.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <system_error>

namespace hw {

namespace fs = std::filesystem;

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
  if (!fs::copy_file(from, to, fs::copy_options::none, ec) || ec) {
    // A copy broken off half-way (the disk full) must not stay behind as if it were the file;
    // a file that was there before is not ours to remove.
    std::error_code ignored;
    if (ec && ec != std::errc::file_exists) fs::remove(to, ignored);
    return ec ? ec.value() : EEXIST;
  }
  if (!fs::remove(from, ec) || ec) {
    const int removeError = ec ? ec.value() : ENOENT;
    fs::remove(to, ec);  // the source stays; one copy only
    return removeError;
  }
  return 0;
}

}  // namespace hw
