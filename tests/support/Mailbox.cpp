/*
 * Sets up a Dovecot user of its own per test: a home folder and maildir on disk, handed to
 * nobody:nogroup, and removed together with the user's passwd file when the object goes. Mails are
 * written into tmp/ and then renamed into new/ or cur/. Their names are made of the process id and
 * a running counter, so each delivery gets a fresh name. Other operations run doveadm with the
 * Dovecot's own configuration file and capture its exit code and output through a log file.
 * ImapSessions reads the server's rawlog files in the user's home. The port getters read
 * HW_TEST_DC_* variables.
 */
#include "tests/support/Mailbox.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "platform/Text.h"
#include "platform/TextFile.h"
#include "tests/support/Child.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestDb.h"
#include "tests/support/Waiting.h"

namespace hw::test {
namespace {

// Dovecot's mail processes run as nobody:nogroup and must own what they read and rename.
void GiveToMailUser(const std::filesystem::path& path) {
  // Both accounts are looked up on every call; on a system that lacks either one, every mailbox
  // setup fails.
  const passwd* user = ::getpwnam("nobody");
  const group* grp = ::getgrnam("nogroup");
  if (user == nullptr || grp == nullptr) throw std::runtime_error("no account nobody:nogroup");
  if (::chown(path.c_str(), user->pw_uid, grp->gr_gid) != 0)
    throw std::runtime_error("chown " + path.string() + " failed");
}

}  // namespace

// std::stoi throws when the variable's text does not start with a number.
int DovecotPop3Port() {
  return std::stoi(RequiredEnv("HW_TEST_DC_POP3"));
}
int DovecotPop3sPort() {
  return std::stoi(RequiredEnv("HW_TEST_DC_POP3S"));
}
int DovecotPlainPop3Port() {
  return std::stoi(RequiredEnv("HW_TEST_DC_PLAIN_POP3"));
}
int DovecotImapPort() {
  return std::stoi(RequiredEnv("HW_TEST_DC_IMAP"));
}
int DovecotImapsPort() {
  return std::stoi(RequiredEnv("HW_TEST_DC_IMAPS"));
}
int DovecotPlainImapPort() {
  return std::stoi(RequiredEnv("HW_TEST_DC_PLAIN_IMAP"));
}

// The user name is lower-cased, so "Alice_1" becomes "alice_1" and the paths and passwd entry
// match the name Dovecot folds to.
TTestMailbox::TTestMailbox(std::string user, std::filesystem::path dovecotDir)
    : user_(LowerCase(user)),
      dovecotDir_(dovecotDir.empty() ? std::filesystem::path(RequiredEnv("HW_TEST_DC_DIR"))
                                     : std::move(dovecotDir)),
      maildir_(dovecotDir_ / "home" / user_ / "Maildir") {
  // Removing the home first gives an empty mailbox even when an earlier run left mails behind.
  std::filesystem::remove_all(Home());
  for (const char* sub : {"cur", "new", "tmp"}) std::filesystem::create_directories(maildir_ / sub);
  std::filesystem::create_directories(Home() / "rawlog");
  // create_directories leaves these owned by the test process; each is handed over, the home
  // included, because Dovecot renames files inside them.
  for (const auto& path : {Home(), maildir_, maildir_ / "cur", maildir_ / "new", maildir_ / "tmp",
                           Home() / "rawlog"}) {
    GiveToMailUser(path);
  }
}

// Errors go into `ignored`, so the destructor does not throw; the passwd file exists only after
// AddPassword.
TTestMailbox::~TTestMailbox() {
  std::error_code ignored;
  std::filesystem::remove_all(dovecotDir_ / "home" / user_, ignored);
  std::filesystem::remove(dovecotDir_ / "passwd" / user_, ignored);
}

void TTestMailbox::Put(std::string_view raw, const std::filesystem::path& target) {
  // Writing under tmp/ and renaming afterwards means Dovecot never lists a partly written mail.
  const std::filesystem::path tmp = maildir_ / "tmp" / target.filename();
  {
    std::ofstream out(tmp, std::ios::binary);
    out.write(raw.data(), static_cast<std::streamsize>(raw.size()));
    // The inner scope closes the file before its owner changes and it is renamed.
    if (!out.flush()) throw std::runtime_error("cannot write " + tmp.string());
  }
  GiveToMailUser(tmp);
  std::filesystem::rename(tmp, target);
}

void TTestMailbox::Deliver(std::string_view raw) {
  // With pid 4242, the third delivery becomes new/4242.3.test; DeliverMarkedDeleted shares the
  // same counter.
  Put(raw, maildir_ / "new" /
               (std::to_string(::getpid()) + "." + std::to_string(++delivered_) + ".test"));
}

void TTestMailbox::DeliverMarkedDeleted(std::string_view raw) {
  // ":2," starts the maildir flags, so the fourth delivery would be cur/4242.4.test:2,T.
  Put(raw, maildir_ / "cur" /
               (std::to_string(::getpid()) + "." + std::to_string(++delivered_) + ".test:2,T"));
}

void TTestMailbox::AddPassword(std::string_view password) {
  // A ':' would split the passwd line into extra fields, and a line break would start another
  // entry.
  if (password.find_first_of(":\r\n") != std::string_view::npos) {
    throw std::invalid_argument("password not usable in Dovecot's passwd file");
  }
  const std::filesystem::path file = dovecotDir_ / "passwd" / user_;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  // "{PLAIN}" is Dovecot's scheme prefix for an unhashed password; truncating means a later call
  // replaces the earlier password.
  out << user_ << ":{PLAIN}" << password << "\n" << std::flush;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Only cur/ and new/ are counted; tmp/ holds mails not yet delivered.
int TTestMailbox::Count() const {
  int count = 0;
  for (const char* sub : {"cur", "new"}) {
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(maildir_ / sub))
      ++count;
  }
  return count;
}

std::pair<int, std::string> TTestMailbox::Doveadm(const std::vector<std::string>& args) const {
  const std::filesystem::path output = dovecotDir_ / ("doveadm-" + user_ + ".log");
  // Removing the old log first keeps the output of an earlier call out of this result.
  std::filesystem::remove(output);
  std::vector<std::string> argv = {"/usr/bin/doveadm", "-c",
                                   (dovecotDir_ / "dovecot.conf").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  TChild doveadm(argv, output);
  // When Wait gives no exit code, doveadm counts as not having ended.
  const std::optional<int> code = doveadm.Wait();
  if (!code) throw std::runtime_error("doveadm did not end");
  return {*code, FileBytes(output)};
}

void TTestMailbox::Kick() {
  // Exit code 0: sessions were ended; any other: nobody was connected or doveadm failed.
  if (Doveadm({"kick", user_}).first != 0)
    throw std::runtime_error("doveadm kick " + user_ + " ended no session");
  // The server's processes end a moment later; "who" lists the user until they have.
  const bool ended = WaitUntil([&] {
    // A line that starts with the user name and a space is one of the user's sessions; the wait
    // ends once none is listed.
    for (const std::string& line : SplitLines(Doveadm({"who", user_}).second)) {
      if (line.starts_with(user_ + " ")) return false;
    }
    return true;
  });
  if (!ended) throw std::runtime_error("the sessions of " + user_ + " did not end");
}

void TTestMailbox::ExpungeByAnotherClient(std::uint32_t uid) {
  const auto [code, output] =
      Doveadm({"expunge", "-u", user_, "mailbox", "INBOX", "uid", std::to_string(uid)});
  // doveadm's output goes into the exception text for diagnosis.
  if (code != 0) throw std::runtime_error("doveadm expunge failed: " + output);
}

void TTestMailbox::SetAlert(std::string_view text) {
  // The stream truncates the file, so the latest text replaces any earlier alert.
  const std::filesystem::path file = Home() / "alert.txt";
  std::ofstream out(file, std::ios::binary);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

std::vector<std::vector<std::string>> TTestMailbox::ImapSessions() const {
  // One "*.in" file per session, each line "<unix time> <tag> <command>".
  std::vector<std::pair<std::string, std::vector<std::string>>> sessions;
  for (const auto& entry : std::filesystem::directory_iterator(Home() / "rawlog")) {
    if (entry.path().extension() != ".in") continue;
    std::vector<std::string> commands;
    std::string begin;  // the time of its first command
    for (const std::string& line : SplitLines(FileBytes(entry.path()))) {
      // For "1234 a1 SELECT INBOX", `tag` is 4 and `command` is 7, which gives begin "1234" and
      // the command "SELECT INBOX".
      const std::size_t tag = line.find(' ');
      const std::size_t command = line.find(' ', tag + 1);
      // Lines with fewer than two spaces hold no command and are skipped.
      if (tag == std::string::npos || command == std::string::npos) continue;
      if (commands.empty()) begin = line.substr(0, tag);
      commands.push_back(line.substr(command + 1));
    }
    sessions.emplace_back(begin, std::move(commands));
  }
  // Pairs compare their start times as strings first, which matches numeric order for times with
  // equal digit counts; a session with no commands has an empty start and sorts first.
  std::sort(sessions.begin(), sessions.end());
  std::vector<std::vector<std::string>> result;
  for (auto& session : sessions) result.push_back(std::move(session.second));
  return result;
}

}  // namespace hw::test
