// What tells whether a file changed since it was last read: device, inode, size, modification
// and status-change time, as one stat gives them.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>

namespace hw {

struct TFileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};

  explicit TFileStamp(const struct stat& st)
      : device(st.st_dev),
        inode(st.st_ino),
        size(st.st_size),
        modified(st.st_mtim),
        changed(st.st_ctim) {}

  // The stamp of `path` itself (a symlink is not followed); none when it cannot be had.
  static std::optional<TFileStamp> Of(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return TFileStamp(st);
  }

  bool operator==(const TFileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

}  // namespace hw
