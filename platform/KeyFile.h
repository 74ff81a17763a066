// The secrets of the service that do not belong in the ini file: the pass phrase of the telegram
// link and the infix of the journal checksum. They live in "halvoranwache.key" in the program
// folder, in ini form:
//   [Secrets]
//   Passphrase=...
//   ChecksumInfix=...
// The file must be readable by the service account only.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace hw {

// The link pass phrase has this many characters (bytes of its UTF-8), as the central server's.
inline constexpr std::size_t kPassphraseLength = 48;

struct TSecrets {
  std::string Passphrase;
  std::string ChecksumInfix;
};

// Reads the key file. The file is opened once (a symlink is not followed, a FIFO does not block)
// and checked and read through that one descriptor, so the file that passed the checks is the
// file that is read. Throws std::runtime_error, naming the file and the reason but never a
// secret, when the file is missing, not a regular file, unreadable, larger than 64 KiB, open to
// group or others (any permission bit beyond the owner's), or owned by an account other than
// the process's effective user. A key missing from the file reads as empty.
TSecrets ReadKeyFile(const std::filesystem::path& path);

// The key file for a service that keeps running while an administrator changes it.
class TKeyFile {
 public:
  explicit TKeyFile(std::filesystem::path path);
  TKeyFile(const TKeyFile&) = delete;
  TKeyFile& operator=(const TKeyFile&) = delete;

  // The secrets as the file holds them now: read at the first call and again whenever the file
  // changed since (device, inode, size, modification or status-change time, checked with one
  // lstat per call); otherwise the copy of the last read. A change that keeps inode and size and
  // falls within the file system's time stamp granularity goes unseen until the next change.
  // Throws std::runtime_error as ReadKeyFile does (never containing a secret) when the file is
  // missing, insecure or unreadable; the copy of the last read is dropped then.
  const TSecrets& Current();

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::optional<TSecrets> secrets_;
  struct stat readStat_ {};  // the file as it was when `secrets_` was read
};

}  // namespace hw
