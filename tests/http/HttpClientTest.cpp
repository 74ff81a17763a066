// HTTPS GET over the shared libcurl transport, against the geocoding stand-in (tools/geocoder-sim)
// and the test command's tinyproxy: certificate verification, the proxy from the configuration
// only, and the bounds that keep a dead, silent or trickling server from holding the thread.
#include "platform/HttpClient.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/Fd.h"
#include "tests/support/GeocodingServers.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace hw {
namespace {

using std::chrono::milliseconds;
using test::GeocoderSim;

const std::string kKey = "5e1f0c3a9b7d4e2f8a6c1b0d3e5f7a9c";
const std::string kAgent = "halvoranwache-test/1";

const TCurlGlobal curlGlobal;  // before any test, as main does it

// With time-outs far above the service's, so that a loaded test machine fails no test that is
// not about them; the test of the bounds restores the service's own.
THttpsGet Request(const std::string& url) {
  THttpsGet get{.url = url, .userAgent = kAgent};
  get.transport.caFile = (test::TestPkiDir() / "ca.crt").string();
  get.transport.connectTimeout = get.transport.stallTimeout = milliseconds(15000);
  get.transport.totalTimeout = milliseconds(30000);
  return get;
}

TCurlProxy Proxy(const std::string& password) {
  const test::TestProxy proxy = test::TestProxyFromEnvironment();
  return {"127.0.0.1", proxy.port, proxy.user, password};
}

// A failed answer: no body, and a reason that gives away neither the access key in the path nor
// the proxy password (reasons may end up in the log).
void ExpectFailure(const THttpAnswer& answer, const std::string& reasonPart) {
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.body, "");
  EXPECT_NE(answer.error.find(reasonPart), std::string::npos) << answer.error;
  EXPECT_EQ(answer.error.find(kKey), std::string::npos) << answer.error;
  EXPECT_EQ(answer.error.find(test::TestProxyFromEnvironment().password), std::string::npos)
      << answer.error;
}

// A loopback listener that never accepts. With `fill`, its backlog of one is filled up at once,
// so that the kernel drops further connection requests unanswered (a host that is unreachable);
// without, connections complete but nobody reads (a server that never starts TLS).
class Listener {
 public:
  explicit Listener(bool fill) : listener_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if (listener_.Get() < 0 || bind(listener_.Get(), raw, length) != 0 ||
        listen(listener_.Get(), fill ? 0 : 16) != 0 ||
        getsockname(listener_.Get(), raw, &length) != 0) {
      throw std::runtime_error("listener failed");
    }
    port = ntohs(address.sin_port);
    for (int i = 0; fill && i < 3; ++i) {
      const TFd& filler =
          fillers_.emplace_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
      if (filler.Get() < 0) throw std::runtime_error("socket failed");
      static_cast<void>(connect(filler.Get(), raw, length));  // queued, or left pending
    }
  }
  int port = 0;

 private:
  TFd listener_;
  std::deque<TFd> fillers_;
};

TEST(HttpClient, GetsTheAnswerDirectlyAndThroughTheProxyWithItsCredentials) {
  GeocoderSim sim;
  for (const bool viaProxy : {false, true}) {
    SCOPED_TRACE(viaProxy ? "through the proxy" : "direct");
    THttpsGet get = Request(sim.Url("/" + kKey + "/search?q=Grosse+Strasse+1+,+Frankfurt"));
    if (viaProxy) get.transport.proxy = Proxy(test::TestProxyFromEnvironment().password);
    const THttpAnswer answer = HttpsGet(get);
    EXPECT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.body.starts_with(R"([{"place_id":101,"licence":"test data","lat":"50.11)"))
        << answer.body;
    EXPECT_EQ(sim.NextLine(), "REQUEST GET /" + kKey +
                                  "/search?q=Grosse+Strasse+1+,+Frankfurt HTTP/1.1 | " + kAgent);
  }
}

TEST(HttpClient, TheProxyRefusesAWrongPasswordAndMissingCredentials) {
  GeocoderSim sim;
  struct Case {
    const char* name;
    std::string user, password;
    const char* reason;
  };
  const test::TestProxy proxy = test::TestProxyFromEnvironment();
  const Case cases[] = {
      {"wrong password", proxy.user, proxy.password + "x", "401"},
      {"no credentials", "", "", "407"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THttpsGet get = Request(sim.Url("/" + kKey + "/search?q=Muensterplatz"));
    get.transport.proxy = TCurlProxy{"127.0.0.1", proxy.port, c.user, c.password};
    ExpectFailure(HttpsGet(get), c.reason);
  }
  // Nothing reached the geocoder: the first request it sees is the next one, made directly.
  ASSERT_TRUE(HttpsGet(Request(sim.Url("/" + kKey + "/search?q=direct"))).ok);
  EXPECT_EQ(sim.NextLine(), "REQUEST GET /" + kKey + "/search?q=direct HTTP/1.1 | " + kAgent);
}

TEST(HttpClient, RefusesACertificateThatDoesNotChainToTheTrustedRoots) {
  test::TempDir dir;
  const TChildRun made =
      RunChildProcess("/usr/bin/openssl",
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-days", "2", "-subj", "/CN=localhost", "-addext",
                       "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout",
                       (dir / "self.key").string(), "-out", (dir / "self.crt").string()},
                      std::chrono::seconds(20));
  ASSERT_EQ(made.exitStatus, 0);
  GeocoderSim selfSigned(dir / "self.crt", dir / "self.key");
  GeocoderSim fromTestCa;

  // A self-signed certificate that names the host, against the test CA.
  ExpectFailure(HttpsGet(Request(selfSigned.Url("/" + kKey + "/search?q=Muensterplatz"))),
                "certificate");
  // The test CA's certificate against the system's roots, which do not know the test CA.
  THttpsGet systemRoots = Request(fromTestCa.Url("/" + kKey + "/search?q=Muensterplatz"));
  systemRoots.transport.caFile.clear();
  ExpectFailure(HttpsGet(systemRoots), "certificate");

  // Neither server saw a request: the handshake ended first.
  for (GeocoderSim* sim : {&selfSigned, &fromTestCa}) {
    const std::optional<std::string> line = sim->NextLine();
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(line->starts_with("FEHLER TLS ")) << *line;
  }
}

