// A mailbox on the test command's Dovecot (tools/servers/dovecot.sh, HW_TEST_DC_* variables): a
// user of its own per test, whose maildir the test fills directly, as a mail server's delivery
// would, and whose sessions it can cut.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace hw::test {

// The ports of the test command's Dovecots: POP3 plain (STARTTLS offered), POP3 implicit TLS,
// and POP3 of the second Dovecot, which offers no TLS at all.
int DovecotPop3Port();
int DovecotPop3sPort();
int DovecotPlainPop3Port();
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
  // Delivers one mail (raw bytes): written into tmp/, then renamed into new/.
  void Deliver(std::string_view raw);
  // Mails in the mailbox now.
  int Count() const;
  // Ends every session of the user at once (doveadm kick), as a dropped connection would.
  void Kick();

 private:
  std::string user_;
  std::filesystem::path dovecotDir_;
  std::filesystem::path maildir_;
  int delivered_ = 0;
};

}  // namespace hw::test
