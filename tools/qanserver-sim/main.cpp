// qanserver-sim: a stand-in for the central server, for tests and the demo. It speaks the real
// wire format with the link's own frame reader and encryption: listens on a loopback port,
// opens every connection with the configuration telegram, polls with ENQ, counts the ACKs,
// prints every telegram it receives, and takes commands on standard input.
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/read_until.hpp>
#include <asio/signal_set.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

#include "link/FrameReader.h"
#include "link/TelegramCrypto.h"
#include "platform/KeyFile.h"
#include "platform/Timer.h"

namespace hw {
namespace {

using asio::ip::tcp;

// Printed for --help and after every argument error.
const char kUsage[] =
    "usage: qanserver-sim --key FILE [--port N] [--enq-ms N] [--konfig TEXT] [--silent]\n"
    "                     [--no-stdin]\n"
    "\n"
    "Stand-in for the central server. Listens on 127.0.0.1 (port 0 or none: any free port),\n"
    "takes one connection at a time (a new one replaces the old), sends it the configuration\n"
    "telegram (default \"KONFIG|DB|halvoranwache\") and polls it with ENQ every N ms (default\n"
    "1000). The pass phrase comes from the key file (section Secrets, key Passphrase).\n"
    "\n"
    "Output, one line per event, flushed at once:\n"
    "  LISTEN <port>        ready for connections\n"
    "  ACCEPT               a client connected\n"
    "  CLOSED               the client went away or was closed\n"
    "  TELEGRAMM <text>     a telegram received and decrypted\n"
    "  ACK <total>          an ACK received; <total> counts all ACKs since start\n"
    "  FEHLER <text>        a frame that could not be decrypted\n"
    "  STATUS connected=<0|1> acks=<n> enqs=<n> telegrams=<n>\n"
    "\n"
    "Commands on standard input, one per line:\n"
    "  messaging            send \"UPDATE|MESSAGING\"\n"
    "  send <text>          send the telegram <text>\n"
    "  silent | poll        stop or resume the ENQ polls (silence lets the watchdog reset)\n"
    "  close                close the current connection\n"
    "  status               print a STATUS line\n"
    "End of standard input ends the program, unless --no-stdin is given; SIGTERM and SIGINT\n"
    "end it always, SIGUSR1 sends \"UPDATE|MESSAGING\" as the command does. It also ends\n"
    "when the process that started it ends, so a test that fails leaves no simulator behind.\n";

// Each line is flushed at once, so a test reading the pipe sees events in the order they happen.
void Print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Filled by Main from the command line. TSimulator keeps its own copy, whose silent flag the
// silent and poll commands change.
struct TOptions {
  std::string key_file;
  int port = 0;
  int enq_ms = 1000;
  std::string konfig = "KONFIG|DB|halvoranwache";
  bool silent = false;
  bool use_stdin = true;
};

// Serves one client at a time over plain TCP, and each accept replaces the current client. Each
// read is tagged with connection_, so a read from a replaced socket is ignored, and all output
// goes through Print. The ENQ timer runs only while a client is connected and polls are not
// silenced.
class TSimulator {
 public:
  TSimulator(asio::io_context& io, const TOptions& options, std::string passphrase)
      : io_(io),
        options_(options),
        passphrase_(std::move(passphrase)),
        acceptor_(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"),
                                    static_cast<unsigned short>(options.port))),
        enq_timer_(io, std::chrono::milliseconds(options.enq_ms), [this] { Poll(); }),
        input_(io),
        signals_(io, SIGTERM, SIGINT, SIGUSR1) {}

  void Start() {
    Print("LISTEN " + std::to_string(acceptor_.local_endpoint().port()));
    Accept();
    WaitForSignal();
    if (options_.use_stdin) {
      // The descriptor is a dup of standard input, so when input_ closes it, descriptor 0 itself
      // stays open.
      input_.assign(::dup(STDIN_FILENO));
      ReadCommand();
    }
  }

 private:
  void Accept() {
    acceptor_.async_accept([this](const std::error_code& ec, tcp::socket socket) {
      if (ec) return;
      // The old client is dropped first, which bumps connection_, so the Read below is tagged with
      // the new number and stale reads of the old socket return early.
      Drop();
      client_ = std::make_unique<tcp::socket>(std::move(socket));
      reader_.Reset();
      Print("ACCEPT");
      // The configuration telegram is written synchronously before polls are enabled and before
      // the first read is queued.
      Send(options_.konfig);
      enq_timer_.SetEnabled(!options_.silent);
      Read(connection_);
      Accept();
    });
  }

  void Read(std::uint64_t connection) {
    client_->async_read_some(asio::buffer(buffer_),
                             [this, connection](const std::error_code& ec, std::size_t n) {
                               if (connection != connection_) return;  // an old connection
                               if (ec) {
                                 Drop();
                                 return;
                               }
                               Received(std::string_view(buffer_, n));
                               // Checked again before the next read is queued, so only the current
                               // connection keeps a read pending.
                               if (connection == connection_) Read(connection);
                             });
  }

  void Received(std::string_view bytes) {
    for (char c : bytes) {
      // ACKs are counted in the raw bytes before framing, one per ACK byte wherever it lies; the
      // total runs across all connections.
      if (c == kAck) Print("ACK " + std::to_string(++acks_));
    }
    // reader_ is reset on each accept. Each complete frame Feed returns is decrypted on its own,
    // and a frame that fails prints FEHLER without affecting the others.
    for (const std::string& body : reader_.Feed(bytes).frames) {
      try {
        Print("TELEGRAMM " + DecryptTelegram(body, passphrase_));
        ++telegrams_;
      } catch (const std::exception& e) {
        Print(std::string("FEHLER ") + e.what());
      }
    }
  }

