// The mail intake: the handling of one mail, which every mailbox shares (ProcessMail), and the
// POP3 mailbox, emptied as an alarm queue at every run of the service's poptimer (CheckPOP3).
// Mails are archived in the folder "old" of the program folder; their texts go to the
// evaluation's alarm entry points, which the caller passes in.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "intake/MailParser.h"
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
  // confirmed is deleted unhandled by a later run (see TMailErledigt). Does nothing while
  // POP3/Aktiv is off. Never throws: a failed run is logged and holds back the life sign.
  void CheckPOP3() noexcept;

 private:
  void Run();

  TKontext& k_;
  TMailAuswertung auswertung_;
};

}  // namespace hw
