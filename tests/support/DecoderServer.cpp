// The decoder stand-in over an Asio acceptor on the test's loop.
#include "tests/support/DecoderServer.h"

#include <asio/write.hpp>

namespace hw::test {

TDecoderServer::TDecoderServer(asio::io_context& io, int port)
    : acceptor_(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"),
                                            static_cast<unsigned short>(port))),
      socket_(io),
      next_(io) {
  // Only the first accept is queued here; its handler runs while the test runs `io`.
  Accept();
}

void TDecoderServer::Accept() {
  // Accepting into `next_` keeps the current connection usable while waiting. On success the old
  // socket is closed and replaced, so only the newest connection is served.
  acceptor_.async_accept(next_, [this](const std::error_code& ec) {
    // An error, for example when the acceptor is closed, ends the chain of accepts.
    if (ec) return;
    std::error_code ignored;
    socket_.close(ignored);
    socket_ = std::move(next_);
    socket_.set_option(asio::ip::tcp::no_delay(true));
    ++accepted_;
    Accept();
  });
}

void TDecoderServer::Send(std::string_view bytes) {
  // asio::write blocks until every byte is written and throws std::system_error on failure.
  asio::write(socket_, asio::buffer(bytes.data(), bytes.size()));
}

void TDecoderServer::SendSegments(const std::vector<std::string>& parts,
                                  const std::function<void()>& awaitRead) {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    Send(parts[i]);
    // No wait follows the last part.
    if (i + 1 < parts.size()) awaitRead();
  }
}

void TDecoderServer::CloseConnection() {
  std::error_code ignored;
  // Shutdown before close lets the peer see the end of the stream; errors are ignored, and once
  // the socket is closed Connected() returns false.
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
}

std::string TDecoderServer::Standard(std::string_view ric, std::string_view function,
                                     std::string_view text) {
  return "POC\t" + std::string(ric) + "\t" + std::string(function) + "\t" + std::string(text) +
         "\r\n";
}

std::string TDecoderServer::Lardis(std::string_view text) {
  return "History:1,12.03.2024,08:15:00,1234567,A,Kanal 3,Gruppe 7," + std::string(text) + "\n";
}

}  // namespace hw::test
