// geocoder-sim: a stand-in for the online geocoding service, for tests and the demo. An HTTPS
// server on a loopback port that answers "/<key>/search?q=...&format=json" with a JSON list of
// places from a small table, prints every request it reads, and on request misbehaves the ways a
// real service or the network between can: late, never, with an error status, with a huge body,
// or a byte at a time.
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/signal_set.hpp>
#include <asio/ssl.hpp>
#include <asio/steady_timer.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

#include <strings.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hw {
namespace {

using asio::ip::tcp;
using std::chrono::milliseconds;

// Printed for --help and after every argument error; the place table it lists matches kPlaces
// below.
const char kUsage[] =
    "usage: geocoder-sim --cert FILE --key FILE [--port N]\n"
    "\n"
    "Stand-in for the online geocoding service. Listens with TLS (certificate chain and private\n"
    "key in PEM files) on 127.0.0.1 (port 0 or none: any free port) and answers\n"
    "GET /<key>/search?q=<place>&format=json with a JSON list of places, each with \"lat\" and\n"
    "\"lon\" as strings: the first entry of its table whose name occurs in <place>, or [].\n"
    "  Grosse+Strasse    50.1109221 / 8.6821267\n"
    "  Muensterplatz     48.3984 / 9.9916\n"
    "  Aequatorweg       12.5 / 48.7 (a latitude below 20)\n"
    "  Leerzeichenweg    \"lat\": \"50.1\" written with a blank after the colon\n"
    "\n"
    "The query parameter sim= makes it misbehave:\n"
    "  sim=slow:MS       answer after MS milliseconds\n"
    "  sim=silent        never answer (the connection stays open until the client goes)\n"
    "  sim=status:CODE   answer with status CODE and the usual body\n"
    "  sim=huge:BYTES    answer with a body of BYTES bytes, without Content-Length\n"
    "  sim=trickle:MS    send the body one byte every MS milliseconds\n"
    "\n"
    "Output, one line per event, flushed at once:\n"
    "  LISTEN <port>                        ready for connections\n"
    "  REQUEST <request line> | <user agent>  a request read\n"
    "  FEHLER <text>                        a TLS handshake or a request that failed\n"
    "SIGTERM and SIGINT end it; it also ends when the process that started it ends.\n";

// Writes one output line and flushes it at once, so a test reading the pipe sees each event when
// it happens, not when the stdio buffer fills.
void Print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

struct TPlace {
  std::string_view name;    // occurs in the query
  std::string_view answer;  // the JSON list
};

// Searched in order by Answer, so the first name found in the query wins. Names are matched
// against the raw query value as sent, so "Grosse+Strasse" matches only a q holding exactly those
// bytes.
constexpr TPlace kPlaces[] = {
    {"Grosse+Strasse",
     R"([{"place_id":101,"licence":"test data","lat":"50.1109221","lon":"8.6821267",)"
     R"("display_name":"Große Straße, Frankfurt am Main","class":"highway","type":"residential"},)"
     R"({"place_id":102,"licence":"test data","lat":"51.0","lon":"9.0",)"
     R"("display_name":"Große Straße, Kassel","class":"highway","type":"residential"}])"},
    {"Muensterplatz", R"([{"place_id":201,"licence":"test data","lat":"48.3984","lon":"9.9916",)"
                      R"("display_name":"Münsterplatz, Ulm","class":"place","type":"square"}])"},
    {"Aequatorweg", R"([{"place_id":301,"licence":"test data","lat":"12.5","lon":"48.7",)"
                    R"("display_name":"Äquatorweg","class":"highway","type":"residential"}])"},
    {"Leerzeichenweg", R"([{"place_id": 401, "licence": "test data", "lat": "50.1", "lon": "8.6", )"
                       R"("display_name": "Leerzeichenweg"}])"},
};

// The value of query parameter `name` in the request target, as sent; empty when missing.
std::string QueryValue(std::string_view target, std::string_view name) {
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return {};
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // Requires an exact name, then '=', then a non-empty value. For name "q", the pairs "qx=1" and
    // "q=" are both skipped, so "q=" reads as missing; "?format=json&q=Muensterplatz" yields
    // "Muensterplatz" from the second pair.
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
      return std::string(pair.substr(name.size() + 1));
    }
    // A pair with no '&' after it is the last one.
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

// Returns views into kPlaces or the literal "[]", all of static storage, so a caller may keep the
// view for the whole connection, as the trickle mode does.
std::string_view Answer(std::string_view place) {
  for (const TPlace& p : kPlaces) {
    if (place.find(p.name) != std::string_view::npos) return p.answer;
  }
  return "[]";
}

// The number after "<mode>:" in `sim`, or -1 when `sim` is not that mode.
long ModeValue(std::string_view sim, std::string_view mode) {
  // The mode must be followed directly by ':', so "slow" and "slowly:5" give -1. "slow:" and
  // "slow:x" give 0, since strtol yields 0 when no digit leads, and "slow:12ms" gives 12.
  if (!sim.starts_with(mode) || sim.size() <= mode.size() || sim[mode.size()] != ':') return -1;
  return std::strtol(std::string(sim.substr(mode.size() + 1)).c_str(), nullptr, 10);
}

// Builds the status line and headers. A length below zero leaves out Content-Length, so with
// Connection: close the body ends only when the connection does. E.g. Head(503, json, 2) gives
// "HTTP/1.1 503 Sim", the type, "Connection: close", "Content-Length: 2" and the blank line.
std::string Head(long status, std::string_view type, long length) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Sim") +
                     "\r\nContent-Type: " + std::string(type) + "\r\nConnection: close\r\n";
  if (length >= 0) head += "Content-Length: " + std::to_string(length) + "\r\n";
  return head + "\r\n";
}

