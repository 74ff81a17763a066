/*
 * Builds the mail server URL and applies an account's login, STARTTLS and single-connection
 * settings to a libcurl transfer.
 */
#include "platform/MailAccount.h"

namespace hw {

std::string MailServerUrl(std::string_view protocol, const TMailAccount& account) {
  const bool v6 = account.host.find(':') != std::string::npos;
  return std::string(protocol) + (account.tls == TMailTls::Implicit ? "s" : "") + "://" +
         (v6 ? "[" + account.host + "]" : account.host) + ":" + std::to_string(account.port);
}

void UseMailAccount(TCurlTransfer& transfer, const TMailAccount& account) {
  transfer.Set(CURLOPT_USERNAME, account.user.c_str());
  transfer.Set(CURLOPT_PASSWORD, account.password.c_str());
  if (account.tls == TMailTls::StartTls) {
    transfer.Set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  }
  transfer.KeepOneConnection();
}

}  // namespace hw
