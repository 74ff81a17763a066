// A mailbox account as the POP3 and IMAP sessions use it, and the settings of a libcurl transfer
// that both make from it.
#pragma once

#include <string>
#include <string_view>

#include "platform/CurlTransport.h"

namespace hw {

// How the connection to the mail server is protected.
enum class TMailTls {
  None,      // plain text
  Implicit,  // TLS from the first byte (pop3s, imaps)
  StartTls,  // plain connect, then STLS or STARTTLS; a server that does not offer it is refused
};

struct TMailAccount {
  std::string host;
  int port = 0;
  std::string user;
  std::string password;  // sent only to the server; never part of an error text
  TMailTls tls = TMailTls::None;
  // TLS settings and bounds. The connect time-out covers TCP, TLS and the login; the stall and
  // total time-outs bound each command after it.
  TCurlTransport transport;
};

// "pop3://host:port", "imaps://host:port" and so on: `protocol` with an "s" for implicit TLS; an
// IPv6 address in brackets.
std::string MailServerUrl(std::string_view protocol, const TMailAccount& account);

// Sets user and password, STARTTLS as required (never a fall-back to plain text) when the
// account asks for it, and one connection for the transfer's life (KeepOneConnection). Throws
// TCurlError.
void UseMailAccount(TCurlTransfer& transfer, const TMailAccount& account);

}  // namespace hw
