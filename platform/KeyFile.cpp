// Reading the key file, refusing one that others could read or change.
#include "platform/KeyFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "platform/IniFile.h"

namespace hw {

TSecrets ReadKeyFile(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) {
    throw std::runtime_error("Schlüsseldatei " + path.string() + " fehlt");
  }
  if (!fs::is_regular_file(status)) {
    throw std::runtime_error("Schlüsseldatei " + path.string() + " ist keine gewöhnliche Datei");
  }
  const fs::perms open = fs::perms::group_all | fs::perms::others_all;
  if ((status.permissions() & open) != fs::perms::none) {
    throw std::runtime_error("Schlüsseldatei " + path.string() +
                             " ist für Gruppe oder andere zugänglich; nur der Eigentümer darf "
                             "sie lesen (chmod 600)");
  }
  // A file of another account could be read by that account, whatever its mode says.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid()) {
    throw std::runtime_error("Schlüsseldatei " + path.string() +
                             " gehört einem anderen Konto (uid " + std::to_string(st.st_uid) +
                             "); sie muss dem Konto des Dienstes gehören (chown)");
  }
  if (!std::ifstream(path)) {
    throw std::runtime_error("Schlüsseldatei " + path.string() + " kann nicht gelesen werden");
  }
  const TIniFile ini(path);
  return TSecrets{ini.ReadString("Secrets", "Passphrase"),
                  ini.ReadString("Secrets", "ChecksumInfix")};
}

}  // namespace hw
