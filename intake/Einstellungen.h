// The keys of halvoranwache.ini that the intake channels read. The start sequence reads the
// Aktiv switches and intervals; the channels read the rest (and some switches again) at every
// run, so a change takes effect without a restart.
#pragma once

#include <string_view>

#include "platform/IniKeys.h"

namespace hw::einstellungen {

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
// With SSL: TLS through STLS after a plain connect instead of TLS from the first byte.
inline constexpr IniBool Pop3StartTls{"POP3", "STARTTLS", false};
// PEM file of the authorities that verify the server's certificate instead of the system's roots
// (a relative path is taken from the program folder).
inline constexpr IniText Pop3SslCa{"POP3", "SslCa", ""};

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
// As POP3/SslCa, for the IMAP connection; read at the start with the other connection settings.
inline constexpr IniText ImapSslCa{"IMAP", "SslCa", ""};

inline constexpr IniBool PocsagAktiv{"POCSAG", "Aktiv", false};
inline constexpr IniText PocsagHost{"POCSAG", "Host", "localhost"};
inline constexpr IniInteger PocsagPort{"POCSAG", "Port", 9300};
inline constexpr IniBool PocsagDical{"POCSAG", "DICAL", false};
inline constexpr IniBool PocsagLardis{"POCSAG", "Lardis", false};
inline constexpr IniBool PocsagReadDoppelpunkt{"POCSAG", "Read_Doppelpunkt", false};

inline constexpr IniBool ComportAktiv{"Comport", "Aktiv", false};
inline constexpr IniText ComportPort{"Comport", "Port", "COM1"};

inline constexpr IniBool CheckdirAktiv{"Checkdir", "Aktiv", false};
inline constexpr IniText CheckdirDir{"Checkdir", "Dir", ""};
inline constexpr IniBool CheckdirUtf8Decode{"Checkdir", "UTF8Decode", false};

inline constexpr IniText CheckabsenderAdresse{"Checkabsender", "Adresse", ""};

inline constexpr IniBool CheckSdsAktiv{"CheckSDS", "Aktiv", false};
inline constexpr IniText CheckSdsAbsender{"CheckSDS", "Absender", ""};
inline constexpr IniBool CheckSdsCheckAbsender{"CheckSDS", "CheckAbsender", true};
inline constexpr IniText CheckSdsRegEx{"CheckSDS", "RegEx", ""};

// Diagnostics for an outside observer, written by the mail and SDS runs here and by the service's
// life sign; the service never reads them back.
inline constexpr std::string_view DebugSection = "Debug";
inline constexpr std::string_view DebugLaststartcheckmail = "Laststartcheckmail";
inline constexpr std::string_view DebugLastendcheckmail = "Lastendcheckmail";
inline constexpr std::string_view DebugLastStartSdsCheck = "LastStartSDSCheck";
inline constexpr std::string_view DebugLastEndSdsCheck = "LastEndSDSCheck";

inline constexpr TIniKey kIntakeKeys[] = {
    Pop3Aktiv,
    Pop3Checktime,
    Pop3Host,
    Pop3Port,
    Pop3Username,
    Pop3Passwort,
    Pop3Ssl,
    Pop3Absender,
    Pop3ReplaceHtml,
    Pop3Utf8Decode,
    Pop3StartTls,
    Pop3SslCa,
    ImapAktiv,
    ImapChecktime,
    ImapHost,
    ImapPort,
    ImapUsername,
    ImapPasswort,
    ImapSsl,
    ImapStartTls,
    ImapAbsender,
    ImapMaue,
    ImapSslCa,
    PocsagAktiv,
    PocsagHost,
    PocsagPort,
    PocsagDical,
    PocsagLardis,
    PocsagReadDoppelpunkt,
    ComportAktiv,
    ComportPort,
    CheckdirAktiv,
    CheckdirDir,
    CheckdirUtf8Decode,
    CheckabsenderAdresse,
    CheckSdsAktiv,
    CheckSdsAbsender,
    CheckSdsCheckAbsender,
    CheckSdsRegEx,
};

}  // namespace hw::einstellungen
