#include "intake/mdlmailauswertung.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "evaluation/Datenverarbeitung.h"
#include "intake/Diagnosezeit.h"
#include "intake/Einstellungen.h"
#include "intake/Journal.h"
#include "intake/MailErledigt.h"
#include "platform/FormatSettings.h"
#include "platform/IniKeys.h"
#include "platform/Pop3Client.h"
#include "platform/Text.h"
#include "platform/TextFile.h"
#include "takeover/VorDemSchreiben.h"

namespace hw {
namespace {

namespace ini = einstellungen;
using std::chrono::milliseconds;

// The bounds of the mail servers' connections: the connect (TCP, TLS and login), then each
// command. Far below a third of the systemd watchdog (180 s), so that a stalled server cannot
// stop the service.
constexpr milliseconds kConnectTimeout{4000};
constexpr milliseconds kStallTimeout{15000};
constexpr milliseconds kCommandTimeout{45000};
// A mail larger than this is not fetched (it stays on the server, logged at every run).
constexpr std::size_t kMaxMailBytes = 64u << 20;
// Longest file name taken from an attachment, in bytes (file systems allow 255).
constexpr std::size_t kMaxNameBytes = 200;
// The mails handled but not yet deleted for good (see TMailErledigt): POP3 by UIDL until a
// confirmed QUIT, IMAP by UIDVALIDITY and UID until the deleted mark is set.
constexpr const char* kPop3ErledigtFile = "pop3erledigt.dat";
constexpr const char* kImapErledigtFile = "imaperledigt.dat";
constexpr const char* kDatenbankGestoert =
    "e-Mails werden nicht ausgelesen, da die Datenbankverbindung gestört ist.";

std::filesystem::path ArchiveFolder(const TKontext& k) {
  const std::filesystem::path folder = k.ProgramFolder / "old";
  std::filesystem::create_directories(folder);
  return folder;
}

std::string ArchiveStamp(const TKontext& k) {
  return FormatDateTime("dd_mm_yyyy_hh_nn_ss", k.Clock.Now(), GermanFormatSettings());
}

// The last component of an attachment's name: what follows its last "/" or "\".
std::string_view LastComponent(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// `last` when it is a plain file name, otherwise the empty text: empty, "." or "..", too long,
// or holding a control character.
std::string PlainFileName(std::string_view last) {
  if (last.empty() || last == "." || last == ".." || last.size() > kMaxNameBytes) return {};
  for (const char c : last) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
  }
  return std::string(last);
}

// From the last "." on, or empty when the name has none ("." and ".." have none).
std::string Extension(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos || fileName == "." || fileName == "..") return {};
  return std::string(fileName.substr(dot));
}

// Copies the XML attachment into "old" under `plainName`, or a generated name when that is empty;
// a copy that cannot be written costs the copy, not the alarm. Returns the document's text.
std::string TakeXmlAttachment(TKontext& k, const TMailPart& part, const std::string& plainName) {
  try {
    const std::string stem =
        plainName.empty() ? "anhang_" + ArchiveStamp(k)
                          : plainName.substr(0, plainName.size() - Extension(plainName).size());
    WriteNewFile(ArchiveFolder(k), stem, ".xml", part.content);
  } catch (const std::exception& e) {
    k.Log.Add(3, std::string("XML-Anhang konnte nicht gespeichert werden: ") + e.what());
  }
  return DecodeXmlBytes(part.content);
}

// Steps 1 to 3 of the handling: the text to archive and evaluate, or none when the sender is
// not the allowed one.
std::optional<std::string> MailText(TKontext& k, const TMail& mail, bool maue) {
  const std::string allowed = LowerCase(Read(k.Ini, ini::CheckabsenderAdresse));
  if (!allowed.empty() && allowed != LowerCase(mail.sender)) {
    k.Log.Add(5,
              "Mail wird ignoriert, da Absenderadresse und zulässige Absenderadresse "
              "unterschiedlich sind (" +
                  allowed + " < > " + LowerCase(mail.sender) + ")");
    return std::nullopt;
  }
  std::string text;
  for (std::size_t n = 0; n < mail.parts.size(); ++n) {
    const TMailPart& part = mail.parts[n];
    if (part.isText) text += part.text;
    if (!maue) continue;
    const std::string_view last = LastComponent(part.fileName);
    const std::string extension = Extension(last);
    k.Log.Add(7, "Part " + std::to_string(n) + ": " + part.contentType + " " + part.fileName +
                     " - " + extension);
    if (!part.isText && extension == ".xml") {
      text = TakeXmlAttachment(k, part, PlainFileName(last));
      break;
    }
  }
  if (text.empty()) text = mail.body;
  return text;
}

std::string WithoutHtml(TKontext& k, std::string text) {
  if (!Read(k.Ini, ini::Pop3ReplaceHtml)) return text;
  k.Log.Add(7, "Mail vor Entfernen HTML: " + text);
  text = RemoveHtmlTags(text);
  k.Log.Add(7, "Mail nach Entfernen HTML: " + text);
  if (Read(k.Ini, ini::Pop3Utf8Decode)) {
    k.Log.Add(7, "Mail vor UTF8-Decode: " + text);
    text = AnsiBytesAsUtf8(text);
  }
  k.Log.Add(7, "HTML aus der Mail entfernt.");
  return text;
}

void Evaluate(const std::function<void(const std::string&)>& entry, const std::string& text) {
  if (!entry) throw std::runtime_error("keine Alarmauswertung angeschlossen");
  entry(text);
}

// The keys of one mailbox's section.
struct TPostfachKeys {
  const IniText& host;
  const IniInteger& port;
  const IniText& user;
  const IniText& password;
  const IniBool& ssl;
  const IniBool& startTls;
  const IniText& sslCa;
};
constexpr TPostfachKeys kPop3Keys{ini::Pop3Host,     ini::Pop3Port, ini::Pop3Username,
                                  ini::Pop3Passwort, ini::Pop3Ssl,  ini::Pop3StartTls,
                                  ini::Pop3SslCa};
constexpr TPostfachKeys kImapKeys{ini::ImapHost,     ini::ImapPort, ini::ImapUsername,
                                  ini::ImapPasswort, ini::ImapSsl,  ini::ImapStartTls,
                                  ini::ImapSslCa};

TMailAccount MailAccount(const TKontext& k, const TPostfachKeys& keys) {
  TMailAccount account{
      .host = Read(k.Ini, keys.host),
      .port = Read(k.Ini, keys.port),
      .user = Read(k.Ini, keys.user),
      .password = Read(k.Ini, keys.password),
  };
  if (Read(k.Ini, keys.ssl))
    account.tls = Read(k.Ini, keys.startTls) ? TMailTls::StartTls : TMailTls::Implicit;
  const std::string caFile = Read(k.Ini, keys.sslCa);
  if (!caFile.empty()) account.transport.caFile = (k.ProgramFolder / caFile).string();
  account.transport.connectTimeout = kConnectTimeout;
  account.transport.stallTimeout = kStallTimeout;
  account.transport.totalTimeout = kCommandTimeout;
  return account;
}

// Whose ids a TMailErledigt keeps: the server and the user.
std::string MailboxKey(const TMailAccount& account) {
  return account.host + ":" + std::to_string(account.port) + "/" + account.user;
}

void CheckMailSize(std::size_t bytes) {
  if (bytes > kMaxMailBytes) {
    throw std::runtime_error("Nachricht ist größer als " + std::to_string(kMaxMailBytes) +
                             " Bytes und wird nicht abgerufen");
  }
}

// Where a mailbox records the mails it handles (see TJournal): the journal, and the mailbox's
// scope in it.
struct TMailJournal {
  TJournal journal;
  std::string scope;
};

// Reads a fetched mail and handles it, unless the sender that `absender` allows is another one.
// A mail with an `id` (UIDL, UIDVALIDITY.UID) is recorded in the journal before it is handled, so
// that after a restart one whose handling ended before it wrote anything is handled again, and one
// handled or cut short while writing is not; its record goes once the mail is deleted on the
// server. `number` names the mail in the log. Throws when an
// unreadable mail cannot be saved; it must stay on the server then.
void HandleMail(TKontext& k, const TMailAuswertung& auswertung, std::string_view raw,
                const IniText& absender, TMailJournal& journal, const std::string* id,
                const std::string& number) {
  const std::optional<TMail> mail = ReadMail(k, raw);
  if (!mail) return;
  const TJournalDecision decision =
      id ? journal.journal.Begin(journal.scope, *id, raw) : TJournalDecision::Evaluate;
  if (decision == TJournalDecision::Evaluated) {
    k.Log.Add(3, "Nachricht %s wurde vor einem Neustart bereits ausgewertet und wird nur gelöscht.",
              {number});
    return;
  }
  if (decision == TJournalDecision::Interrupted) {
    k.Log.Add(1,
              "Die Auswertung der Nachricht %s wurde durch ein Ende des Dienstes unterbrochen; sie "
              "wird nicht erneut ausgewertet, bitte den Einsatz prüfen.",
              {number});
    return;
  }
  const std::string allowed = Read(k.Ini, absender);
  if (!allowed.empty() && LowerCase(mail->sender) != LowerCase(allowed)) {
    k.Log.Add(6, "Nachricht wird auf Grund ungültigen Absenders (" + mail->sender + ") ignoriert.");
  } else {
    const TVorDemSchreiben vorDemSchreiben(k, [&] {
      if (id) journal.journal.Writing(journal.scope, *id);
    });
    ProcessMail(k, auswertung, *mail);
  }
  if (id) journal.journal.Evaluated(journal.scope, *id);
}

void LogAlreadyHandled(TKontext& k, const std::string& number) {
  k.Log.Add(6, "Nachricht " + number + " wurde bereits verarbeitet und wird nur gelöscht.");
}

void LogMessageError(TKontext& k, const std::string& number, const std::exception& e) {
  k.Log.Add(3, "Fehler bei Nachricht " + number + ": " + e.what());
}

// A UIDL is 1 to 70 printable characters; anything else cannot be kept as one.
bool UsableUid(const std::string& uid) {
  if (uid.empty() || uid.size() > 70) return false;
  for (const char c : uid) {
    if (c < 0x21 || c > 0x7E) return false;
  }
  return true;
}

}  // namespace

