// The TCP client over an Asio socket, with a generation number per connection and a guard
// around every completion handler.
#include "platform/TcpClient.h"

#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include <utility>

namespace hw {
namespace {

constexpr std::size_t kReadBuffer = 64 * 1024;

}  // namespace

TTcpClient::TTcpClient(asio::io_context& io, std::size_t maxUnsent,
                       std::chrono::milliseconds connectTimeout)
    : io_(io),
      resolver_(io),
      socket_(io),
      deadline_(io),
      connectTimeout_(connectTimeout),
      readBuffer_(kReadBuffer),
      maxUnsent_(maxUnsent) {}

TTcpClient::~TTcpClient() {
  *alive_ = false;
}

void TTcpClient::SetAddress(std::string host, int port) {
  host_ = std::move(host);
  port_ = port;
}

// The new number makes every pending completion of the old connection stale, which Guarded checks.
// Unsent bytes are discarded, and no event is raised here.
void TTcpClient::Drop() {
  ++connection_;
  resolver_.cancel();
  deadline_.cancel();
  std::error_code ignored;
  socket_.close(ignored);
  state_ = TState::kInactive;
  outgoing_.clear();
  inFlight_ = 0;
}

template <class Handler>
auto TTcpClient::Guarded(Handler handler) {
  // The copy of alive_ outlives the client, so a completion that runs after the destructor can
  // still read it and return. An exception from the handler goes to EventFailed unless the client
  // died meanwhile.
  return [this, alive = alive_, number = connection_,
          handler = std::move(handler)](const auto&... args) {
    if (!*alive || number != connection_) return;
    try {
      handler(args...);
    } catch (...) {
      if (*alive) EventFailed(std::current_exception(), number);
    }
  };
}

void TTcpClient::EventFailed(const std::exception_ptr& error, std::uint64_t number) noexcept {
  // This is kept locally because OnFailure may destroy the client. Every step is caught, since
  // this method must not throw.
  const std::shared_ptr<bool> alive = alive_;
  std::string text = "unbekannter Fehler";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
  }
  try {
    if (events_.OnFailure) events_.OnFailure(text);
  } catch (...) {  // the report itself failed; closing still matters
  }
  try {
    // Closes only when OnFailure neither destroyed the client nor moved it on to another
    // connection.
    if (*alive && number == connection_) Close();
  } catch (...) {  // Close dropped the connection before its event; that is what counts
  }
}

void TTcpClient::Open() {
  if (state_ == TState::kConnected) return;
  Drop();
  state_ = TState::kConnecting;
  const auto connected =
      Guarded([this](const std::error_code& ec, const auto&...) { Connected(ec); });
  if (port_ < 1 || port_ > 65535) {
    // Posted, so the error arrives from the event loop as any other failure does, not from inside
    // Open.
    asio::post(io_, [connected] { connected(asio::error::invalid_argument); });
    return;
  }
  // A peer that never answers the connect would keep the attempt open for minutes.
  deadline_.expires_after(connectTimeout_);
  deadline_.async_wait(Guarded([this](const std::error_code& ec) {
    // A timer cancelled by a successful connect returns here. On expiry, Failed closes the socket,
    // so the pending connect completes stale.
    if (ec || state_ != TState::kConnecting) return;
    Failed(asio::error::timed_out);
  }));
  // An address needs no resolver (which would do its work on a thread of its own).
  std::error_code notAnAddress;
  const asio::ip::address address = asio::ip::make_address(host_, notAnAddress);
  if (!notAnAddress) {
    socket_.async_connect(asio::ip::tcp::endpoint(address, static_cast<unsigned short>(port_)),
                          connected);
    return;
  }
  // numeric_service makes the resolver take the port as digits, not as a service name.
  resolver_.async_resolve(
      host_, std::to_string(port_), asio::ip::tcp::resolver::numeric_service,
      Guarded([this, connected](const std::error_code& ec,
                                const asio::ip::tcp::resolver::results_type& endpoints) {
        if (ec) {
          Failed(ec);
          return;
        }
        asio::async_connect(socket_, endpoints, connected);
      }));
}

void TTcpClient::Connected(const std::error_code& ec) {
  if (ec) {
    Failed(ec);
    return;
  }
  deadline_.cancel();
  state_ = TState::kConnected;
  // OnConnect may close, reopen or destroy the client, so reading starts only when this connection
  // still stands.
  const std::uint64_t number = connection_;
  const std::shared_ptr<bool> alive = alive_;
  if (events_.OnConnect) events_.OnConnect();
  if (*alive && number == connection_) StartRead();
}

// Closes first, so that the owner's error event finds the client inactive; an established
// connection then also reports its end.
void TTcpClient::Failed(const std::error_code& ec) {
  const bool wasConnected = state_ == TState::kConnected;
  Drop();
  // Taken after Drop, so OnDisconnect follows only when OnError did not reopen or destroy the
  // client.
  const std::uint64_t number = connection_;
  const std::shared_ptr<bool> alive = alive_;
  if (events_.OnError) events_.OnError(ec);
  if (wasConnected && *alive && number == connection_ && events_.OnDisconnect) {
    events_.OnDisconnect();
  }
}

void TTcpClient::Close() {
  const bool wasConnected = state_ == TState::kConnected;
  Drop();
  if (wasConnected && events_.OnDisconnect) events_.OnDisconnect();
}

bool TTcpClient::Send(std::string_view bytes) {
  if (state_ != TState::kConnected) return false;
  // The cap counts bytes being written, bytes queued and the new bytes together. With maxUnsent
  // 1000, 600 in flight and 300 queued, 200 more make 1100, so the connection is dropped and
  // reported as congested and ended, without OnError.
  if (inFlight_ + outgoing_.size() + bytes.size() > maxUnsent_) {
    Drop();
    if (events_.OnCongested) events_.OnCongested(maxUnsent_);
    if (events_.OnDisconnect) events_.OnDisconnect();
    return false;
  }
  outgoing_ += bytes;
  // Only one write runs at a time; while it does, bytes gather in outgoing_ and its completion
  // starts the next write.
  if (inFlight_ == 0) StartWrite();
  return true;
}

void TTcpClient::StartWrite() {
  // The shared string lives in the handler until the write completes; clear() makes the moved-from
  // string surely empty.
  auto data = std::make_shared<std::string>(std::move(outgoing_));
  outgoing_.clear();
  inFlight_ = data->size();
  asio::async_write(socket_, asio::buffer(*data),
                    Guarded([this, data](const std::error_code& ec, std::size_t) {
                      inFlight_ = 0;
                      if (ec) {
                        Failed(ec);
                      } else if (!outgoing_.empty()) {
                        StartWrite();
                      }
                    }));
}

void TTcpClient::StartRead() {
  socket_.async_read_some(asio::buffer(readBuffer_),
                          Guarded([this](const std::error_code& ec, std::size_t n) {
                            // End of file is an orderly end, so only OnDisconnect is reported,
                            // with no error.
                            if (ec == asio::error::eof) {
                              Close();
                            } else if (ec) {
                              Failed(ec);
                            } else {
                              const std::uint64_t number = connection_;
                              const std::shared_ptr<bool> alive = alive_;
                              // The view points into readBuffer_, which the next read would
                              // overwrite; that read is started only after this event returns.
                              if (events_.OnRead)
                                events_.OnRead(std::string_view(readBuffer_.data(), n));
                              if (*alive && number == connection_) StartRead();
                            }
                          }));
}

}  // namespace hw
