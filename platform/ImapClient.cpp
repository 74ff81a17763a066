// libcurl speaks IMAP one command per transfer: the URL names the mailbox (and, for its own FETCH,
// the UID), a custom request the command. The untagged lines of a custom command arrive as the
// body; every response line (greeting, login, untagged and tagged replies) arrives as header data,
// which is where the [ALERT]s and the server's refusals are found. libcurl selects the URL's
// mailbox itself before the first command in it on a connection.
#include "platform/ImapClient.h"

#include <limits>

namespace hw {
namespace {

bool PlainMailboxName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-' || c == '/';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

TImapSession::TImapSession(TMailAccount account, TImapEvents events)
    : account_(std::move(account)),
      events_(std::move(events)),
      base_(MailServerUrl("imap", account_)) {}

TImapSession::~TImapSession() = default;

bool TImapSession::Connected() {
  if (!connected_) return false;
  if (!transfer_->PeerClosed()) return true;
  Lost();
  return false;
}

void TImapSession::Connect() {
  Disconnect();
  transfer_ = std::make_unique<TCurlTransfer>(account_.transport);
  TCurlTransfer& t = *transfer_;
  t.Set(CURLOPT_PROTOCOLS_STR, "imap,imaps");
  UseMailAccount(t, account_);
  // libcurl would drop a connection idle for two minutes before the next command; the session,
  // not libcurl, decides when its connection ends.
  t.Set(CURLOPT_MAXAGE_CONN, std::numeric_limits<long>::max());
  t.Set(CURLOPT_HEADERFUNCTION, &TImapSession::HeaderLine);
  t.Set(CURLOPT_HEADERDATA, static_cast<void*>(this));
  t.Set(CURLOPT_WRITEFUNCTION, &CurlAppend);
  t.Set(CURLOPT_WRITEDATA, static_cast<void*>(&body_));
  // Any command logs in first; NOOP asks nothing more.
  Command("/", "NOOP");
}

void TImapSession::Disconnect() {
  const bool was = connected_;
  connected_ = false;
  transfer_.reset();
  if (was && events_.OnDisconnected) events_.OnDisconnected();
}

void TImapSession::Lost() {
  connected_ = false;
  transfer_.reset();  // libcurl has closed the connection, or finds it closed
  if (events_.OnDisconnected) events_.OnDisconnected();
}

std::size_t TImapSession::HeaderLine(char* data, std::size_t size, std::size_t n,
                                     void* self) noexcept {
  try {
    auto* session = static_cast<TImapSession*>(self);
    const std::string_view line(data, size * n);
    session->header_.append(line);
    if (std::optional<std::string> alert = AlertText(line))
      session->alerts_.push_back(std::move(*alert));
    return size * n;
  } catch (const std::exception&) {
    return 0;  // ends the transfer with a write error
  }
}

void TImapSession::Command(const std::string& path, const char* custom) {
  if (!transfer_) throw TImapConnectionLost("keine Verbindung zum IMAP-Server");
  header_.clear();
  body_.clear();
  alerts_.clear();
  transfer_->Set(CURLOPT_URL, (base_ + path).c_str());
  transfer_->Set(CURLOPT_CUSTOMREQUEST, custom);
  const std::string error = transfer_->Perform();
  const bool wasConnected = connected_;
  const bool lost =
      !error.empty() && wasConnected && transfer_->ConnectionSocket() == CURL_SOCKET_BAD;
  if (error.empty()) {
    connected_ = true;
  } else if (!wasConnected) {
    transfer_.reset();  // a connect that failed leaves no session
  }

  if (connected_ && !wasConnected && events_.OnConnected) events_.OnConnected();
  const std::vector<std::string> alerts = std::move(alerts_);
  alerts_.clear();
  if (events_.OnAlert) {
    for (const std::string& alert : alerts) events_.OnAlert(alert);
  }
  if (error.empty()) return;
  const std::string refusal = Refusal(header_);
  if (lost) {
    Lost();
    throw TImapConnectionLost(refusal.empty() ? "Verbindung zum IMAP-Server verloren: " + error
                                              : error + " (" + refusal + ")");
  }
  throw TImapError(refusal.empty() ? error : error + " (" + refusal + ")");
}

void TImapSession::MailboxCommand(const std::string& command) {
  if (mailboxPath_.empty()) throw TImapError("kein IMAP-Postfach gewählt");
  Command(mailboxPath_, command.c_str());
}

TImapSelected TImapSession::Select(std::string_view mailbox) {
  if (!PlainMailboxName(mailbox)) {
    throw TImapError("ungültiger Name eines IMAP-Postfachs: " + std::string(mailbox));
  }
  mailboxPath_ = "/" + std::string(mailbox);
  // Without a mailbox in the URL, libcurl sends the command as it is and hands over its answer.
  Command("/", ("SELECT " + std::string(mailbox)).c_str());
  return ParseSelect(body_);
}

std::vector<std::uint32_t> TImapSession::UidSearch(std::string_view criteria) {
  MailboxCommand("UID SEARCH " + std::string(criteria));
  return ParseSearch(body_);
}

std::map<std::uint32_t, std::size_t> TImapSession::UidSizes() {
  MailboxCommand("UID FETCH 1:* (RFC822.SIZE)");
  return ParseSizes(body_);
}

std::string TImapSession::UidFetch(std::uint32_t uid) {
  if (mailboxPath_.empty()) throw TImapError("kein IMAP-Postfach gewählt");
  // libcurl's own FETCH, the only one that hands over the message's literal.
  Command(mailboxPath_ + ";UID=" + std::to_string(uid), nullptr);
  return std::move(body_);
}

void TImapSession::UidMarkDeleted(std::uint32_t uid) {
  MailboxCommand("UID STORE " + std::to_string(uid) + " +FLAGS.SILENT (\\Deleted)");
}

void TImapSession::Expunge() {
  MailboxCommand("EXPUNGE");
}

void TImapSession::Noop() {
  Command("/", "NOOP");
}

}  // namespace hw
