// A POCSAG decoder program played by a test: listens on 127.0.0.1 on the test's event loop,
// takes one connection at a time, and sends what the test tells it in the decoder's line formats.
// Each Send is one write with Nagle's delay off, so it leaves as a segment of its own; SendSegments
// lets the reader take each part before the next goes out, which makes every part a read event of
// its own.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hw::test {

class TDecoderServer {
 public:
  // Listens on `port` (0: any free one). `io` must outlive the server; connections are accepted
  // while the test runs it.
  explicit TDecoderServer(asio::io_context& io, int port = 0);
  TDecoderServer(const TDecoderServer&) = delete;
  TDecoderServer& operator=(const TDecoderServer&) = delete;

  int Port() const { return acceptor_.local_endpoint().port(); }
  int Accepted() const { return accepted_; }  // connections accepted so far
  bool Connected() const { return socket_.is_open(); }

  // Sends `bytes` in one write. REQUIRES: Connected().
  void Send(std::string_view bytes);
  // Sends the parts one after the other, calling `awaitRead` after each but the last; it returns
  // once the reader has taken that part.
  void SendSegments(const std::vector<std::string>& parts, const std::function<void()>& awaitRead);
  // Ends the connection, as a decoder that goes away does; the server goes on listening.
  void CloseConnection();

  // A line of the standard format: "POC", RIC, function and text, tab-separated, CR LF.
  static std::string Standard(std::string_view ric, std::string_view function,
                              std::string_view text);
  // A "History:1" line of the Lardis format with `text` as its eighth field, LF.
  static std::string Lardis(std::string_view text);

 private:
  void Accept();

  asio::ip::tcp::acceptor acceptor_;
  asio::ip::tcp::socket socket_;
  asio::ip::tcp::socket next_;
  int accepted_ = 0;
};

}  // namespace hw::test
