// Registration of the service with systemd: `--install` writes the unit QANeinsatzservice.service
// (automatic start, readiness and watchdog through sd_notify, a service account instead of root,
// a sandbox that lets the service write only where it keeps its files) and enables it,
// `--uninstall` disables and removes it. Messages for the administrator go to `out`.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "platform/UserAccount.h"

namespace hw {

inline constexpr const char* kUnitName = "QANeinsatzservice.service";
inline constexpr const char* kServiceDescription = "Service-Anwendung für Einsatzübernahme in QAN.";

struct TUnitInstall {
  std::filesystem::path executable;           // absolute path of halvoranwache
  std::optional<std::filesystem::path> home;  // --home of the installed service
  std::filesystem::path unitDir;              // folder of the unit file
  // With false only the unit file is written or removed: for a unit folder other than the
  // system's (a package's staging folder, a test), whose units systemctl does not manage.
  bool runSystemctl = true;
  std::optional<std::string> user;  // --user: the service account; see ServiceAccount
};

// The program folder of the installed service: --home, or else the folder of the executable.
std::filesystem::path ProgramFolder(const TUnitInstall& install);

// The account named `user`, or without a name the owner of `folder`. Throws std::runtime_error
// with a message for the administrator when there is no such account, or when the owner is root:
// the service runs as root only when the administrator names root himself.
TUserAccount ServiceAccount(const std::optional<std::string>& user,
                            const std::filesystem::path& folder);

// The unit file's text for the service running as `account`. Besides the program folder the
// service may write in `watchedDir`, the folder of the directory watch, when one is given.
// Throws std::invalid_argument for a path that a unit file cannot hold (a control character).
std::string UnitFileText(const TUnitInstall& install, const TUserAccount& account,
                         const std::optional<std::filesystem::path>& watchedDir = std::nullopt);

// Both return the process exit code: 0 on success, 1 after a failure that `out` explains.
// InstallUnit takes the watched directory from the ini file of the program folder, as it is now.
int InstallUnit(const TUnitInstall& install, std::ostream& out);
int UninstallUnit(const TUnitInstall& install, std::ostream& out);

}  // namespace hw
