// Reading the key file through one descriptor, refusing one that others could read or change.
#include "platform/KeyFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/Fd.h"
#include "platform/IniFile.h"
#include "platform/RegularFile.h"
#include "platform/TextFile.h"

namespace hw {
namespace {

constexpr std::size_t kMaxKeyFileBytes = 64 * 1024;

[[noreturn]] void Refuse(const std::filesystem::path& path, const std::string& reason) {
  throw std::runtime_error("Schlüsseldatei " + path.string() + " " + reason);
}

[[noreturn]] void RefuseUnreadable(const std::filesystem::path& path, int err) {
  Refuse(path, std::string("kann nicht gelesen werden: ") + std::strerror(err));
}

// ReadKeyFile, also handing out the fstat of the file that was read.
TSecrets ReadKeyFile(const std::filesystem::path& path, struct stat& st) {
  const TFd fd(OpenNoFollow(path));
  if (fd.Get() < 0) {
    const int err = errno;
    if (err == ENOENT) Refuse(path, "fehlt");
    if (err == ELOOP) Refuse(path, "ist keine gewöhnliche Datei");  // a symlink
    RefuseUnreadable(path, err);
  }
  if (::fstat(fd.Get(), &st) != 0) RefuseUnreadable(path, errno);
  if (!S_ISREG(st.st_mode)) Refuse(path, "ist keine gewöhnliche Datei");
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    Refuse(path,
           "ist für Gruppe oder andere zugänglich; nur der Eigentümer darf sie lesen (chmod 600)");
  }
  // A file of another account could be read by that account, whatever its mode says.
  if (st.st_uid != ::geteuid()) {
    Refuse(path, "gehört einem anderen Konto (uid " + std::to_string(st.st_uid) +
                     "); sie muss dem Konto des Dienstes gehören (chown)");
  }
  std::string bytes;
  if (const int err = ReadUpTo(fd.Get(), kMaxKeyFileBytes, bytes); err != 0)
    RefuseUnreadable(path, err);
  if (bytes.size() > kMaxKeyFileBytes)
    Refuse(path, "ist größer als " + std::to_string(kMaxKeyFileBytes) + " Bytes");
  const std::string text = DecodeTextBytes(bytes);
  return TSecrets{IniTextValue(text, "Secrets", "Passphrase"),
                  IniTextValue(text, "Secrets", "ChecksumInfix")};
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

TSecrets ReadKeyFile(const std::filesystem::path& path) {
  struct stat st {};
  return ReadKeyFile(path, st);
}

TKeyFile::TKeyFile(std::filesystem::path path) : path_(std::move(path)) {}

const TSecrets& TKeyFile::Current() {
  struct stat now {};
  if (secrets_ && ::lstat(path_.c_str(), &now) == 0 && SameFile(now, readStat_)) return *secrets_;
  // Missing, changed or never read: read afresh; a failure leaves no stale copy behind.
  secrets_.reset();
  secrets_ = ReadKeyFile(path_, readStat_);
  return *secrets_;
}

}  // namespace hw
