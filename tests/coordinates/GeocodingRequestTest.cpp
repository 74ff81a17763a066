// The online geocoding request against the geocoding stand-in (tools/geocoder-sim) and the test
// command's tinyproxy, with the proxy settings in OPTIONEN of a real database; and the pure
// helpers for the proxy values and the address in log lines.
#include "coordinates/GeocodingRequest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "takeover/QANDatenbank.h"
#include "tests/support/GeocodingServers.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestKontext.h"

namespace hw {
namespace {

// The access-key segment that every request URL carries in its first path segment; the redaction
// cases check that it is hidden.
const std::string kKey = "0f3c9a7e5b1d4c2a8e6f0b9d7c5a3e1f";
const TCurlGlobal curlGlobal;  // before any test, as main does it

// Blank or whitespace-only servers give no proxy, and surrounding whitespace is trimmed. A
// hexadecimal port is accepted: 0x1F91 = 4096 + 3840 + 144 + 1 = 8081. A port that is not one
// whole number from 1 to 65535 falls back to kDefaultProxyPort. An empty user is kept, and the
// password always passes through.
TEST(GeocodingProxy, TakesTheFourOptionValues) {
  struct Case {
    const char *server, *port, *user;
    std::optional<TCurlProxy> expected;
  };
  const Case cases[] = {
      {"", "3128", "u", std::nullopt},
      {" \t", "3128", "u", std::nullopt},
      {"proxy.lan", "3128", "", TCurlProxy{"proxy.lan", 3128, "", "pw"}},
      {" proxy.lan ", " 3128 ", "u", TCurlProxy{"proxy.lan", 3128, "u", "pw"}},
      {"proxy.lan", "0x1F91", "u", TCurlProxy{"proxy.lan", 8081, "u", "pw"}},
      // Not a port number: ignored, the usual HTTP proxy port applies.
      {"proxy.lan", "", "u", TCurlProxy{"proxy.lan", kDefaultProxyPort, "u", "pw"}},
      {"proxy.lan", "31 28", "u", TCurlProxy{"proxy.lan", kDefaultProxyPort, "u", "pw"}},
      {"proxy.lan", "3128a", "u", TCurlProxy{"proxy.lan", kDefaultProxyPort, "u", "pw"}},
      {"proxy.lan", "0", "u", TCurlProxy{"proxy.lan", kDefaultProxyPort, "u", "pw"}},
      {"proxy.lan", "65536", "u", TCurlProxy{"proxy.lan", kDefaultProxyPort, "u", "pw"}},
      {"proxy.lan", "-80", "u", TCurlProxy{"proxy.lan", kDefaultProxyPort, "u", "pw"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.server) + "|" + c.port + "|" + c.user);
    const std::optional<TCurlProxy> proxy = GeocodingProxy(c.server, c.port, c.user, "pw");
    // The presence check comes first, so c.expected is dereferenced only when both sides hold a
    // proxy.
    ASSERT_EQ(proxy.has_value(), c.expected.has_value());
    if (!proxy) continue;
    EXPECT_EQ(proxy->host, c.expected->host);
    EXPECT_EQ(proxy->port, c.expected->port);
    EXPECT_EQ(proxy->user, c.expected->user);
    EXPECT_EQ(proxy->password, c.expected->password);
  }
}

// Only a first path segment that is exactly the key is replaced, whatever the case of its
// hexadecimal letters. The same key in the query, one character shorter or one character longer,
// is left alone, as are an address without a path and the empty string.
TEST(RedactGeocodingUrl, HidesTheAccessKeySegmentOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://geo.example/" + kKey + "/search?q=Grosse+Strasse&format=json",
       "https://geo.example/…/search?q=Grosse+Strasse&format=json"},
      {"https://geo.example:8443/" + kKey, "https://geo.example:8443/…"},
      {"https://geo.example/" + kKey + "?q=x", "https://geo.example/…?q=x"},
      {"geo.example/0F3C9A7E5B1D4C2A8E6F0B9D7C5A3E1F/search", "geo.example/…/search"},
      // No key in the first segment: unchanged.
      {"https://geo.example/search?q=" + kKey, "https://geo.example/search?q=" + kKey},
      {"https://geo.example/" + kKey.substr(1) + "/search",
       "https://geo.example/" + kKey.substr(1) + "/search"},
      {"https://geo.example/" + kKey + "0/search", "https://geo.example/" + kKey + "0/search"},
      {"https://geo.example", "https://geo.example"},
      {"", ""},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(RedactGeocodingUrl(url), expected) << url;
}

// The database is created once for the whole suite in SetUpTestSuite, before any fixture is
// constructed, so k can read *db_ when it is initialised. Each test gets a fresh TestKontext, a
// fresh geocoder simulator and the proxy settings taken from the environment.
class GeocodingRequest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new TConnectionParams(test::CreateTestDatabase("geocoding"));
  }
  static void TearDownTestSuite() { delete db_; }

  // Clears OPTIONEN so no proxy setting from an earlier test applies. It also copies the test CA
  // into the program folder and names it in the ini file by its relative file name.
  void SetUp() override {
    ExecStatement(k.database, "DELETE FROM OPTIONEN");
    std::filesystem::copy_file(test::TestPkiDir() / "ca.crt", k.folder / "test-ca.crt");
    k.ini.WriteString("Koordinaten", "SslCa", "test-ca.crt");
  }

  void SetOption(const std::string& name, const std::string& value) {
    ExecStatement(k.database, "INSERT INTO OPTIONEN (NAME, WERT) VALUES (:name, :wert)",
                  {{"name", name}, {"wert", value}});
  }
  void SetProxy(const std::string& server, const std::string& port, const std::string& user,
                const std::string& password) {
    SetOption("PROXY_SERVER", server);
    SetOption("PROXY_PORT", port);
    SetOption("PROXY_USERNAME", user);
    SetOption("PROXY_PASSWORD", password);
  }
  // The query goes into the address unescaped, so a case can append extra parameters such as
  // "&sim=status:500" for the simulator to read.
  std::string Search(const std::string& query) {
    return sim.Url("/" + kKey + "/search?q=" + query + "&format=json");
  }

  static TConnectionParams* db_;
  test::TestKontext k{*db_};
  test::GeocoderSim sim;
  const test::TestProxy proxy = test::TestProxyFromEnvironment();
};
TConnectionParams* GeocodingRequest::db_ = nullptr;