void ProcessMail(TKontext& k, const TMailAuswertung& auswertung, const TMail& mail) noexcept {
  bool maue = false;
  std::string text;
  try {
    maue = Read(k.Ini, ini::ImapMaue);
    std::optional<std::string> found = MailText(k, mail, maue);
    if (!found || found->empty()) return;
    text = std::move(*found);
  } catch (const std::exception& e) {
    k.Log.Add(3, std::string("Fehler beim Auslesen der Mail: ") + e.what());
    return;
  }
  try {
    text = WithoutHtml(k, std::move(text));
    // An archive that cannot be written costs the archive, not the alarm.
    try {
      WriteNewFile(ArchiveFolder(k), "alarmmail_" + ArchiveStamp(k), ".txt", AnsiCrLfBytes(text));
    } catch (const std::exception& e) {
      k.Log.Add(3, std::string("Mail konnte nicht archiviert werden: ") + e.what());
    }
    Evaluate(maue ? auswertung.EvaluateMaueXml : auswertung.EvaluateAlarmText, text);
  } catch (const std::exception& e) {
    k.Log.Add(3, std::string("Fehler bei der Mailverarbeitung: ") + e.what());
  }
}

std::optional<TMail> ReadMail(TKontext& k, std::string_view raw) {
  try {
    return ParseMail(raw);
  } catch (const TMailParseError& e) {
    k.Log.Add(3, std::string("Fehler beim Auslesen der Mail: ") + e.what());
  }
  const std::filesystem::path copy =
      WriteNewFile(ArchiveFolder(k), "alarmmail_" + ArchiveStamp(k), ".eml", raw);
  k.Log.Add(3, "Die unlesbare Mail wurde unverändert gesichert: " + copy.string());
  return std::nullopt;
}

