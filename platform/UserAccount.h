// Accounts of the system's user database (passwd and group, through NSS) and the owner of a
// file: what the service's installation needs to decide which account the service runs as.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace hw {

struct TUserAccount {
  std::string name;
  uid_t uid = 0;
  // The name of the account's primary group, or its number when the group has no name.
  std::string group;
};

// The account of that name, or of that user id; nullopt when there is none. Throws
// std::system_error when the user database cannot be read.
std::optional<TUserAccount> FindUserAccount(const std::string& name);
std::optional<TUserAccount> FindUserAccount(uid_t uid);

// The user id of the owner of `path` (symbolic links followed). Throws std::system_error naming
// the path when it cannot be examined.
uid_t FileOwner(const std::filesystem::path& path);

}  // namespace hw
