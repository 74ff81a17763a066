// HTTPS GET over the shared libcurl transport: one request, the answer's body when the server
// answered with a success status, and the reason otherwise.
#pragma once

#include <cstddef>
#include <string>

#include "platform/CurlTransport.h"

namespace hw {

struct THttpsGet {
  std::string url;  // https only; redirects are not followed
  std::string userAgent;
  // Longest body taken; a longer answer fails the request as soon as it is known to be longer.
  std::size_t maxBodyBytes = 1 << 20;
  TCurlTransport transport;
};

struct THttpAnswer {
  bool ok = false;    // the transfer completed with a 2xx status
  long status = 0;    // the HTTP status, 0 when none arrived
  std::string body;   // only when `ok`
  std::string error;  // why not `ok`; names neither the path nor a user or password
};

// Sends the request and waits for the answer within the transport's bounds. Never throws.
THttpAnswer HttpsGet(const THttpsGet& request) noexcept;

}  // namespace hw