TEST(HttpClient, IgnoresTheProxyVariablesOfTheEnvironment) {
  GeocoderSim sim;
  const Listener dead(true);
  const std::string deadProxy = "http://127.0.0.1:" + std::to_string(dead.port);
  const test::ScopedEnvironment proxies({{"https_proxy", deadProxy},
                                         {"HTTPS_PROXY", deadProxy},
                                         {"ALL_PROXY", deadProxy},
                                         {"all_proxy", deadProxy}});

  // No proxy configured: a direct connection, not the environment's proxy.
  const THttpAnswer direct = HttpsGet(Request(sim.Url("/" + kKey + "/search?q=Muensterplatz")));
  EXPECT_TRUE(direct.ok) << direct.error;

  // A proxy configured: used for every host, whatever no_proxy exempts (the wrong password shows
  // that the request went to the proxy).
  const test::ScopedEnvironment exemptions(
      {{"no_proxy", "127.0.0.1,localhost"}, {"NO_PROXY", "127.0.0.1,localhost"}});
  THttpsGet viaProxy = Request(sim.Url("/" + kKey + "/search?q=Muensterplatz"));
  viaProxy.transport.proxy = Proxy("wrong");
  ExpectFailure(HttpsGet(viaProxy), "401");
}

TEST(HttpClient, ADeadSilentSlowOrTricklingServerCostsNoMoreThanItsBounds) {
  GeocoderSim sim;
  const Listener blackhole(true);
  const Listener mute(false);
  const auto at = [](int port, const std::string& query) {
    return "https://127.0.0.1:" + std::to_string(port) + "/" + kKey + "/search?q=" + query;
  };
  struct Case {
    const char* name;
    std::string url;
    bool viaProxy;
    const char* reason;
    milliseconds limit;  // generous: the two time-outs, or the total one plus slack
  };
  // Connect and stall time-outs 1400 ms each, the whole transfer 3000 ms.
  const Case cases[] = {
      {"unreachable", at(blackhole.port, "Muensterplatz"), false, "Timeout was reached",
       milliseconds(2800)},
      {"no TLS handshake", at(mute.port, "Muensterplatz"), false, "SSL connection timeout",
       milliseconds(2800)},
      {"silent", sim.Url("/" + kKey + "/search?q=Muensterplatz&sim=silent"), false,
       "keine Daten seit 1400 ms", milliseconds(2800)},
      {"slow", sim.Url("/" + kKey + "/search?q=Muensterplatz&sim=slow:4000"), false,
       "keine Daten seit 1400 ms", milliseconds(2800)},
      {"trickling", sim.Url("/" + kKey + "/search?q=Muensterplatz&sim=trickle:300"), false,
       "nicht beendet", milliseconds(4500)},
      {"unreachable behind the proxy", at(blackhole.port, "Muensterplatz"), true,
       "Proxy CONNECT aborted due to timeout", milliseconds(2800)},
      {"silent behind the proxy", sim.Url("/" + kKey + "/search?q=Muensterplatz&sim=silent"), true,
       "keine Daten seit 1400 ms", milliseconds(2800)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THttpsGet get = Request(c.url);
    get.transport = {.caFile = get.transport.caFile};  // the service's time-outs
    if (c.viaProxy) get.transport.proxy = Proxy(test::TestProxyFromEnvironment().password);
    const auto start = std::chrono::steady_clock::now();
    const THttpAnswer answer = HttpsGet(get);
    const auto took =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    std::cout << "  " << c.name << ": " << took.count() << " ms, " << answer.error << "\n";
    ExpectFailure(answer, c.reason);
    EXPECT_LT(took, c.limit);
  }
}

TEST(HttpClient, AnErrorStatusOrAnAnswerOverTheCapGivesNoBody) {
  GeocoderSim sim;
  // The body of every error answer holds the usual list of places: it must not be taken.
  for (const int status : {302, 404, 500, 503}) {
    SCOPED_TRACE(status);
    const THttpAnswer answer = HttpsGet(Request(
        sim.Url("/" + kKey + "/search?q=Muensterplatz&sim=status:" + std::to_string(status))));
    ExpectFailure(answer, "HTTP-Status " + std::to_string(status));
    EXPECT_EQ(answer.status, status);
  }

  constexpr std::size_t kCap = 100000;
  for (const std::size_t size : {kCap, kCap + 1, std::size_t{20'000'000}}) {
    SCOPED_TRACE(size);
    THttpsGet get =
        Request(sim.Url("/" + kKey + "/search?q=Muensterplatz&sim=huge:" + std::to_string(size)));
    get.maxBodyBytes = kCap;
    const THttpAnswer answer = HttpsGet(get);
    if (size <= kCap) {
      EXPECT_TRUE(answer.ok) << answer.error;
      EXPECT_EQ(answer.body.size(), size);
    } else {
      ExpectFailure(answer, "Antwort länger als 100000 Bytes");
    }
  }
}

}  // namespace
}  // namespace hw
