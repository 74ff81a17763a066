// A loopback TCP relay between the database client and the real server, for the tests of the
// time-outs: told to go silent, it stops moving bytes in both directions but keeps every
// connection open, as a hung server or a path that drops packets would. Connections accepted
// while silent reach the server but get no byte of its greeting. Told to drop the next answer, it
// cuts the connection when the server has answered a request, as a link that breaks on the way
// back would: the server ran the request, the client never hears of it.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace hw::test {

class TTcpRelay {
 public:
  // Listens on a free port of 127.0.0.1 and forwards every connection to host:port (IPv4).
  // Throws std::runtime_error when it cannot listen.
  TTcpRelay(const std::string& host, int port);
  ~TTcpRelay();  // stops the relay thread and closes every connection
  TTcpRelay(const TTcpRelay&) = delete;
  TTcpRelay& operator=(const TTcpRelay&) = delete;

  int Port() const { return port_; }
  void SetSilent(bool silent);
  // The next bytes a server sends are not passed on: that connection is closed on both sides.
  void DropNextAnswer() { dropNext_ = true; }
  int Accepted() const { return accepted_; }  // connections accepted so far

 private:
  struct TPair {
    int client, server;
  };
  void Run();
  void Accept();
  bool Forward(int from, int to);  // false when a side closed or failed

  std::string host_;
  int targetPort_;
  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};  // written to end the wait of the relay thread
  std::atomic<bool> silent_{false};
  std::atomic<bool> dropNext_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::vector<TPair> pairs_;  // owned by the relay thread
  std::thread thread_;
};

}  // namespace hw::test