// One client connection, owned only by the shared_ptrs its pending handlers capture. Each step
// queues the next one with self, and when a chain queues nothing more, the last reference goes and
// the object with its TLS stream is destroyed. The steps run handshake, ReadRequest, Respond, then
// one of Send, SendHuge, Trickle or Hold.
class TConnection : public std::enable_shared_from_this<TConnection> {
 public:
  // The streambuf is capped at 16384 bytes, so a request head that does not end within that limit
  // fails the read with an error, reported as FEHLER Anfrage.
  TConnection(tcp::socket socket, asio::ssl::context& tls)
      : stream_(std::move(socket), tls), timer_(stream_.get_executor()), request_(16384) {}

  void Start() {
    // Must be called on a shared_ptr-owned object, since shared_from_this throws otherwise;
    // TServer creates it with make_shared just before.
    stream_.async_handshake(asio::ssl::stream_base::server,
                            [self = shared_from_this()](const std::error_code& ec) {
                              if (ec) {
                                Print("FEHLER TLS " + ec.message());
                                return;
                              }
                              self->ReadRequest();
                            });
  }

 private:
  void ReadRequest() {
    // Reads up to the blank line that ends the head; a request body is never read.
    asio::async_read_until(stream_, request_, "\r\n\r\n",
                           [self = shared_from_this()](const std::error_code& ec, std::size_t) {
                             if (ec) {
                               Print("FEHLER Anfrage " + ec.message());
                               return;
                             }
                             self->Respond();
                           });
  }