TPop3Postfach::TPop3Postfach(TKontext& k, TMailAuswertung auswertung)
    : k_(k), auswertung_(std::move(auswertung)) {}

void TPop3Postfach::CheckPOP3() noexcept {
  try {
    if (!Read(k_.Ini, ini::Pop3Aktiv)) return;
    if (k_.RestartErrortimer) k_.RestartErrortimer();
    WriteDebugTime(k_, ini::DebugLaststartcheckmail);
    Run();
  } catch (const std::exception& e) {
    k_.Log.Add(3, std::string("Fehler bei Überprüfung des POP3-Postfachs: ") + e.what());
    k_.ResetLebenszeichenTimer();
  }
}

void TPop3Postfach::Run() {
  const TMailAccount account = MailAccount(k_, kPop3Keys);
  TPop3Session session(account);
  const std::vector<std::size_t> sizes = session.List();
  if (!sizes.empty()) {
    k_.Log.Add(7, "e-Mails vorhanden.");
    if (!k_.CheckDB()) {
      k_.Log.Add(1, kDatenbankGestoert);
      k_.ResetLebenszeichenTimer();
      return;  // the session closes without having marked anything
    }
  }
  std::map<int, std::string> uids;
  if (!sizes.empty()) {
    if (std::optional<std::map<int, std::string>> listed = session.Uidl()) {
      uids = std::move(*listed);
    } else {
      k_.Log.Add(4,
                 "Der POP3-Server nennt keine UIDL: eine Mail, deren Löschen er nicht bestätigt, "
                 "wird im nächsten Lauf erneut verarbeitet.");
    }
  }
  std::erase_if(uids, [](const auto& entry) { return !UsableUid(entry.second); });
  TMailErledigt erledigt(k_.Log, k_.ProgramFolder / kPop3ErledigtFile, MailboxKey(account));
  TMailJournal journal{{k_.Log, k_.ProgramFolder / kJournalFile}, "POP3 " + MailboxKey(account)};
  std::set<std::string> onServer;
  for (const auto& [number, uid] : uids) onServer.insert(uid);
  erledigt.KeepOnly(onServer);
  journal.journal.KeepOnly(journal.scope, {onServer.begin(), onServer.end()});

  std::vector<std::string> deleted;
  for (int n = 1; n <= static_cast<int>(sizes.size()); ++n) {
    try {
      const auto uid = uids.find(n);
      const bool known = uid != uids.end();
      if (known && erledigt.Contains(uid->second)) {
        LogAlreadyHandled(k_, std::to_string(n));
      } else {
        CheckMailSize(sizes[n - 1]);
        const std::string raw = session.Retr(n);
        k_.Log.Add(7, "Lese Nachricht " + std::to_string(n));
        HandleMail(k_, auswertung_, raw, ini::Pop3Absender, journal, known ? &uid->second : nullptr,
                   std::to_string(n));
        if (known) erledigt.Add(uid->second);
      }
      k_.Log.Add(7, "Lösche Nachricht " + std::to_string(n));
      session.Dele(n);
      k_.Log.Add(7, "Nachricht gelöscht: " + std::to_string(n));
      if (known) deleted.push_back(uid->second);
    } catch (const TPop3ConnectionLost&) {
      throw;  // no further message can be read or deleted in this session
    } catch (const std::exception& e) {
      LogMessageError(k_, std::to_string(n), e);
    }
  }
  session.Quit();
  erledigt.Forget(deleted);
  journal.journal.Done(journal.scope, deleted);
  WriteDebugTime(k_, ini::DebugLastendcheckmail);
}

