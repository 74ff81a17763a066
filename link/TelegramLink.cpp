// The central-server link over an Asio TCP socket. Every completion handler runs through
// Guarded: it first checks that the link still exists and that it belongs to the current
// connection, so a Close or Open from any handler (the watchdog, an error) silences everything
// the old connection had under way; and nothing a handler or its call-outs throw reaches the
// event loop, which would end the service.
#include "link/TelegramLink.h"

#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include <exception>
#include <stdexcept>
#include <utility>

#include "link/TelegramCrypto.h"

namespace hw {
namespace {

constexpr std::size_t kReadBuffer = 64 * 1024;

}  // namespace

TTelegramLink::TTelegramLink(asio::io_context& io, std::size_t max_unsent)
    : io_(io), resolver_(io), socket_(io), read_buffer_(kReadBuffer), max_unsent_(max_unsent) {}

TTelegramLink::~TTelegramLink() {
  *alive_ = false;
}

void TTelegramLink::SetAddress(std::string host, int port) {
  host_ = std::move(host);
  port_ = port;
}

void TTelegramLink::SetPassphrase(std::string passphrase) {
  passphrase_ = std::move(passphrase);
}

void TTelegramLink::SetLog(TLinkLog log) {
  log_ = std::move(log);
}

void TTelegramLink::SetOnRead(std::function<void()> on_read) {
  on_read_ = std::move(on_read);
}

void TTelegramLink::SetSdsPoll(std::function<bool()> enabled, std::function<void()> poll) {
  sds_enabled_ = std::move(enabled);
  sds_poll_ = std::move(poll);
}

void TTelegramLink::Log(int level, std::string_view text) const {
  if (log_) log_(level, text);
}

void TTelegramLink::Drop() {
  ++connection_;
  resolver_.cancel();
  std::error_code ignored;
  socket_.close(ignored);
  state_ = TState::kInactive;
  reader_.Reset();
  outgoing_.clear();
  in_flight_ = 0;
}

template <class Handler>
auto TTelegramLink::Guarded(Handler handler) {
  return [this, alive = alive_, number = connection_,
          handler = std::move(handler)](const auto&... args) {
    if (!*alive || number != connection_) return;
    try {
      handler(args...);
    } catch (...) {
      HandlerFailed(std::current_exception(), alive, number);
    }
  };
}

// The handler stopped somewhere in the middle, perhaps before it armed the next read or write,
// so the connection cannot be trusted to go on: it is closed, and the reconnect check opens a
// new one.
void TTelegramLink::HandlerFailed(const std::exception_ptr& error,
                                  const std::shared_ptr<bool>& alive,
                                  std::uint64_t number) noexcept {
  try {
    if (!*alive) return;  // a call-out destroyed the link
    std::string text = "unbekannter Fehler";
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      text = e.what();
    } catch (...) {
    }
    Log(0, "Fehler im Ereignis der QAN-Server-Verbindung: " + text);
  } catch (...) {
    // The log itself failed; closing still matters.
  }
  try {
    if (*alive && number == connection_) Close();
  } catch (...) {
    // Close dropped the connection before it logged; that is all that counts here.
  }
}

void TTelegramLink::Open() {
  if (state_ == TState::kConnected) return;
  Drop();
  state_ = TState::kConnecting;
  const std::uint64_t number = connection_;
  const auto connected =
      Guarded([this, alive = alive_, number](const std::error_code& ec, const auto&...) {
        if (ec) {
          tcpclientError(ec);
          return;
        }
        state_ = TState::kConnected;
        tcpclientConnect();
        if (*alive && number == connection_) StartRead();
      });
  if (port_ < 1 || port_ > 65535) {
    asio::post(io_, [connected] { connected(asio::error::invalid_argument); });
    return;
  }
  // An address needs no resolver (which would do its work on a thread of its own).
  std::error_code not_an_address;
  const asio::ip::address address = asio::ip::make_address(host_, not_an_address);
  if (!not_an_address) {
    socket_.async_connect(asio::ip::tcp::endpoint(address, static_cast<unsigned short>(port_)),
                          connected);
    return;
  }
  resolver_.async_resolve(
      host_, std::to_string(port_), asio::ip::tcp::resolver::numeric_service,
      Guarded([this, connected](const std::error_code& ec,
                                const asio::ip::tcp::resolver::results_type& endpoints) {
        if (ec) {
          tcpclientError(ec);
          return;
        }
        asio::async_connect(socket_, endpoints, connected);
      }));
}