  void Respond() {
    // getline splits on '\n', so every header line still ends in "\r", and the bare "\r" line is
    // the blank line that ends the head.
    std::istream in(&request_);
    std::string requestLine, line, agent;
    std::getline(in, requestLine);
    if (requestLine.ends_with('\r')) requestLine.pop_back();
    while (std::getline(in, line) && line != "\r") {
      if (line.ends_with('\r')) line.pop_back();
      // Header names are compared case-insensitively; requiring more than 12 characters skips a
      // User-Agent header with an empty value.
      if (line.size() > 12 && strncasecmp(line.c_str(), "User-Agent: ", 12) == 0) {
        agent = line.substr(12);
      }
    }
    Print("REQUEST " + requestLine + " | " + agent);

    const std::size_t first = requestLine.find(' ');
    // Takes the text between the first and the last blank, e.g. "GET
    // /k/search?q=Muensterplatz&format=json HTTP/1.1" gives
    // "/k/search?q=Muensterplatz&format=json".
    const std::string target = requestLine.substr(first + 1, requestLine.rfind(' ') - first - 1);
    const std::string sim = QueryValue(target, "sim");
    const std::string_view body = Answer(QueryValue(target, "q"));
    const std::string json = "application/json; charset=utf-8";
    // Modes are tested in this order and only the first match applies. A negative number after a
    // mode falls through to the next test, and an unknown sim value gets the plain answer.
    if (sim == "silent") {
      Hold();
    } else if (const long ms = ModeValue(sim, "slow"); ms >= 0) {
      reply_ = Head(200, json, static_cast<long>(body.size())) + std::string(body);
      timer_.expires_after(milliseconds(ms));
      // The wait's error code is not checked: the reply goes out whenever the wait ends.
      timer_.async_wait([self = shared_from_this()](const std::error_code&) { self->Send(); });
    } else if (const long code = ModeValue(sim, "status"); code >= 0) {
      // Any non-negative code is written as given, e.g. status:500 yields "HTTP/1.1 500 Sim" with
      // the usual body.
      reply_ = Head(code, json, static_cast<long>(body.size())) + std::string(body);
      Send();
    } else if (const long bytes = ModeValue(sim, "huge"); bytes >= 0) {
      // The usual list with one more string of filler, sent in slices as it is made, so that the
      // first bytes leave at once however large the body is.
      reply_ = Head(200, json, -1) + std::string(body.substr(0, body.size() - 1)) + ",\"";
      // The body without its ']' plus ",\"" (body.size() + 1 bytes), then the filler, then "\"]"
      // totals body.size() + 3 + filler, so this filler makes the body exactly BYTES long. For
      // "[]" and huge:100 that is 1 + 2 + 95 + 2. A BYTES below body.size() + 3 gives filler 0 and
      // a longer body than asked.
      filler_ = std::max(0L, bytes - static_cast<long>(body.size()) - 3);
      SendHuge();
    } else if (const long ms = ModeValue(sim, "trickle"); ms >= 0) {
      reply_ = Head(200, json, static_cast<long>(body.size()));
      trickle_ = body;
      trickleStep_ = milliseconds(ms);
      // Only the head goes out here, with Content-Length of the full body; Trickle then sends the
      // body itself. A failed write ends the chain.
      asio::async_write(stream_, asio::buffer(reply_),
                        [self = shared_from_this()](const std::error_code& ec, std::size_t) {
                          if (!ec) self->Trickle();
                        });
    } else {
      reply_ = Head(200, json, static_cast<long>(body.size())) + std::string(body);
      Send();
    }
  }

  void Send() {
    asio::async_write(stream_, asio::buffer(reply_),
                      [self = shared_from_this()](const std::error_code& ec, std::size_t) {
                        // After the reply, the TLS shutdown is started and its outcome ignored;
                        // the connection is released when that handler finishes.
                        if (!ec) self->stream_.async_shutdown([self](const std::error_code&) {});
                      });
  }

  void SendHuge() {
    asio::async_write(stream_, asio::buffer(reply_),
                      [self = shared_from_this()](const std::error_code& ec, std::size_t) {
                        if (ec) return;
                        if (self->filler_ == 0) {
                          self->reply_ = "\"]";
                          self->Send();
                          return;
                        }
                        // Slices of at most 65536 bytes are written one after another, each only
                        // after the previous write completed, so reply_ is refilled only once asio
                        // no longer reads it. E.g. 150000 filler bytes go as 65536, 65536 and
                        // 18928.
                        const long slice = std::min(self->filler_, 65536L);
                        self->filler_ -= slice;
                        self->reply_.assign(static_cast<std::size_t>(slice), 'x');
                        self->SendHuge();
                      });
  }

  void Trickle() {
    // After the last byte nothing further is queued; the connection object goes with the last
    // handler, without a TLS shutdown.
    if (trickle_.empty()) return;
    timer_.expires_after(trickleStep_);
    timer_.async_wait([self = shared_from_this()](const std::error_code& ec) {
      // A failed wait or write stops the trickle and leaves the body partly sent.
      if (ec) return;
      asio::async_write(self->stream_, asio::buffer(self->trickle_.data(), 1),
                        [self](const std::error_code& ec, std::size_t) {
                          if (ec) return;
                          self->trickle_.remove_prefix(1);
                          self->Trickle();
                        });
    });
  }

