// The small disk: unshare, mount and a filler file.
#include "tests/support/SmallDisk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace hw::test {
namespace {

namespace fs = std::filesystem;

constexpr unsigned long kDiskFlags = MS_NOSUID | MS_NODEV;

std::string Failed(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// Writes `text` to a file of /proc; the reason when it fails, else the empty text.
std::string WriteProc(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return Failed(std::string("open ") + path);
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const std::string reason = written ? "" : Failed(std::string("write ") + path);
  ::close(fd);
  return reason;
}

// Makes the calling process root of a user namespace of its own (mapped to its own user and group)
// with a mount namespace; the reason when it cannot, else the empty text.
std::string EnterOwnUserNamespace() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
    return Failed("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
  for (const auto& [path, text] : std::vector<std::pair<const char*, std::string>>{
           {"/proc/self/setgroups", "deny"},
           {"/proc/self/uid_map", "0 " + std::to_string(uid) + " 1"},
           {"/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"}}) {
    if (std::string reason = WriteProc(path, text); !reason.empty()) return reason;
  }
  return "";
}

// The reason why the process cannot have a mount namespace of its own, or the empty text once it
// is in one: plainly (root with CAP_SYS_ADMIN), else as root of a user namespace of its own.
std::string EnterOwnMountNamespace() {
  const std::string plain = ::unshare(CLONE_NEWNS) == 0 ? "" : Failed("unshare(CLONE_NEWNS)");
  if (!plain.empty()) {
    if (const std::string user = EnterOwnUserNamespace(); !user.empty()) {
      return plain + "; " + user +
             " (neither root with CAP_SYS_ADMIN nor unprivileged user namespaces)";
    }
  }
  // Nothing mounted here may reach the system's namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return Failed("mount --make-rprivate /");
  return "";
}

void Require(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(Failed(what));
}

}  // namespace

TSmallDisk::TSmallDisk(fs::path folder, std::size_t bytes)
    : folder_(std::move(folder)), filler_(folder_ / ".filler") {
  static const std::string noNamespace = EnterOwnMountNamespace();
  if (!noNamespace.empty())
    throw std::runtime_error("no mount namespace of the test's own: " + noNamespace);
  TempDir kept;
  fs::copy(folder_, kept.path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  Require(::mount("tmpfs", folder_.c_str(), "tmpfs", kDiskFlags, options.c_str()) == 0,
          "mount tmpfs on " + folder_.string());
  fs::copy(kept.path(), folder_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

TSmallDisk::~TSmallDisk() {
  if (readOnly_) ::umount2(folder_.c_str(), MNT_DETACH);
  ::umount2(folder_.c_str(), MNT_DETACH);
}

void TSmallDisk::Fill() {
  const int fd = ::open(filler_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Require(fd >= 0, "open " + filler_.string());
  const std::vector<char> zeros(65536, 0);
  for (;;) {
    const ssize_t n = ::write(fd, zeros.data(), zeros.size());
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    const int err = n < 0 ? errno : ENOSPC;
    ::close(fd);
    errno = err;
    Require(err == ENOSPC, "write " + filler_.string());
    return;
  }
}

void TSmallDisk::Free() {
  Require(::unlink(filler_.c_str()) == 0, "unlink " + filler_.string());
}

void TSmallDisk::SetReadOnly(bool readOnly) {
  if (readOnly == readOnly_) return;
  if (readOnly) {
    // A second mount of the same disk on top: files opened before stay on the writable one below.
    Require(::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) == 0,
            "mount --bind " + folder_.string());
    Require(::mount(nullptr, folder_.c_str(), nullptr,
                    MS_REMOUNT | MS_BIND | MS_RDONLY | kDiskFlags, nullptr) == 0,
            "mount -o remount,ro " + folder_.string());
  } else {
    Require(::umount2(folder_.c_str(), MNT_DETACH) == 0, "umount " + folder_.string());
  }
  readOnly_ = readOnly;
}

}  // namespace hw::test
