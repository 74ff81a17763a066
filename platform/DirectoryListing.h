// The entries of one folder with what a watcher needs to judge them: kind, size and modification
// time, taken without following symlinks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace hw {

enum class TEntryKind { Regular, Directory, Other };  // Other: symlink, FIFO, socket, device

struct TDirEntry {
  std::string name;
  TEntryKind kind = TEntryKind::Other;
  std::uint64_t size = 0;
  std::int64_t mtimeNs = 0;  // modification time, nanoseconds since the epoch
};

// Every entry of `dir` except "." and "..", in the order the file system returns them. A symlink
// is reported as itself (Other), never as its target. An entry that vanishes while the folder is
// read is left out. A missing folder gives no entries. Throws std::runtime_error naming the
// folder and the system's reason when it cannot be read (no permission, not a folder, ...).
std::vector<TDirEntry> ListDirectory(const std::filesystem::path& dir);

}  // namespace hw