void TTelegramLink::Close() {
  const bool was_connected = state_ == TState::kConnected;
  Drop();
  if (was_connected) tcpclientDisconnect();
}

void TTelegramLink::sendtelegramm(std::string_view text) noexcept {
  try {
    if (state_ != TState::kConnected) return;
    const std::string frame = text.size() == 1 && text[0] == kAck
                                  ? std::string(1, kAck)
                                  : kStx + EncryptTelegram(text, passphrase_) + kEtx;
    if (in_flight_ + outgoing_.size() + frame.size() > max_unsent_) {
      CloseCongested();
      return;
    }
    outgoing_ += frame;
    if (in_flight_ == 0) StartWrite();
  } catch (...) {
    // A telegram that cannot be sent is lost; callers never see a failure.
  }
}

void TTelegramLink::CloseCongested() {
  Drop();  // first, so that the link is closed even if logging fails
  Log(3, "Verbindung zum QAN-Server wegen Sendestau geschlossen (" +
             std::to_string(max_unsent_ / 1024) + " KiB nicht abgenommen).");
  tcpclientDisconnect();
}

void TTelegramLink::StartWrite() {
  auto data = std::make_shared<std::string>(std::move(outgoing_));
  outgoing_.clear();
  in_flight_ = data->size();
  asio::async_write(socket_, asio::buffer(*data),
                    Guarded([this, data](const std::error_code& ec, std::size_t) {
                      in_flight_ = 0;
                      if (ec) {
                        tcpclientError(ec);
                      } else if (!outgoing_.empty()) {
                        StartWrite();
                      }
                    }));
}

void TTelegramLink::StartRead() {
  socket_.async_read_some(asio::buffer(read_buffer_),
                          Guarded([this, alive = alive_, number = connection_](
                                      const std::error_code& ec, std::size_t n) {
                            if (ec == asio::error::eof) {
                              Close();
                            } else if (ec) {
                              tcpclientError(ec);
                            } else {
                              tcpclientRead(std::string_view(read_buffer_.data(), n));
                              if (*alive && number == connection_) StartRead();
                            }
                          }));
}

void TTelegramLink::tcpclientConnect() {
  Log(5, "Verbindungsaufbau zu QAN-Server...");
}

void TTelegramLink::tcpclientDisconnect() {
  Log(5, "Verbindung zu QAN-Server getrennt.");
}

void TTelegramLink::tcpclientError(const std::error_code& ec) {
  try {
    Log(5, "TCP-Fehler - Verbindungsreset zu QAN-Server. Errorcode: " + std::to_string(ec.value()));
    Close();
  } catch (const std::exception& e) {
    Log(0, std::string("Fehler bei TCP-Error ") + e.what());
  }
}

void TTelegramLink::tcpclientRead(std::string_view bytes) {
  const std::uint64_t number = connection_;
  const auto alive = alive_;
  try {
    if (on_read_) on_read_();
    TFrameReader::TReadResult result = reader_.Feed(bytes);
    if (result.bEnq) sendtelegramm(std::string_view(&kAck, 1));
    for (const std::string& body : result.frames) {
      // A call-out may have closed or re-opened the link: the rest belongs to a dead connection.
      if (!*alive || number != connection_) return;
      HandleTelegram(DecryptTelegram(body, passphrase_));
    }
    if (result.bOverflow) {
      throw std::runtime_error("Telegramm ohne Endezeichen nach 64 KiB verworfen");
    }
  } catch (const std::exception& e) {
    if (!*alive) return;
    // The rest of this read event is abandoned, and with it an unfinished frame at its end.
    if (number == connection_) reader_.Reset();
    Log(0, std::string("Fehler bei Telegramm RX: ") + e.what());
  }
}

void TTelegramLink::HandleTelegram(const std::string& text) {
  if (text.starts_with("KONFIG|DB|")) {
    sendtelegramm("KONFIG|PROGRAMM|FAXSERVER");
    sendtelegramm("KONFIG|USER|FAXSERVER");
    Log(5, "Verbunden mit QAN-Server.");
  } else if (text.starts_with("UPDATE|MESSAGING")) {
    if (sds_enabled_ && sds_enabled_() && sds_poll_) sds_poll_();
  }
}

}  // namespace hw
