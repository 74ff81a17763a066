// Moving a file or folder to a new name without ever replacing what is there already: archives
// (rotated logs, files taken from the watched directory) must never overwrite an older one.
#pragma once

#include <filesystem>

namespace hw {

// Moves `from` to `to` (renameat2 with RENAME_NOREPLACE). On a file system without the
// no-replace rename it checks for the target first and then renames (a file that appears between
// the two steps would be replaced); across file systems it copies a regular file and then removes
// the source, leaving only the source when that fails. Returns 0 after the move, otherwise an
// errno value: EEXIST when `to` exists, else the reason of the step that failed.
int MoveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace hw
