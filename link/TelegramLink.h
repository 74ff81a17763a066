// The TCP client `tcpclient` to the central server: connects in the background, answers the
// life-sign poll ENQ with ACK, identifies the service when the server sends its configuration
// telegram, hands "UPDATE|MESSAGING" to the SDS poll, and sends the service's notification
// telegrams encrypted and framed. Runs on the service's event loop and never runs the loop.
#pragma once

#include <asio/io_context.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "link/FrameReader.h"
#include "platform/TcpClient.h"

namespace hw {

// Where the link writes its log lines: level (0 most severe) and text.
using TLinkLog = std::function<void(int level, std::string_view text)>;

class TTelegramLink {
 public:
  // Bytes of telegrams a server may leave unread before the link gives up on it.
  static constexpr std::size_t kDefaultMaxUnsent = 256 * 1024;

  // `io` must outlive the link. Host and port default to 127.0.0.1:2200. `max_unsent` bounds
  // the bytes accepted by sendtelegramm but not yet written to the socket (the write under way
  // included); the log names it in whole KiB.
  explicit TTelegramLink(asio::io_context& io, std::size_t max_unsent = kDefaultMaxUnsent);
  ~TTelegramLink();
  TTelegramLink(const TTelegramLink&) = delete;
  TTelegramLink& operator=(const TTelegramLink&) = delete;

  // Settings and call-outs; a change takes effect with the next Open (address) or at once.
  void SetAddress(std::string host, int port);
  void SetPassphrase(std::string passphrase);  // never logged
  void SetLog(TLinkLog log);
  // Runs at the start of every read event (the service restarts its silence watchdog).
  void SetOnRead(std::function<void()> on_read);
  // On "UPDATE|MESSAGING": `poll` runs when `enabled` says so at that moment.
  void SetSdsPoll(std::function<bool()> enabled, std::function<void()> poll);

  // Starts connecting in the background. Does nothing while connected; an attempt still under
  // way is abandoned and started anew. The outcome arrives as a connect or error event.
  void Open();
  // Closes the connection or abandons the attempt; logs the disconnect when it was connected.
  void Close();
  // True from the moment the connection is established until it is closed or fails.
  bool Active() const { return client_.Active(); }

  // Sends one telegram: the text "\x06" as the one raw ACK byte, any other text encrypted and
  // framed as STX + Base64 + ETX. Dropped when not connected; never throws. A failed write
  // arrives later as an error event. A telegram that would take the unsent bytes beyond the
  // bound is dropped too, and the link is closed with a log line: a server that polls but does
  // not read must not make the service hoard its telegrams.
  void sendtelegramm(std::string_view text) noexcept;

 private:
  void tcpclientConnect();
  void tcpclientDisconnect();
  void tcpclientRead(std::string_view bytes);
  void tcpclientError(const std::error_code& ec);
  void HandleTelegram(const std::string& text);
  void Log(int level, std::string_view text) const;

  TTcpClient client_;
  std::string passphrase_;
  TLinkLog log_;
  std::function<void()> on_read_;
  std::function<bool()> sds_enabled_;
  std::function<void()> sds_poll_;
  TFrameReader reader_;
  // Cleared by the destructor; a call-out that destroys the link must not be followed by more.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace hw
