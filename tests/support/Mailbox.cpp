#include "tests/support/Mailbox.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "platform/Text.h"
#include "tests/support/Child.h"
#include "tests/support/TestDb.h"

namespace hw::test {
namespace {

// Dovecot's mail processes run as nobody:nogroup and must own what they read and rename.
void GiveToMailUser(const std::filesystem::path& path) {
  const passwd* user = ::getpwnam("nobody");
  const group* grp = ::getgrnam("nogroup");
  if (user == nullptr || grp == nullptr) throw std::runtime_error("no account nobody:nogroup");
  if (::chown(path.c_str(), user->pw_uid, grp->gr_gid) != 0)
    throw std::runtime_error("chown " + path.string() + " failed");
}

}  // namespace

int DovecotPop3Port() {
  return std::stoi(RequiredEnv("HW_TEST_DC_POP3"));
}
int DovecotPop3sPort() {
  return std::stoi(RequiredEnv("HW_TEST_DC_POP3S"));
}
int DovecotPlainPop3Port() {
  return std::stoi(RequiredEnv("HW_TEST_DC_PLAIN_POP3"));
}

TTestMailbox::TTestMailbox(std::string user, std::filesystem::path dovecotDir)
    : user_(LowerCase(user)),
      dovecotDir_(dovecotDir.empty() ? std::filesystem::path(RequiredEnv("HW_TEST_DC_DIR"))
                                     : std::move(dovecotDir)),
      maildir_(dovecotDir_ / "home" / user_ / "Maildir") {
  std::filesystem::remove_all(dovecotDir_ / "home" / user_);
  for (const char* sub : {"cur", "new", "tmp"}) std::filesystem::create_directories(maildir_ / sub);
  for (const auto& path : {dovecotDir_ / "home" / user_, maildir_, maildir_ / "cur",
                           maildir_ / "new", maildir_ / "tmp"}) {
    GiveToMailUser(path);
  }
}

TTestMailbox::~TTestMailbox() {
  std::error_code ignored;
  std::filesystem::remove_all(dovecotDir_ / "home" / user_, ignored);
}

void TTestMailbox::Deliver(std::string_view raw) {
  const std::string name =
      std::to_string(::getpid()) + "." + std::to_string(++delivered_) + ".test";
  const std::filesystem::path tmp = maildir_ / "tmp" / name;
  {
    std::ofstream out(tmp, std::ios::binary);
    out.write(raw.data(), static_cast<std::streamsize>(raw.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + tmp.string());
  }
  GiveToMailUser(tmp);
  std::filesystem::rename(tmp, maildir_ / "new" / name);
}

int TTestMailbox::Count() const {
  int count = 0;
  for (const char* sub : {"cur", "new"}) {
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(maildir_ / sub))
      ++count;
  }
  return count;
}

void TTestMailbox::Kick() {
  TChild doveadm({"/usr/bin/doveadm", "-c", (dovecotDir_ / "dovecot.conf").string(), "kick", user_},
                 dovecotDir_ / ("kick-" + user_ + ".log"));
  // Exit code 0: sessions were ended; any other: nobody was connected or doveadm failed.
  if (doveadm.Wait() != 0) throw std::runtime_error("doveadm kick " + user_ + " ended no session");
}

}  // namespace hw::test
