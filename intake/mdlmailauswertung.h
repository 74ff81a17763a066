// The mail intake: the handling of one mail, which every mailbox shares (ProcessMail), the POP3
// mailbox, emptied as an alarm queue at every run of the service's poptimer (CheckPOP3), and the
// IMAP inbox, emptied at every run of its imaptimer over one connection kept between the runs
// (CheckIMAP). Mails are archived in the folder "old" of the program folder; their texts go to the
// evaluation's alarm entry points, which the caller passes in.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "intake/MailParser.h"
#include "platform/ImapClient.h"
#include "takeover/Kontext.h"

namespace hw {

// Where a mail's text goes: the evaluation's alarm entry points. Each creates or updates the
// incident and logs its own failures; an exception that escapes one is logged as a failure of
// the mail's handling. An empty one is such a failure, too.
struct TMailAuswertung {
  std::function<void(const std::string& text)> EvaluateAlarmText;
  // With IMAP/MAÜ set: the text of the mail's XML alarm document, or its text parts.
  std::function<void(const std::string& document)> EvaluateMaueXml;
};

// The handling of one parsed mail:
//  1. with Checkabsender/Adresse set, a mail from another sender (letter case aside) is logged
//     and left alone;
//  2. the text: the text bodies in order; with IMAP/MAÜ set, each part is logged ("Part n:",
//     n counting the leaves from 0, see TMailPart), and the first attachment whose name ends in
//     ".xml" (exactly so) is copied into "old" under the last component of its name (never
//     replacing an earlier copy: "_1", "_2", ... before the extension; a name that is no plain
//     file name gets a generated one) and its document, decoded by XML's rules, is the text;
//  3. without text, the body of a single-part mail; still without text, nothing more happens;
//  4. with POP3/ReplaceHTML set, the markup is removed, and with POP3/UTF8Decode set as well the
//     text's Windows-1252 bytes are read as UTF-8;
//  5. the text is archived as "old/alarmmail_dd_mm_yyyy_hh_nn_ss.txt" (Windows-1252, CR LF; a
//     name taken already gets "_1", "_2", ...), and handed to the evaluation (the MAÜ entry with
//     IMAP/MAÜ set), also when the archive or the XML copy could not be written.
// Never throws: every failure is logged.
void ProcessMail(TKontext& k, const TMailAuswertung& auswertung, const TMail& mail) noexcept;

// The mail in `raw`, parsed. When it cannot be read, logs why, saves `raw` unchanged as
// "old/alarmmail_dd_mm_yyyy_hh_nn_ss.eml", logs where, and returns none: the mailbox may then
// delete it. Throws std::runtime_error when that copy cannot be written; the mail must then stay.
std::optional<TMail> ReadMail(TKontext& k, std::string_view raw);

// The POP3 mailbox that section POP3 of the ini file names, read anew at every run.
class TPop3Postfach {
 public:
  // `k` must outlive the mailbox.
  TPop3Postfach(TKontext& k, TMailAuswertung auswertung);
  TPop3Postfach(const TPop3Postfach&) = delete;
  TPop3Postfach& operator=(const TPop3Postfach&) = delete;

  // One run: restarts the POP3 watchdog, notes its start in the ini file, connects (TLS as the
  // ini file says, certificate verified), and when mails are there and the database answers,
  // reads, handles and deletes each; a mail that cannot be fetched stays for the next run. The
  // deletions take effect with a confirmed QUIT; a mail handled in a session whose QUIT was not
  // confirmed is deleted unhandled by a later run (see TMailErledigt), and so is one whose
  // evaluation the end of the service cut short (see TJournal). Does nothing while POP3/Aktiv is
  // off. Never throws: a failed run is logged and holds back the life sign.
  void CheckPOP3() noexcept;

 private:
  void Run();

  TKontext& k_;
  TMailAuswertung auswertung_;
};

// The IMAP inbox that section IMAP of the ini file names, with its one connection, which stays
// open between the runs: the service's component imap.
class TImapPostfach {
 public:
  // Reads the connection settings of section IMAP now (host, port, user, password, SSL, STARTTLS,
  // SslCa); they hold until the next start. `events` are the connection's (see TImapEvents). No
  // I/O yet. `k` must outlive the mailbox.
  TImapPostfach(TKontext& k, TMailAuswertung auswertung, TImapEvents events);
  TImapPostfach(const TImapPostfach&) = delete;
  TImapPostfach& operator=(const TImapPostfach&) = delete;

  // Connects and logs in. Throws TImapError (or TCurlError) with the reason.
  void Connect();
  // The connection stands; one that the server has closed is noticed here (and reported).
  bool Connected();
  // The keep-alive: NOOP on the standing connection. Throws with the reason when it fails; the
  // connection is then lost and left to the next run.
  void Noop();

  // One run: notes its start in the ini file; connects when no connection stands (a failed
  // connect ends the run); selects the INBOX; when the database answers, expunges the deleted
  // marks an earlier run left, then for each mail not marked deleted, by UID: fetches it, checks
  // its sender against IMAP/Absender and handles it, and marks it deleted; expunges; notes its end.
  // A mail handled but not marked (a lost connection, a crash) is kept by UIDVALIDITY and UID in
  // imaperledigt.dat, and the next run only marks it; one whose evaluation the end of the service
  // cut short is marked without a second evaluation (see TJournal). A failed command ends the run,
  // which closes the connection and connects again at once. A failed run holds back the life sign.
  // Never throws: every failure is logged.
  void CheckIMAP() noexcept;

 private:
  TImapPostfach(TKontext& k, TMailAuswertung auswertung, TImapEvents events, TMailAccount account);
  void Run();
  void HandleMails(const TImapSelected& inbox, const std::vector<std::uint32_t>& uids);

  TKontext& k_;
  TMailAuswertung auswertung_;
  std::string mailboxKey_;
  TImapSession imap_;
};

}  // namespace hw
