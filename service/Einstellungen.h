// The keys of halvoranwache.ini with their types and defaults, and typed reads over TIniFile.
// Every read looks at the file as it is at that moment, so a key read where it is used takes
// effect without a restart. The service writes only the diagnostic keys of section Debug.
#pragma once

#include <string>
#include <string_view>

#include "platform/IniFile.h"

namespace hw {

struct IniText {
  std::string_view section, key, def;
};
struct IniInteger {
  std::string_view section, key;
  int def;
};
struct IniBool {
  std::string_view section, key;
  bool def;
};

inline std::string Read(const TIniFile& ini, const IniText& k) {
  return ini.ReadString(k.section, k.key, k.def);
}
inline int Read(const TIniFile& ini, const IniInteger& k) {
  return ini.ReadInteger(k.section, k.key, k.def);
}
inline bool Read(const TIniFile& ini, const IniBool& k) {
  return ini.ReadBool(k.section, k.key, k.def);
}

namespace einstellungen {

// Database connection, read once by the start sequence.
inline constexpr IniText DatabaseName{"Database", "Database", "QANdb"};
inline constexpr IniText DatabaseHostname{"Database", "Hostname", "127.0.0.1"};
inline constexpr IniInteger DatabasePort{"Database", "Port", 3306};
inline constexpr IniText DatabaseUser{"Database", "User", "root"};
inline constexpr IniText DatabasePasswort{"Database", "Passwort", ""};
// CA file that verifies the server's certificate; empty uses the system's trust store.
inline constexpr IniText DatabaseSslCa{"Database", "SslCa", ""};

// Central-server link.
inline constexpr IniText QanServerHost{"QAN-Server", "Host", "127.0.0.1"};
inline constexpr IniInteger QanServerPort{"QAN-Server", "Port", 2200};

// Mail intake. Aktiv and Checktime are read by the start sequence; the POP3 run reads the
// others (and Aktiv again) at every run.
inline constexpr IniBool Pop3Aktiv{"POP3", "Aktiv", false};
inline constexpr IniInteger Pop3Checktime{"POP3", "Checktime", 15};
inline constexpr IniText Pop3Host{"POP3", "Host", ""};
inline constexpr IniInteger Pop3Port{"POP3", "Port", 110};
inline constexpr IniText Pop3Username{"POP3", "Username", ""};
inline constexpr IniText Pop3Passwort{"POP3", "Passwort", ""};
inline constexpr IniBool Pop3Ssl{"POP3", "SSL", false};
inline constexpr IniText Pop3Absender{"POP3", "Absender", ""};
inline constexpr IniBool Pop3ReplaceHtml{"POP3", "ReplaceHTML", false};
inline constexpr IniBool Pop3Utf8Decode{"POP3", "UTF8Decode", false};

inline constexpr IniBool ImapAktiv{"IMAP", "Aktiv", false};
inline constexpr IniInteger ImapChecktime{"IMAP", "Checktime", 15};
inline constexpr IniText ImapHost{"IMAP", "Host", ""};
inline constexpr IniInteger ImapPort{"IMAP", "Port", 143};
inline constexpr IniText ImapUsername{"IMAP", "Username", ""};
inline constexpr IniText ImapPasswort{"IMAP", "Passwort", ""};
inline constexpr IniBool ImapSsl{"IMAP", "SSL", true};
inline constexpr IniBool ImapStartTls{"IMAP", "STARTTLS", false};
inline constexpr IniText ImapAbsender{"IMAP", "Absender", ""};
inline constexpr IniBool ImapMaue{"IMAP", "MAÜ", false};

// POCSAG decoder and pager texts. Aktiv is read again by every reconnect check.
inline constexpr IniBool PocsagAktiv{"POCSAG", "Aktiv", false};
inline constexpr IniText PocsagHost{"POCSAG", "Host", "localhost"};
inline constexpr IniInteger PocsagPort{"POCSAG", "Port", 9300};
inline constexpr IniBool PocsagDical{"POCSAG", "DICAL", false};
inline constexpr IniBool PocsagLardis{"POCSAG", "Lardis", false};
inline constexpr IniBool PocsagReadDoppelpunkt{"POCSAG", "Read_Doppelpunkt", false};
inline constexpr IniBool PocsagUtf8{"POCSAG", "UTF8", false};
inline constexpr IniBool PocsagAnsi{"POCSAG", "ANSI", false};
inline constexpr IniText PocsagTrennzeichen{"POCSAG", "Trennzeichen", "*"};

inline constexpr IniBool ComportAktiv{"Comport", "Aktiv", false};
inline constexpr IniText ComportPort{"Comport", "Port", "COM1"};

inline constexpr IniBool CheckdirAktiv{"Checkdir", "Aktiv", false};
inline constexpr IniText CheckdirDir{"Checkdir", "Dir", ""};
inline constexpr IniBool CheckdirUtf8Decode{"Checkdir", "UTF8Decode", false};

inline constexpr IniText CheckabsenderAdresse{"Checkabsender", "Adresse", ""};

// SDS polling. Aktiv is read again when the central server announces a new message.
inline constexpr IniBool CheckSdsAktiv{"CheckSDS", "Aktiv", false};
inline constexpr IniText CheckSdsAbsender{"CheckSDS", "Absender", ""};
inline constexpr IniBool CheckSdsCheckAbsender{"CheckSDS", "CheckAbsender", true};
inline constexpr IniText CheckSdsRegEx{"CheckSDS", "RegEx", ""};

// Incident takeover and dispatch proposal.
inline constexpr IniBool BmaAktiv{"BMA", "Aktiv", false};
inline constexpr IniBool CheckdoppeltIgnore{"Checkdoppelt", "Ignore", false};
inline constexpr IniBool CompleteStichwortByEinsatzartStichwort{"CompleteStichwort",
                                                                "ByEinsatzartStichwort", true};
inline constexpr IniBool CompleteStichwortByStichwortKlartext{"CompleteStichwort",
                                                              "ByStichwortKlartext", true};
inline constexpr IniBool CheckHausnummerAktiv{"CheckHausnummer", "Aktiv", false};
inline constexpr IniBool KonvertGkAktiv{"KonvertGK", "Aktiv", false};
inline constexpr IniText EnrLeitstelleDbField{"ENR_Leitstelle", "DB-Field", "interne_nummer"};
inline constexpr IniBool VorschlagAktiv{"Vorschlag", "Aktiv", true};
inline constexpr IniBool VorschlagMonitor{"Vorschlag", "Monitor", true};
inline constexpr IniBool VorschlagLoad{"Vorschlag", "Load", true};
inline constexpr IniText VorschlagPlatz{"Vorschlag", "Platz", ""};

// Field mapping of the XML alarm format.
inline constexpr IniText MaueMeldebild{"MAÜ", "Meldebild", "SCHLAGWORT"};
inline constexpr IniText MaueBemerkungEinsatzort{"MAÜ", "BemerkungEinsatzort", "BEMERKUNG"};
inline constexpr IniText MaueBemerkungEinsatzanlass{"MAÜ", "BemerkungEinsatzanlass", "MELDUNG"};

// Online geocoding request template. Its address carries the geocoding service's access key,
// so it has no built-in value: an installation that geocodes online sets it here.
inline constexpr IniText KoordinatenUrl{"Koordinaten", "URL", ""};

// Diagnostics the service writes for an outside observer and never reads back.
inline constexpr std::string_view DebugSection = "Debug";
inline constexpr std::string_view DebugLebenszeichen = "Lebenszeichen";
inline constexpr std::string_view DebugLaststartcheckmail = "Laststartcheckmail";
inline constexpr std::string_view DebugLastendcheckmail = "Lastendcheckmail";
inline constexpr std::string_view DebugLastStartSdsCheck = "LastStartSDSCheck";
inline constexpr std::string_view DebugLastEndSdsCheck = "LastEndSDSCheck";

}  // namespace einstellungen
}  // namespace hw
