// getpwnam_r, getpwuid_r and getgrgid_r with a buffer that grows until the entry fits, and stat.
#include "platform/UserAccount.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace hw {
namespace {

// Runs one reentrant lookup `lookup(entry, buffer, size, result)`; false when there is no entry.
// The buffer grows while the C library says it is too small, up to a bound no real entry needs.
template <class Entry, class Lookup>
bool LookUp(Entry& entry, std::vector<char>& buffer, const Lookup& lookup, const char* what) {
  buffer.resize(4096);
  while (true) {
    Entry* result = nullptr;
    const int rc = lookup(&entry, buffer.data(), buffer.size(), &result);
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // Some NSS modules report a missing entry as one of these instead of success without one.
    if (rc == 0 || rc == ENOENT || rc == ESRCH) return result != nullptr;
    throw std::system_error(rc, std::generic_category(), what);
  }
}

// The account of `pw`, with the name of its primary group where the group database has one.
TUserAccount Account(const passwd& pw) {
  TUserAccount account{pw.pw_name, pw.pw_uid, std::to_string(pw.pw_gid)};
  group gr{};
  std::vector<char> buffer;
  if (LookUp(
          gr, buffer,
          [&](group* g, char* b, std::size_t n, group** r) {
            return getgrgid_r(pw.pw_gid, g, b, n, r);
          },
          "getgrgid_r")) {
    account.group = gr.gr_name;
  }
  return account;
}

// One passwd entry found by `lookup` (getpwnam_r or getpwuid_r), with its primary group.
template <class Lookup>
std::optional<TUserAccount> FindPasswd(const Lookup& lookup, const char* what) {
  passwd pw{};
  std::vector<char> buffer;  // holds the strings of `pw`
  if (!LookUp(pw, buffer, lookup, what)) return std::nullopt;
  return Account(pw);
}

}  // namespace

std::optional<TUserAccount> FindUserAccount(const std::string& name) {
  return FindPasswd([&](passwd* p, char* b, std::size_t n,
                        passwd** r) { return getpwnam_r(name.c_str(), p, b, n, r); },
                    "getpwnam_r");
}

std::optional<TUserAccount> FindUserAccount(uid_t uid) {
  return FindPasswd(
      [&](passwd* p, char* b, std::size_t n, passwd** r) { return getpwuid_r(uid, p, b, n, r); },
      "getpwuid_r");
}

uid_t FileOwner(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    throw std::system_error(errno, std::generic_category(), path.string());
  }
  return st.st_uid;
}

}  // namespace hw
