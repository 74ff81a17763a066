// Listing a folder with opendir/readdir and lstat-like fstatat on the folder's descriptor.
#include "platform/DirectoryListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace hw {
namespace {

// Takes the error number as an argument because the caller must read errno before anything else
// can change it; the message names the path and the system's reason.
[[noreturn]] void ThrowUnreadable(const std::filesystem::path& dir, int err) {
  throw std::runtime_error("Verzeichnis kann nicht gelesen werden: " + dir.string() + ": " +
                           std::strerror(err));
}

// Closing the DIR also closes the descriptor fdopendir took over, so every way out of
// ListDirectory, a throw included, releases both.
struct TDirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

std::vector<TDirEntry> ListDirectory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing folder counts as empty. O_DIRECTORY makes a path to a plain file fail with
    // ENOTDIR, which throws.
    if (errno == ENOENT) return {};
    ThrowUnreadable(dir, errno);
  }
  const std::unique_ptr<DIR, TDirCloser> d(::fdopendir(fd));
  if (!d) {
    // fdopendir failed, so the descriptor is still ours to close; errno is saved first because
    // close may overwrite it.
    const int err = errno;
    ::close(fd);
    ThrowUnreadable(dir, err);
  }
  std::vector<TDirEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on error, so errno is cleared to tell the two
    // apart.
    errno = 0;
    const dirent* e = ::readdir(d.get());
    if (e == nullptr) {
      if (errno != 0) ThrowUnreadable(dir, errno);
      break;
    }
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // Names are resolved against the open folder's descriptor rather than the path.
    // AT_SYMLINK_NOFOLLOW reports a symlink as Other, never as its target.
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // removed while the folder was read
      ThrowUnreadable(dir / e->d_name, errno);
    }
    TDirEntry entry{std::string(name)};
    entry.kind = S_ISREG(st.st_mode)   ? TEntryKind::Regular
                 : S_ISDIR(st.st_mode) ? TEntryKind::Directory
                                       : TEntryKind::Other;
    entry.size = static_cast<std::uint64_t>(st.st_size);
    // For example, 2 s and 5 ns give 2000000005.
    entry.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace hw
