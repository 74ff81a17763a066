// The secrets of the service that do not belong in the ini file: the pass phrase of the telegram
// link and the infix of the journal checksum. They live in "halvoranwache.key" in the program
// folder, in ini form:
//   [Secrets]
//   Passphrase=...
//   ChecksumInfix=...
// The file must be readable by the service account only.
#pragma once

#include <filesystem>
#include <string>

namespace hw {

struct TSecrets {
  std::string Passphrase;
  std::string ChecksumInfix;
};

// Reads the key file. Throws std::runtime_error, naming the file and the reason but never a
// secret, when the file is missing, not a regular file, unreadable, open to group or others
// (any permission bit beyond the owner's), or owned by an account other than the process's
// effective user. A key missing from the file reads as empty.
TSecrets ReadKeyFile(const std::filesystem::path& path);

}  // namespace hw
