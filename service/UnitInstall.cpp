// Writes and removes the systemd unit and asks systemctl to (de)activate it. Without systemd
// (a container, a chroot) systemctl cannot reload its units; the unit is still written and
// enabled where systemctl can do that offline, and every step that fails is reported.
#include "service/UnitInstall.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/Systemd.h"

namespace hw {
namespace {

namespace fs = std::filesystem;

// One ExecStart word in double quotes, with the characters systemd would expand escaped.
std::string UnitWord(const std::string& word) {
  std::string out = "\"";
  for (char c : word) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    if (c == '$') out += '$';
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

std::string UnitFileText(const TUnitInstall& install, const TUserAccount& account) {
  std::string exec = UnitWord(install.executable.string());
  if (install.home) exec += " --home " + UnitWord(install.home->string());
  return std::string("# QAN Einsatzservice\n") +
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
         // Handlers block the event loop while they talk to a mail server or the database;
         // the watchdog allows for their time-outs and only catches a loop that hangs.
         "WatchdogSec=180\n"
         "Restart=on-failure\n"
         "RestartSec=30\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

int InstallUnit(const TUnitInstall& install, std::ostream& out) {
  const fs::path folder = ProgramFolder(install);
  std::string text;
  try {
    text = UnitFileText(install, ServiceAccount(install.user, folder));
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