TImapPostfach::TImapPostfach(TKontext& k, TMailAuswertung auswertung, TImapEvents events)
    : TImapPostfach(k, std::move(auswertung), std::move(events), MailAccount(k, kImapKeys)) {}

TImapPostfach::TImapPostfach(TKontext& k, TMailAuswertung auswertung, TImapEvents events,
                             TMailAccount account)
    : k_(k),
      auswertung_(std::move(auswertung)),
      mailboxKey_(MailboxKey(account)),
      imap_(std::move(account), std::move(events)) {}

void TImapPostfach::Connect() {
  imap_.Connect();
}

bool TImapPostfach::Connected() {
  return imap_.Connected();
}

void TImapPostfach::Noop() {
  imap_.Noop();
}

void TImapPostfach::CheckIMAP() noexcept {
  try {
    WriteDebugTime(k_, ini::DebugLaststartcheckmail);
    if (!imap_.Connected()) {
      k_.Log.Add(5, "Verbinde zu IMAP-Server.");
      try {
        imap_.Connect();
      } catch (const std::exception& e) {
        k_.Log.Add(3, std::string("Verbindungsfehler IMAP: ") + e.what());
        imap_.Disconnect();
        k_.ResetLebenszeichenTimer();
        return;
      }
    }
    try {
      Run();
    } catch (const std::exception& e) {
      k_.Log.Add(3, std::string("Verbindungsfehler2 IMAP: ") + e.what());
      k_.ResetLebenszeichenTimer();
      imap_.Disconnect();
      try {
        imap_.Connect();
      } catch (const std::exception& again) {
        k_.Log.Add(3, std::string("Fehler bei Überprüfung des IMAP-Postfachs: ") + again.what());
      }
    }
  } catch (const std::exception& e) {
    k_.Log.Add(3, std::string("Fehler bei Überprüfen des IMAP-Postfachs: ") + e.what());
  }
}

