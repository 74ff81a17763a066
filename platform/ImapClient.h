// An IMAP session over the shared libcurl transport that stays connected from one use to the next:
// connect with login, SELECT, UID SEARCH, the sizes and the text of messages by UID, the deleted
// mark by UID, EXPUNGE and NOOP. libcurl raises no events, so the session reports them itself:
// connected, disconnected, and the [ALERT]s the server sends. One connection per session: once it
// stands, libcurl never opens another behind the session's back; a lost connection ends the
// session, and only Connect opens a new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CurlTransport.h"
#include "platform/ImapResponse.h"
#include "platform/MailAccount.h"

namespace hw {

// What the session reports, each when the request that brought it has ended: first connected,
// then the alerts in the order they came, then disconnected. An exception from a handler leaves
// the session's state as it is and escapes the call that raised the event.
struct TImapEvents {
  std::function<void()> OnConnected;     // a connect with login succeeded
  std::function<void()> OnDisconnected;  // a standing connection was found lost, or closed
  std::function<void(const std::string& text)> OnAlert;  // an [ALERT] response code, its text
};

// A command failed; the text says why (libcurl's reason, and the server's refusal when it
// refused), naming neither the user nor the password.
class TImapError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The connection is gone: the session is no longer connected, and OnDisconnected was reported.
// A command that fails on a standing connection ends with this when libcurl closed the connection
// over it; a refusal after which the connection still stands (the session stays connected) is a
// plain TImapError.
class TImapConnectionLost : public TImapError {
 public:
  using TImapError::TImapError;
};

class TImapSession {
 public:
  // No I/O yet.
  TImapSession(TMailAccount account, TImapEvents events);
  TImapSession(const TImapSession&) = delete;
  TImapSession& operator=(const TImapSession&) = delete;
  // Closes a standing connection with LOGOUT, without an event.
  ~TImapSession();

  // True while the connection stands. Notices, without a round trip, a connection that the server
  // has closed: reports it (OnDisconnected) and returns false.
  bool Connected();
  // Connects and logs in (closing a standing connection first); OnConnected on success. Throws
  // TImapError, or TCurlError when libcurl refuses a setting.
  void Connect();
  // Closes the connection with LOGOUT (waiting for the answer at most the stall time-out); reports
  // OnDisconnected when one stood.
  void Disconnect();

  // The commands below throw TImapConnectionLost (also when no connection stands) or TImapError.
  // SELECT of `mailbox` (letters, digits, ".", "_", "-", "/"): the following commands work in it.
  TImapSelected Select(std::string_view mailbox);
  // UID SEARCH `criteria` (such as "UNDELETED"): the UIDs found, ascending.
  std::vector<std::uint32_t> UidSearch(std::string_view criteria);
  // The size in bytes of every message of the mailbox, by UID. REQUIRES: the mailbox is not empty.
  std::map<std::uint32_t, std::size_t> UidSizes();
  // The message as the server holds it (CR LF line ends); the server marks it \Seen.
  std::string UidFetch(std::uint32_t uid);
  // Sets the \Deleted mark; the server keeps it, also when the connection ends.
  void UidMarkDeleted(std::uint32_t uid);
  // Removes the messages marked \Deleted (by anyone) from the mailbox.
  void Expunge();
  void Noop();

 private:
  // Runs one command on `path` (below the server's URL): a custom command, or none for libcurl's
  // own FETCH of the URL. Reports the events; throws as the commands above.
  void Command(const std::string& path, const char* custom);
  void MailboxCommand(const std::string& command);
  void Lost();
  static std::size_t HeaderLine(char* data, std::size_t size, std::size_t n, void* self) noexcept;

  TMailAccount account_;
  TImapEvents events_;
  std::string base_;         // imap://host:port or imaps://host:port
  std::string mailboxPath_;  // "/" and the selected mailbox
  // The connection; none while no session stands.
  std::unique_ptr<TCurlTransfer> transfer_;
  bool connected_ = false;
  std::string header_;  // every response line of the last command
  std::string body_;    // the untagged lines, or the message, of the last command
  std::vector<std::string> alerts_;
};

}  // namespace hw
