// The keys of halvoranwache.ini that the service host reads itself (the database connection and
// the central-server link, read once by the start sequence) or writes (the life sign), and the
// table of every key the system knows, collected from the parts that own them.
#pragma once

#include <string_view>
#include <vector>

#include "platform/IniKeys.h"
#include "takeover/Database.h"

namespace hw {

// The ini file's name in the program folder.
inline constexpr const char* kIniFileName = "halvoranwache.ini";

namespace einstellungen {

inline constexpr IniText DatabaseName{"Database", "Database", "QANdb"};
inline constexpr IniText DatabaseHostname{"Database", "Hostname", "127.0.0.1"};
inline constexpr IniInteger DatabasePort{"Database", "Port", 3306};
inline constexpr IniText DatabaseUser{"Database", "User", "root"};
inline constexpr IniText DatabasePasswort{"Database", "Passwort", ""};
// CA file that verifies the server's certificate. Empty: TLS is used when the server offers it,
// but not verified and not required.
inline constexpr IniText DatabaseSslCa{"Database", "SslCa", ""};

inline constexpr IniText QanServerHost{"QAN-Server", "Host", "127.0.0.1"};
inline constexpr IniInteger QanServerPort{"QAN-Server", "Port", 2200};

// The life sign in section DebugSection (intake/Einstellungen.h).
inline constexpr std::string_view DebugLebenszeichen = "Lebenszeichen";

}  // namespace einstellungen

// Every key the system reads, each once, grouped by the part that owns it.
std::vector<TIniKey> KnownIniKeys();

// The connection to the dispatch database as section Database of `ini` gives it.
TConnectionParams DatabaseParams(const TIniFile& ini);

}  // namespace hw