void TImapPostfach::Run() {
  const TImapSelected inbox = imap_.Select("INBOX");
  if (inbox.exists > 0) k_.Log.Add(7, std::to_string(inbox.exists) + " e-Mails vorhanden.");
  if (!k_.CheckDB()) {
    k_.Log.Add(1, kDatenbankGestoert);
    k_.ResetLebenszeichenTimer();
    return;
  }
  std::vector<std::uint32_t> uids;
  if (inbox.exists > 0) uids = imap_.UidSearch("UNDELETED");
  // Deleted marks of a run that ended before its expunge: those mails were handled.
  if (uids.size() < inbox.exists) imap_.Expunge();
  HandleMails(inbox, uids);
  imap_.Expunge();
  WriteDebugTime(k_, ini::DebugLastendcheckmail);
}

void TImapPostfach::HandleMails(const TImapSelected& inbox,
                                const std::vector<std::uint32_t>& uids) {
  std::map<std::uint32_t, std::size_t> sizes;
  if (!uids.empty()) sizes = imap_.UidSizes();
  // A UID names the same mail only as long as UIDVALIDITY stays; without it, no mail can be
  // recognised as handled.
  std::map<std::uint32_t, std::string> ids;
  if (inbox.uidValidity) {
    for (const std::uint32_t uid : uids)
      ids[uid] = std::to_string(*inbox.uidValidity) + "." + std::to_string(uid);
  } else if (!uids.empty()) {
    k_.Log.Add(4,
               "Der IMAP-Server nennt keine UIDVALIDITY: eine Mail, deren Löschmarke nicht "
               "gesetzt wird, wird im nächsten Lauf erneut verarbeitet.");
  }
  TMailErledigt erledigt(k_.Log, k_.ProgramFolder / kImapErledigtFile, mailboxKey_);
  TMailJournal journal{{k_.Log, k_.ProgramFolder / kJournalFile}, "IMAP " + mailboxKey_};
  std::set<std::string> onServer;
  for (const auto& [uid, id] : ids) onServer.insert(id);
  erledigt.KeepOnly(onServer);
  journal.journal.KeepOnly(journal.scope, {onServer.begin(), onServer.end()});

  std::vector<std::string> marked;
  for (const std::uint32_t uid : uids) {
    const std::string number = std::to_string(uid);
    const auto id = ids.find(uid);
    const bool known = id != ids.end();
    try {
      if (known && erledigt.Contains(id->second)) {
        LogAlreadyHandled(k_, number);
      } else {
        const auto size = sizes.find(uid);
        if (size == sizes.end()) continue;  // expunged by another client meanwhile
        CheckMailSize(size->second);
        HandleMail(k_, auswertung_, imap_.UidFetch(uid), ini::ImapAbsender, journal,
                   known ? &id->second : nullptr, number);
        if (known) erledigt.Add(id->second);
      }
      imap_.UidMarkDeleted(uid);
      if (known) marked.push_back(id->second);
    } catch (const TImapConnectionLost&) {
      throw;  // nothing more can be read or marked in this session
    } catch (const std::exception& e) {
      LogMessageError(k_, number, e);
    }
  }
  erledigt.Forget(marked);
  journal.journal.Done(journal.scope, marked);
}

}  // namespace hw