  void Drop() {
    if (!client_) return;
    // Bumped before the close, so the aborted read's handler, which runs later, sees a newer
    // number and leaves client_ alone.
    ++connection_;
    std::error_code ignored;
    client_->close(ignored);
    // The socket object lives on until its aborted operations have run.
    asio::post(io_, [old = std::shared_ptr<tcp::socket>(std::move(client_))] {});
    // Polls stop with the connection; Accept turns them on again for the next client.
    enq_timer_.SetEnabled(false);
    Print("CLOSED");
  }

  // Writes synchronously, blocking the loop until done. Without a client the bytes are discarded,
  // and a failed write drops the connection, which also stops the polls.
  void Write(std::string bytes) {
    if (!client_) return;
    std::error_code ec;
    asio::write(*client_, asio::buffer(bytes), ec);
    if (ec) Drop();
  }
  // A telegram on the wire is STX, the encrypted text, then ETX.
  void Send(std::string_view text) { Write(kStx + EncryptTelegram(text, passphrase_) + kEtx); }

  void Poll() {
    // Counted before the write, so an ENQ whose write fails still counts.
    ++enqs_;
    Write(std::string(1, kEnq));
  }

  void WaitForSignal() {
    signals_.async_wait([this](const std::error_code& ec, int signal) {
      if (ec) return;
      // After SIGUSR1 the wait is queued again; SIGTERM and SIGINT are not, and they stop the
      // loop.
      if (signal == SIGUSR1) {
        Send("UPDATE|MESSAGING");
        WaitForSignal();
      } else {
        io_.stop();
      }
    });
  }

  void ReadCommand() {
    // Takes one line at a time. At end of input the read ends with an error and stops the loop, so
    // closing the simulator's standard input ends it unless --no-stdin kept this reader off.
    asio::async_read_until(input_, command_buffer_, '\n',
                           [this](const std::error_code& ec, std::size_t) {
                             if (ec) {
                               io_.stop();  // end of standard input
                               return;
                             }
                             std::istream in(&command_buffer_);
                             std::string line;
                             std::getline(in, line);
                             Command(line);
                             ReadCommand();
                           });
  }

  void Command(const std::string& line) {
    if (line == "messaging") {
      Send("UPDATE|MESSAGING");
    } else if (line.starts_with("send ")) {
      Send(line.substr(5));
    } else if (line == "silent" || line == "poll") {
      // The choice is kept in options_, so the next accepted client starts silent or polled
      // accordingly; polls run only while a client is connected.
      options_.silent = line == "silent";
      enq_timer_.SetEnabled(client_ && !options_.silent);
    } else if (line == "close") {
      Drop();
    } else if (line == "status") {
      Print("STATUS connected=" + std::to_string(client_ ? 1 : 0) +
            " acks=" + std::to_string(acks_) + " enqs=" + std::to_string(enqs_) +
            " telegrams=" + std::to_string(telegrams_));
    } else if (!line.empty()) {
      // Lines not in the usage are echoed as UNKNOWN; empty lines are ignored.
      Print("UNKNOWN " + line);
    }
  }

  asio::io_context& io_;
  TOptions options_;
  std::string passphrase_;
  tcp::acceptor acceptor_;
  std::unique_ptr<tcp::socket> client_;
  std::uint64_t connection_ = 0;  // counts closed connections; a read of an older one is ignored
  char buffer_[4096];
  TFrameReader reader_;
  TTimer enq_timer_;
  asio::posix::stream_descriptor input_;
  asio::streambuf command_buffer_;
  asio::signal_set signals_;
  long acks_ = 0;
  long enqs_ = 0;
  long telegrams_ = 0;
};

bool ParseInt(const char* text, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // Accepts whole decimal numbers from 0 to 65535000; Main adds the 65535 limit for --port, so
  // "70000" passes here but is refused as a port.
  if (end == text || *end != '\0' || v < 0 || v > 65535 * 1000L) return false;
  value = static_cast<int>(v);
  return true;
}

int Main(int argc, char** argv) {
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--key" && has_value) {
      options.key_file = argv[++i];
    } else if (arg == "--port" && has_value && ParseInt(argv[++i], options.port) &&
               options.port <= 65535) {
    } else if (arg == "--enq-ms" && has_value && ParseInt(argv[++i], options.enq_ms)) {
    } else if (arg == "--konfig" && has_value) {
      options.konfig = argv[++i];
    } else if (arg == "--silent") {
      options.silent = true;
    } else if (arg == "--no-stdin") {
      options.use_stdin = false;
    } else {
      std::fprintf(stderr, "qanserver-sim: bad argument \"%s\"\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  if (options.key_file.empty()) {
    std::fprintf(stderr, "qanserver-sim: --key FILE is required\n%s", kUsage);
    return 2;
  }
  // Ends with the process that started it (SIGTERM from the kernel), also when that one
  // died before it could say so.
  const pid_t parent = ::getppid();
  // A changed parent id means the parent was already gone before prctl, so no SIGTERM would come,
  // and the run ends with 1.
  if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) return 1;
  try {
    const std::string passphrase = ReadKeyFile(options.key_file).Passphrase;
    // A write to a client that has closed then fails with an error, which Write answers with Drop,
    // instead of the signal ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    asio::io_context io;
    TSimulator simulator(io, options, passphrase);
    simulator.Start();
    io.run();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qanserver-sim: %s\n", e.what());
    return 1;
  }
}

}  // namespace
}  // namespace hw

int main(int argc, char** argv) {
  return hw::Main(argc, argv);
}
