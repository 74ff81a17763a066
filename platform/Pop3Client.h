// A POP3 session over the shared libcurl transport: list, unique ids, retrieve, mark deleted,
// and QUIT with its answer checked, since the server deletes the marked messages only then.
// One connection per session: once it stands, a lost connection is reported instead of being
// replaced by a new one, in which the marks of the old one would be void and the message numbers
// might mean other messages.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/MailAccount.h"

namespace hw {

// A command failed; the text says why (libcurl's reason, and the server's "-ERR" line when it
// refused), naming neither the user nor the password.
class TPop3Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The connection is gone (closed by the server, dropped, or ended by a time-out): no further
// command of this session can succeed, and its marks are void.
class TPop3ConnectionLost : public TPop3Error {
 public:
  using TPop3Error::TPop3Error;
};

class TPop3Session {
 public:
  // No I/O yet; the first command connects and logs in. Throws TCurlError when libcurl refuses
  // a setting.
  explicit TPop3Session(const TMailAccount& account);
  TPop3Session(const TPop3Session&) = delete;
  TPop3Session& operator=(const TPop3Session&) = delete;
  // Closes the connection. Without a Quit before, libcurl still ends the session with QUIT,
  // whose answer nobody reads then.
  ~TPop3Session() = default;

  // LIST: the size in bytes of each message; entry i belongs to message number i + 1.
  std::vector<std::size_t> List();
  // UIDL: the unique id of each message by number, or none when the server refuses the command
  // (it is optional in POP3).
  std::optional<std::map<int, std::string>> Uidl();
  // RETR n: the message as the server holds it (CR LF line ends, dot-stuffing undone).
  std::string Retr(int number);
  // DELE n: marks the message; the server deletes it at a successful Quit.
  void Dele(int number);
  // QUIT, and the server's confirmation that it deleted the marked messages; throws when it
  // does not confirm. No command may follow.
  void Quit();

 private:
  // Runs one command; throws TPop3ConnectionLost or TPop3Error. `body` false: a one-line answer,
  // which libcurl hands over as header data.
  void Command(const std::string& path, const char* custom, bool body);

  TCurlTransfer transfer_;
  std::string base_;    // pop3://host:port or pop3s://host:port
  std::string header_;  // the one-line answers of the last command
  std::string body_;    // the multi-line answer of the last command
};

}  // namespace hw
