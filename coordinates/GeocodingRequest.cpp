/*
 * Fetches a geocoding answer over HTTPS. RequestGeocoding reads the CA file from the ini settings
 * and the four proxy options from the database's OPTIONEN table at each call, and GeocodingProxy
 * turns them into the transport's proxy. The body is returned only for an ok answer; any exception
 * becomes the empty text. RedactGeocodingUrl stands apart: it is a pure string function that masks
 * a 32-hex-digit first path segment so the address can go into a log.
 */
#include "coordinates/GeocodingRequest.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>

#include "coordinates/Einstellungen.h"
#include "platform/HttpClient.h"
#include "platform/IniFile.h"
#include "platform/Text.h"
#include "takeover/QANDatenbank.h"

namespace hw {
namespace {

// 1 << 20 = 1,048,576 bytes, passed as the body limit of the GET.
constexpr std::size_t kMaxAnswerBytes = 1 << 20;
constexpr std::size_t kAccessKeyLength = 32;

// WERT of the row with exactly this NAME (first row), the empty text without one.
std::string ReadOptionExact(TDatabase& db, std::string_view statement) {
  const auto rs = OpenQuery(db, statement, {}, TExec{.Repeatable = true});
  return FieldAsStringDef(*rs, "WERT", "");
}

}  // namespace

std::optional<TCurlProxy> GeocodingProxy(std::string_view server, std::string_view port,
                                         std::string_view user, std::string_view password) {
  const std::string host = Trim(server);
  if (host.empty()) return std::nullopt;
  int number = 0;
  // " 3128 " gives 3128; "0", "70000", "abc" or an empty value fall back to kDefaultProxyPort.
  const bool portGiven = TryParseInt(Trim(port), number) && number >= 1 && number <= 65535;
  return TCurlProxy{.host = host,
                    .port = portGiven ? number : kDefaultProxyPort,
                    .user = std::string(user),
                    .password = std::string(password)};
}

std::string RequestGeocoding(TKontext& k, const std::string& url) noexcept {
  // Every failure ends in the empty answer and nothing else: the caller goes on with the street
  // master data and logs the (empty) answer.
  try {
    THttpsGet get{
        .url = url, .userAgent = std::string(kGeocodingUserAgent), .maxBodyBytes = kMaxAnswerBytes};
    const std::string caFile = Read(k.Ini, einstellungen::KoordinatenSslCa);
    // A relative setting is joined onto the program folder; an absolute one replaces the folder,
    // as the filesystem / operator does.
    if (!caFile.empty()) get.transport.caFile = (k.ProgramFolder / caFile).string();
    TDatabase& db = k.Database;
    const std::string server =
        ReadOptionExact(db, "SELECT WERT FROM OPTIONEN WHERE NAME='PROXY_SERVER'");
    const std::string port =
        ReadOptionExact(db, "SELECT WERT FROM OPTIONEN WHERE NAME='PROXY_PORT'");
    const std::string user =
        ReadOptionExact(db, "SELECT WERT FROM OPTIONEN WHERE NAME='PROXY_USERNAME'");
    const std::string password =
        ReadOptionExact(db, "SELECT WERT FROM OPTIONEN WHERE NAME='PROXY_PASSWORD'");
    get.transport.proxy = GeocodingProxy(server, port, user, password);
    THttpAnswer answer = HttpsGet(get);
    // A failed answer gives the empty text rather than an error body, so the caller never sees a
    // partial or error page.
    return answer.ok ? std::move(answer.body) : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

std::string RedactGeocodingUrl(std::string_view url) {
  const std::size_t scheme = url.find("://");
  // Skips the scheme's slashes; without "://" the search starts at the beginning, so the first
  // slash anywhere opens the path.
  const std::size_t slash = url.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
  if (slash == std::string_view::npos) return std::string(url);
  const std::size_t begin = slash + 1;
  // The segment ends at the next /, ? or #, or at the end of the address.
  const std::size_t end = std::min(url.find_first_of("/?#", begin), url.size());
  const std::string_view segment = url.substr(begin, end - begin);
  const bool isKey = segment.size() == kAccessKeyLength &&
                     std::all_of(segment.begin(), segment.end(),
                                 [](unsigned char c) { return std::isxdigit(c) != 0; });
  if (!isKey) return std::string(url);
  return std::string(url.substr(0, begin)) + "…" + std::string(url.substr(end));
}

}  // namespace hw
