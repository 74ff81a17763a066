// The online step of the coordinate search: the HTTPS GET of the geocoding address, through the
// proxy that the dispatch system's OPTIONEN name, with the user agent the geocoding service
// knows. The service puts RequestGeocoding into the context's GeocodingRequest seam.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/CurlTransport.h"
#include "takeover/Kontext.h"

namespace hw {

inline constexpr std::string_view kGeocodingUserAgent =
    "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0; MAAU)";
// The port of a proxy whose PROXY_PORT is missing or not a port number: the usual one of HTTP
// proxies (libcurl's own default, 1080, is the SOCKS port).
inline constexpr long kDefaultProxyPort = 8080;

// Requests `url` and returns the answer's body, or the empty text after any failure (the
// settings cannot be read, no connection, a time-out, a refused certificate, an HTTP error
// status, an answer longer than 1 MiB). Reads the proxy from OPTIONEN and the CA file
// (Koordinaten/SslCa, empty: the system's roots) at every call. Writes no log line: the caller
// logs the answer, and the address with its access key must not reach the log. Blocks for at
// most the connect time-out plus the transfer's bounds (see TCurlTransport).
std::string RequestGeocoding(TKontext& k, const std::string& url) noexcept;

// The proxy that the values of PROXY_SERVER, PROXY_PORT, PROXY_USERNAME and PROXY_PASSWORD
// describe: none when the server is empty; the port when PROXY_PORT is an integer from 1 to
// 65535, otherwise kDefaultProxyPort; basic authentication exactly when the user is not empty.
// Blanks around server and port are ignored.
std::optional<TCurlProxy> GeocodingProxy(std::string_view server, std::string_view port,
                                         std::string_view user, std::string_view password);

// `url` for a log line: its first path segment replaced by "…" when it is the access key of 32
// hexadecimal digits; otherwise unchanged.
std::string RedactGeocodingUrl(std::string_view url);

}  // namespace hw
