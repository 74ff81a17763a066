// A TCP client connection on the service's event loop: the transport under the central-server
// link and the POCSAG decoder channel. It connects in the background within a deadline, reads
// whatever arrives, writes through a bounded queue, and tells its owner what happened through
// events. Every completion handler first checks that the client still exists and that it belongs
// to the current connection, so a Close or Open from any event (a watchdog, an error) silences
// everything the old connection had under way. Whatever an event throws is caught, reported,
// and the connection is closed, since the event may have stopped before the next read was armed.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace hw {

struct TTcpEvents {
  std::function<void()> OnConnect;                     // connection established
  std::function<void()> OnDisconnect;                  // an established connection ended
  std::function<void(std::string_view bytes)> OnRead;  // one read event's bytes
  // Connect or transfer failed; the client is closed already. OnDisconnect follows when the
  // connection had been established (unless OnError opened a new one).
  std::function<void(const std::error_code&)> OnError;
  std::function<void(std::string_view what)> OnFailure;  // an event threw; the client closed
  std::function<void(std::size_t bound)> OnCongested;    // output bound passed; the client closed
};

class TTcpClient {
 public:
  // `io` must outlive the client. `maxUnsent` bounds the bytes accepted by Send but not yet
  // written (the write under way included); `connectTimeout` bounds name resolution and connect.
  TTcpClient(asio::io_context& io, std::size_t maxUnsent, std::chrono::milliseconds connectTimeout);
  ~TTcpClient();
  TTcpClient(const TTcpClient&) = delete;
  TTcpClient& operator=(const TTcpClient&) = delete;

  void SetAddress(std::string host, int port);  // takes effect with the next Open
  void SetEvents(TTcpEvents events) { events_ = std::move(events); }

  // Starts connecting in the background. Does nothing while connected; an attempt still under
  // way is abandoned and started anew. The outcome arrives as OnConnect or OnError; after an
  // error the client is inactive and does not retry by itself.
  void Open();
  // Closes the connection or abandons the attempt. OnDisconnect follows when it was connected.
  void Close();
  // True from the moment the connection is established until it is closed or fails.
  bool Active() const { return state_ == TState::kConnected; }
  // Changes with every Open and Close: an event's caller can tell whether an event it ran closed
  // or replaced the connection it was handling.
  std::uint64_t Connection() const { return connection_; }

  // Queues `bytes` for writing. False, and nothing queued, when not connected. When the bytes
  // would pass the bound, nothing is queued, the connection is closed and OnCongested follows
  // (then OnDisconnect). A failed write arrives later as OnError.
  bool Send(std::string_view bytes);

 private:
  enum class TState { kInactive, kConnecting, kConnected };

  void Drop();
  template <class Handler>
  auto Guarded(Handler handler);
  void EventFailed(const std::exception_ptr& error, std::uint64_t number) noexcept;
  void Failed(const std::error_code& ec);
  void Connected(const std::error_code& ec);
  void StartRead();
  void StartWrite();

  asio::io_context& io_;
  asio::ip::tcp::resolver resolver_;
  asio::ip::tcp::socket socket_;
  asio::steady_timer deadline_;
  std::chrono::milliseconds connectTimeout_;
  std::string host_ = "127.0.0.1";
  int port_ = 0;
  TTcpEvents events_;

  TState state_ = TState::kInactive;
  std::uint64_t connection_ = 0;
  std::vector<char> readBuffer_;
  std::size_t maxUnsent_;
  std::string outgoing_;      // bytes waiting while an earlier write is under way
  std::size_t inFlight_ = 0;  // bytes of the write under way; 0 while none is
  // Cleared by the destructor; completions that run after it must not touch the client.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace hw