  // Keeps the connection open without a word until the client goes.
  void Hold() {
    // Each read discards what arrives into sink_. The chain ends at the first error, which
    // includes the client closing, and the connection is released then.
    stream_.async_read_some(asio::buffer(sink_),
                            [self = shared_from_this()](const std::error_code& ec, std::size_t) {
                              if (!ec) self->Hold();
                            });
  }

  asio::ssl::stream<tcp::socket> stream_;
  asio::steady_timer timer_;
  asio::streambuf request_;
  std::string reply_;
  long filler_ = 0;  // filler bytes of a huge body still to send
  // The body bytes still to trickle; a view into the static data returned by Answer.
  std::string_view trickle_;
  milliseconds trickleStep_{0};
  char sink_[512];
};

class TServer {
 public:
  // Binds only the loopback address, and port 0 lets the system pick a free one, which Start
  // prints. A bind failure throws here, and Main reports it.
  TServer(asio::io_context& io, asio::ssl::context& tls, unsigned short port)
      : io_(io),
        tls_(tls),
        acceptor_(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port)),
        signals_(io, SIGTERM, SIGINT) {}

  void Start() {
    Print("LISTEN " + std::to_string(acceptor_.local_endpoint().port()));
    Accept();
    // SIGTERM or SIGINT stops the loop, so io.run returns and Main ends with 0.
    signals_.async_wait([this](const std::error_code& ec, int) {
      if (!ec) io_.stop();
    });
  }

 private:
  void Accept() {
    // Queues the next accept after every result, error or not, so one failed accept does not stop
    // the server.
    acceptor_.async_accept([this](const std::error_code& ec, tcp::socket socket) {
      if (!ec) std::make_shared<TConnection>(std::move(socket), tls_)->Start();
      Accept();
    });
  }

  asio::io_context& io_;
  asio::ssl::context& tls_;
  tcp::acceptor acceptor_;
  asio::signal_set signals_;
};

bool ParsePort(const char* text, long& port) {
  char* end = nullptr;
  port = std::strtol(text, &end, 10);
  // Accepts only text that strtol consumes entirely as a number from 0 to 65535, e.g. "8443"; "",
  // "84x" and "70000" are refused.
  return end != text && *end == '\0' && port >= 0 && port <= 65535;
}

int Main(int argc, char** argv) {
  std::string cert, key;
  long port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--cert" && hasValue) {
      cert = argv[++i];
    } else if (arg == "--key" && hasValue) {
      key = argv[++i];
    } else if (arg == "--port" && hasValue && ParsePort(argv[++i], port)) {
    } else {
      std::fprintf(stderr, "geocoder-sim: bad argument \"%s\"\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  if (cert.empty() || key.empty()) {
    std::fprintf(stderr, "geocoder-sim: --cert FILE and --key FILE are required\n%s", kUsage);
    return 2;
  }
  // Ends with the process that started it, also when that one died before it could say so.
  const pid_t parent = ::getppid();
  // If the parent died before prctl took effect, the process was already reparented and no signal
  // would come, so a changed parent id ends the run with 1.
  if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) return 1;
  try {
    // With SIGPIPE ignored, a write to a connection the client closed fails with an error in its
    // handler instead of ending the process.
    if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) throw std::runtime_error("SIGPIPE");
    asio::ssl::context tls(asio::ssl::context::tls_server);
    // A certificate or key file that cannot be loaded throws here, ending the run with exit code 1
    // and the message on standard error.
    tls.use_certificate_chain_file(cert);
    tls.use_private_key_file(key, asio::ssl::context::pem);
    asio::io_context io;
    TServer server(io, tls, static_cast<unsigned short>(port));
    server.Start();
    io.run();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "geocoder-sim: %s\n", e.what());
    return 1;
  }
}

}  // namespace
}  // namespace hw

int main(int argc, char** argv) {
  return hw::Main(argc, argv);
}
