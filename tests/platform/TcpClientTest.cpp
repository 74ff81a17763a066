// The shared TCP client against real loopback sockets: the connect deadline. (Reading, writing,
// the output bound and the guard around events are exercised through the central-server link's
// tests.)
#include "platform/TcpClient.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace hw {
namespace {

using namespace std::chrono_literals;

// A loopback port that accepts no further connection: a listener with a backlog of one that is
// already full and never accepts, so the kernel drops new SYNs and a connect hangs.
class Blackhole {
 public:
  Blackhole() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener_, 0) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("blackhole listener");
    }
    port_ = ntohs(addr.sin_port);
    for (int i = 0; i < 3; ++i) {  // fill the backlog; these connects complete or hang alone
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      fillers_.push_back(fd);
    }
  }
  ~Blackhole() {
    for (const int fd : fillers_) close(fd);
    close(listener_);
  }
  int Port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

TEST(TcpClient, AConnectThatGetsNoAnswerEndsAtTheDeadline) {
  asio::io_context io;
  Blackhole hole;
  TTcpClient client(io, 1024, 300ms);
  client.SetAddress("127.0.0.1", hole.Port());
  std::error_code error;
  int connects = 0;
  client.SetEvents(TTcpEvents{.OnConnect = [&] { ++connects; },
                              .OnError = [&](const std::error_code& ec) { error = ec; }});
  const auto start = std::chrono::steady_clock::now();
  client.Open();
  io.run_for(10s);  // returns once nothing is pending
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(error, asio::error::timed_out) << error.message();
  EXPECT_EQ(connects, 0);
  EXPECT_FALSE(client.Active());
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 5s);  // without the deadline the kernel retries the SYN for minutes
}

}  // namespace
}  // namespace hw
