// A mailbox on the test command's Dovecot (tools/servers/dovecot.sh, HW_TEST_DC_* variables): a
// user of its own per test, whose maildir the test fills directly, as a mail server's delivery
// would, whose sessions it can cut, and whose IMAP sessions it can read on the server's side.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hw::test {

// The ports of the test command's Dovecots: POP3 plain (STARTTLS offered), POP3 implicit TLS,
// and POP3 of the second Dovecot, which offers no TLS at all.
int DovecotPop3Port();
int DovecotPop3sPort();
int DovecotPlainPop3Port();
// The same for IMAP: plain (STARTTLS offered), implicit TLS, and the Dovecot without TLS.
int DovecotImapPort();
int DovecotImapsPort();
int DovecotPlainImapPort();
// Every user of the test Dovecots logs in with this password.
inline constexpr const char* kDovecotPassword = "testpw";

class TTestMailbox {
 public:
  // An empty mailbox for `user` (letters, digits, "_", "-"; in lower case, as Dovecot folds user
  // names) on the Dovecot that has its folder in `dovecotDir` (default: HW_TEST_DC_DIR); removed
  // with its mails at the end.
  explicit TTestMailbox(std::string user, std::filesystem::path dovecotDir = {});
  ~TTestMailbox();
  TTestMailbox(const TTestMailbox&) = delete;
  TTestMailbox& operator=(const TTestMailbox&) = delete;

  const std::string& User() const { return user_; }
  // Lets the user log in with `password` as well as with kDovecotPassword, until the mailbox goes
  // (the user's passwd file of the Dovecot). `password` must not contain ":" or a line break.
  void AddPassword(std::string_view password);
  // Delivers one mail (raw bytes): written into tmp/, then renamed into new/.
  void Deliver(std::string_view raw);
  // Delivers one mail that carries the \Deleted mark already (maildir flag T), as one that
  // another client marked, or a run that ended before its expunge.
  void DeliverMarkedDeleted(std::string_view raw);
  // Mails in the mailbox now, marked ones included.
  int Count() const;
  // Ends every session of the user at once (doveadm kick), as a dropped connection would, and
  // waits until the server has closed them.
  void Kick();
  // Removes the mail with `uid` from the INBOX at once, as another client would.
  void ExpungeByAnotherClient(std::uint32_t uid);
  // Every IMAP login from now on gets an untagged "* OK [ALERT] `text`".
  void SetAlert(std::string_view text);
  // The user's IMAP sessions so far, one per login, in the order they began: the commands each
  // received after its login, without tags (from the server's rawlog).
  std::vector<std::vector<std::string>> ImapSessions() const;

 private:
  std::string user_;
  std::filesystem::path dovecotDir_;
  std::filesystem::path Home() const { return dovecotDir_ / "home" / user_; }
  // Runs doveadm with `args` on the mailbox's Dovecot; its exit code and output.
  std::pair<int, std::string> Doveadm(const std::vector<std::string>& args) const;
  void Put(std::string_view raw, const std::filesystem::path& target);

  std::filesystem::path maildir_;
  int delivered_ = 0;
};

}  // namespace hw::test
