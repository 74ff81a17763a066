// Moving a file or folder to a new name without ever replacing what is there already: archives
// (rotated logs, files taken from the watched directory) must never overwrite an older one.
#pragma once

#include <filesystem>

namespace hw {

// Moves `from` to `to` (renameat2 with RENAME_NOREPLACE). On a file system without the
// no-replace rename it checks for the target first and then renames (a file that appears between
// the two steps would be replaced); across file systems it copies a regular file into a new file
// `to` and then removes the source, leaving only the source when that fails (only a file it
// created itself is ever removed). Returns 0 after the move, otherwise an errno value: EEXIST when
// `to` exists, ENOTSUP for anything but a regular file across file systems, else the reason of the
// step that failed; when the copy cannot be removed again after a failure, the reason of that
// removal, as the copy then stays at `to`.
int MoveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace hw
