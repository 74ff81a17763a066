// A relay between a client under test and a real server on 127.0.0.1 that cuts one connection at
// a chosen point of a line-based conversation (POP3, SMTP, ...), as a network or server that fails
// in the middle of a message does. When the client sends a line that holds the cut's command
// (ASCII case aside; IMAP puts a tag before it), the relay forwards that line or holds it back,
// passes the first `replyBytes` bytes of the server's answer, and closes both sides. Only the first
// such line is cut; everything before it and every connection after it passes unchanged.
//
// The relay runs on a thread of its own, one connection at a time, so that the client may block
// the test's thread while it talks.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

namespace hw::test {

class TCuttingProxy {
 public:
  struct TCut {
    std::string command;         // e.g. "RETR"
    bool forwardCommand = true;  // false: the server never sees the command
    std::size_t replyBytes = 0;  // bytes of the answer that still reach the client
  };

  // Listens on a free port of 127.0.0.1 and relays to `serverPort` there. Throws
  // std::runtime_error when it cannot listen.
  TCuttingProxy(int serverPort, TCut cut);
  ~TCuttingProxy();
  TCuttingProxy(const TCuttingProxy&) = delete;
  TCuttingProxy& operator=(const TCuttingProxy&) = delete;

  int Port() const { return port_; }
  // True once the connection was cut.
  bool Cut() const { return cut_done_; }

 private:
  void Run();
  void Relay(int client);

  int serverPort_;
  TCut cut_;
  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<bool> cut_done_{false};
  std::thread thread_;
};

}  // namespace hw::test