TEST_F(GeocodingRequest, GoesThroughTheProxyOfOptionenWithItsCredentials) {
  const std::string port = std::to_string(proxy.port);
  // The port as PROXY_PORT, or written into PROXY_SERVER (which wins over the default port).
  const std::pair<std::string, std::string> places[] = {{"127.0.0.1", port},
                                                        {"127.0.0.1:" + port, ""}};
  // The two passes put the port in PROXY_PORT or inside PROXY_SERVER. In each pass the answer must
  // come from the simulator, and the simulator's next request line must show the path with the key
  // and the user agent.
  for (const auto& [server, proxyPort] : places) {
    SCOPED_TRACE(server + " port " + proxyPort);
    // Each pass starts from only its own four options.
    ExecStatement(k.database, "DELETE FROM OPTIONEN");
    SetProxy(server, proxyPort, proxy.user, proxy.password);
    const std::string answer = RequestGeocoding(k, Search("Muensterplatz+,89073+Ulm"));
    EXPECT_TRUE(answer.starts_with(R"([{"place_id":201,"licence":"test data","lat":"48.3984")"))
        << answer;
    EXPECT_EQ(sim.NextLine(), "REQUEST GET /" + kKey +
                                  "/search?q=Muensterplatz+,89073+Ulm&format=json HTTP/1.1 | " +
                                  std::string(kGeocodingUserAgent));
  }
  // A successful request writes no log line at all.
  EXPECT_EQ(k.log.Texts(), std::vector<std::string>{});
}

TEST_F(GeocodingRequest, AnyFailureGivesTheEmptyAnswerAndNoLogLine) {
  struct Case {
    const char* name;
    std::string user, password;  // of the proxy; no proxy when the user is "-"
    std::string caFile;
    std::string query;
  };
  // A wrong password or a missing user makes the proxy refuse. An empty SslCa leaves the test CA
  // out. The last two cases have the simulator answer with status 500 or not answer at all.
  const Case cases[] = {
      {"wrong proxy password", proxy.user, proxy.password + "x", "test-ca.crt", "Muensterplatz"},
      {"no proxy user", "", proxy.password, "test-ca.crt", "Muensterplatz"},
      {"system roots only", "-", "", "", "Muensterplatz"},
      {"error status", "-", "", "test-ca.crt", "Muensterplatz&sim=status:500"},
      {"silent geocoder", "-", "", "test-ca.crt", "Muensterplatz&sim=silent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExecStatement(k.database, "DELETE FROM OPTIONEN");
    // A user of "-" writes no proxy options, so the request goes direct.
    if (c.user != "-") SetProxy("127.0.0.1", std::to_string(proxy.port), c.user, c.password);
    // Overrides the SslCa value that SetUp wrote, for this case only.
    k.ini.WriteString("Koordinaten", "SslCa", c.caFile);
    EXPECT_EQ(RequestGeocoding(k, Search(c.query)), "");
  }
  // Not a line, so neither the address with its access key nor the proxy password.
  EXPECT_EQ(k.log.Texts(), std::vector<std::string>{});
}

// Every proxy in the environment points at port 1 of the local host, so any request sent through
// one would fail and give the empty answer. An answer from the simulator therefore proves the
// request went direct. In LIKE, "_" matches any one character, so "PROXY_SERVER" and "PROXY_PORT"
// as patterns would also match "PROXY-SERVER" and "PROXYXPORT".
TEST_F(GeocodingRequest, WithoutAProxyInOptionenGoesDirectWhateverTheEnvironmentSays) {
  // Proxies that do not exist, in the environment and in an option whose name only resembles
  // PROXY_SERVER (a LIKE would take it).
  const std::string dead = "http://127.0.0.1:1";
  const test::ScopedEnvironment environment(
      {{"https_proxy", dead}, {"HTTPS_PROXY", dead}, {"ALL_PROXY", dead}, {"all_proxy", dead}});
  SetOption("PROXY-SERVER", "127.0.0.1");
  SetOption("PROXYXPORT", "1");
  const std::string answer = RequestGeocoding(k, Search("Grosse+Strasse"));
  EXPECT_TRUE(answer.starts_with(R"([{"place_id":101,)")) << answer;
}

}  // namespace
}  // namespace hw
