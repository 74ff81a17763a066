// Writes and removes the systemd unit and asks systemctl to (de)activate it. Without systemd
// (a container, a chroot) systemctl cannot reload its units; the unit is still written and
// enabled where systemctl can do that offline, and every step that fails is reported.
#include "service/UnitInstall.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "intake/Einstellungen.h"
#include "platform/ChildProcess.h"
#include "platform/IniFile.h"
#include "platform/Systemd.h"
#include "service/Einstellungen.h"

namespace hw {
namespace {

namespace fs = std::filesystem;

// One word of a unit setting in double quotes. Inside quotes systemd takes a backslash as
// making the next character literal; it expands "%" specifiers in every setting written here,
// and "$" variables in command lines only (`commandLine`). A control character has no form
// that every setting accepts, so it is refused.
std::string UnitWord(std::string_view word, bool commandLine) {
  std::string out = "\"";
  for (char c : word) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') {
      throw std::invalid_argument("Der Pfad \"" + std::string(word) +
                                  "\" enthält ein Steuerzeichen und kann nicht in die Unit-Datei "
                                  "geschrieben werden.");
    }
    if (c == '"' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    if (c == '$' && commandLine) out += '$';
    out += c;
  }
  return out + "\"";
}

// A setting that takes its value unquoted (User=, Group=): only specifiers need escaping.
std::string UnitValue(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

// True when one of `paths`, as written or with its symbolic links resolved, is one of `roots`
// or lies below one, compared component by component.
bool AnyUnder(const std::vector<fs::path>& paths, std::initializer_list<fs::path> roots) {
  const auto under = [&](const fs::path& path) {
    const fs::path normal = path.lexically_normal();
    return std::any_of(roots.begin(), roots.end(), [&](const fs::path& root) {
      return std::mismatch(root.begin(), root.end(), normal.begin(), normal.end()).first ==
             root.end();
    });
  };
  return std::any_of(paths.begin(), paths.end(), [&](const fs::path& path) {
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(path, ec);
    return under(path) || (!ec && under(resolved));
  });
}

// The folder of the directory watch as the ini file of the program folder names it now, made
// absolute; a relative name lies in the program folder.
std::optional<fs::path> WatchedDirectory(const fs::path& folder) {
  const std::string dir = Read(TIniFile(folder / kIniFileName), einstellungen::CheckdirDir);
  if (dir.empty()) return std::nullopt;
  return (folder / dir).lexically_normal();
}

// Runs systemctl with `args`; writes what went wrong to `out` and returns false on failure.
bool Systemctl(const std::vector<std::string>& args, std::ostream& out) {
  std::string line = "systemctl";
  for (const auto& a : args) line += " " + a;
  std::string program;
  for (const char* candidate : {"/usr/bin/systemctl", "/bin/systemctl"}) {
    if (access(candidate, X_OK) == 0) {
      program = candidate;
      break;
    }
  }
  if (program.empty()) {
    out << "systemctl ist nicht vorhanden; \"" << line << "\" bitte von Hand ausführen.\n";
    return false;
  }
  try {
    const TChildRun run = RunChildProcess(program, args, std::chrono::seconds(60));
    out << run.output;
    if (run.exitStatus == 0) return true;
    out << "\"" << line << "\" ist fehlgeschlagen"
        << (run.killed ? " (nach 60 s abgebrochen).\n"
                       : " (Status " + std::to_string(run.exitStatus) + ").\n");
  } catch (const std::exception& e) {
    out << "\"" << line << "\" kann nicht ausgeführt werden: " << e.what() << "\n";
  }
  return false;
}

}  // namespace

fs::path ProgramFolder(const TUnitInstall& install) {
  return install.home.value_or(install.executable.parent_path());
}

TUserAccount ServiceAccount(const std::optional<std::string>& user, const fs::path& folder) {
  if (user) {
    if (auto account = FindUserAccount(*user)) return *account;
    throw std::runtime_error("Das Benutzerkonto \"" + *user + "\" gibt es nicht.");
  }
  uid_t owner = 0;
  try {
    owner = FileOwner(folder);
  } catch (const std::system_error& e) {
    throw std::runtime_error(std::string("Der Eigentümer des Programmordners ist nicht "
                                         "feststellbar (") +
                             e.what() + "); bitte das Dienstkonto mit --user KONTO angeben.");
  }
  if (owner == 0) {
    throw std::runtime_error(
        "Der Programmordner " + folder.string() +
        " gehört root, der Dienst soll aber nicht als root laufen. Bitte ein Dienstkonto "
        "anlegen (etwa mit \"useradd --system\") und ihm den Programmordner übergeben oder es "
        "mit --user KONTO angeben; als root läuft der Dienst nur mit --user root.");
  }
  if (auto account = FindUserAccount(owner)) return *account;
  throw std::runtime_error("Der Eigentümer des Programmordners " + folder.string() + " (UID " +
                           std::to_string(owner) +
                           ") hat kein Benutzerkonto; bitte das Dienstkonto mit --user KONTO "
                           "angeben.");
}

std::string UnitFileText(const TUnitInstall& install, const TUserAccount& account,
                         const std::optional<fs::path>& watchedDir) {
  const fs::path folder = ProgramFolder(install);
  std::string exec = UnitWord(install.executable.string(), true);
  if (install.home) exec += " --home " + UnitWord(install.home->string(), true);
  std::string writable = UnitWord(folder.string(), false);
  std::vector<fs::path> used = {install.executable.parent_path(), folder};
  if (watchedDir) {
    // "-": a watched directory that does not exist yet must not keep the service from starting.
    writable += " " + UnitWord("-" + watchedDir->string(), false);
    used.push_back(*watchedDir);
  }
  std::string text = std::string("# QAN Einsatzservice\n") +
                     "[Unit]\n"
                     "Description=" +
                     kServiceDescription +
                     "\n"
                     "After=network-online.target mariadb.service\n"
                     "Wants=network-online.target\n"
                     "\n"
                     "[Service]\n"
                     "Type=notify\n"
                     "NotifyAccess=main\n"
                     "ExecStart=" +
                     exec +
                     "\n"
                     "User=" +
                     UnitValue(account.name) +
                     "\n"
                     "Group=" +
                     UnitValue(account.group) +
                     "\n"
                     "UMask=0027\n"
                     // Handlers block the event loop while they talk to a mail server or the
                     // database; the watchdog allows for their time-outs and only catches a loop
                     // that hangs.
                     "WatchdogSec=180\n"
                     "Restart=on-failure\n"
                     "RestartSec=30\n"
                     // The sandbox. The service writes only in its program folder (log, ini
                     // diagnostics, listdir.dat, old/) and in the watched directory (old/ there).
                     "NoNewPrivileges=yes\n"
                     "ProtectSystem=strict\n"
                     "ReadWritePaths=" +
                     writable + "\n";
  // ProtectHome=yes would hide a folder the service uses below /home, /root or /run/user, and
  // read-only adds nothing to ProtectSystem=strict, which keeps /home read-only outside
  // ReadWritePaths= already: so the setting is left out then. Likewise PrivateTmp= would give
  // the service an empty /tmp of its own instead of a folder there.
  if (!AnyUnder(used, {"/home", "/root", "/run/user"})) text += "ProtectHome=yes\n";
  if (!AnyUnder(used, {"/tmp", "/var/tmp"})) text += "PrivateTmp=yes\n";
  // Devices stay open (no PrivateDevices=, no DevicePolicy=): the serial port is any device path
  // the ini file names, USB adapters appear as ttyUSB or ttyACM, and DeviceAllow= by driver name
  // only covers drivers loaded when the service starts, so an adapter plugged in later would be
  // refused. Sockets: AF_UNIX for sd_notify and the local database socket, AF_INET and AF_INET6
  // for the central server, the database, mail, the decoder and geocoding; the serial port needs
  // no address family.
  text +=
      "ProtectKernelTunables=yes\n"
      "ProtectKernelModules=yes\n"
      "ProtectControlGroups=yes\n"
      "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6\n"
      "RestrictSUIDSGID=yes\n"
      "RestrictRealtime=yes\n"
      "LockPersonality=yes\n"
      "SystemCallArchitectures=native\n"
      "\n"
      "[Install]\n"
      "WantedBy=multi-user.target\n";
  return text;
}

int InstallUnit(const TUnitInstall& install, std::ostream& out) {
  const fs::path folder = ProgramFolder(install);
  std::string text;
  try {
    text = UnitFileText(install, ServiceAccount(install.user, folder), WatchedDirectory(folder));
  } catch (const std::exception& e) {
    out << e.what() << "\n";
    return 1;
  }
  const fs::path file = install.unitDir / kUnitName;
  std::error_code ec;
  fs::create_directories(install.unitDir, ec);
  {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f << text;
    f.flush();
    if (!f) {
      out << "Die Unit-Datei " << file.string() << " kann nicht geschrieben werden.\n";
      return 1;
    }
  }
  out << "Unit-Datei " << file.string() << " geschrieben.\n";
  if (!install.runSystemctl) {
    out << "Abweichender Unit-Ordner: systemctl wird nicht aufgerufen, die Unit ist nicht "
           "aktiviert.\n";
    return 0;
  }
  if (!SystemdBooted()) {
    out << "systemd läuft auf diesem System nicht; die Unit wird nur aktiviert, nicht neu "
           "geladen.\n";
  } else if (!Systemctl({"daemon-reload"}, out)) {
    return 1;
  }
  if (!Systemctl({"enable", kUnitName}, out)) return 1;
  out << kUnitName << " ist für den automatischen Start aktiviert.\n";
  return 0;
}

int UninstallUnit(const TUnitInstall& install, std::ostream& out) {
  const std::filesystem::path file = install.unitDir / kUnitName;
  int result = 0;
  if (install.runSystemctl && !Systemctl({"disable", kUnitName}, out)) result = 1;
  std::error_code ec;
  if (std::filesystem::remove(file, ec)) {
    out << "Unit-Datei " << file.string() << " entfernt.\n";
  } else if (ec) {
    out << "Die Unit-Datei " << file.string() << " kann nicht entfernt werden: " << ec.message()
        << "\n";
    return 1;
  } else {
    out << "Keine Unit-Datei " << file.string() << " vorhanden.\n";
  }
  if (install.runSystemctl && SystemdBooted() && !Systemctl({"daemon-reload"}, out)) result = 1;
  return result;
}

}  // namespace hw
