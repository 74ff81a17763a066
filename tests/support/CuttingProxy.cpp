// The cutting relay over plain sockets and poll.
#include "tests/support/CuttingProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace hw::test {
namespace {

// Loops over partial sends and retries after EINTR. MSG_NOSIGNAL turns a closed peer into an error
// instead of SIGPIPE, and an error or a zero-byte send returns false.
bool SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  return addr;
}

}  // namespace

TCuttingProxy::TCuttingProxy(int serverPort, TCut cut)
    : serverPort_(serverPort), cut_(std::move(cut)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the kernel pick a free port; getsockname then reads the chosen port back into
  // `addr`.
  sockaddr_in addr = Loopback(0);
  socklen_t len = sizeof addr;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 4) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
    // errno is saved first because close could overwrite it.
    const std::string reason = std::strerror(errno);
    if (listener_ >= 0) ::close(listener_);
    throw std::runtime_error("Relais lauscht nicht: " + reason);
  }
  port_ = ntohs(addr.sin_port);
  // The thread starts last, once the listener and the stop pipe both exist.
  thread_ = std::thread([this] { Run(); });
}

TCuttingProxy::~TCuttingProxy() {
  const char stop = 1;
  // The byte makes the stop pipe readable, which wakes the poll in Run or in Relay, so join can
  // return.
  if (::write(stopPipe_[1], &stop, 1) != 1) std::terminate();  // the thread would never end
  thread_.join();
  ::close(listener_);
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
}

void TCuttingProxy::Run() {
  for (;;) {
    pollfd fds[2] = {{stopPipe_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop pipe is checked before the listener, so stopping wins over a waiting connection.
    if (fds[0].revents != 0) return;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Connections are served one at a time, and the next accept happens only after Relay returns.
    Relay(client);
    ::close(client);
  }
}

// Relays one connection until either side ends it, the cut is carried out or the relay stops.
void TCuttingProxy::Relay(int client) {
  const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in addr = Loopback(serverPort_);
  if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (server >= 0) ::close(server);
    return;
  }
  // Client bytes are forwarded only at a line end; a partial line still held here is dropped if
  // the connection ends.
  std::string line;  // what the client sent since its last line end, not yet forwarded
  bool cutting = false;
  std::size_t replyLeft = 0;
  char buf[16384];
  for (;;) {
    pollfd fds[3] = {{stopPipe_[0], POLLIN, 0}, {client, POLLIN, 0}, {server, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents != 0) break;
    if (fds[1].revents != 0) {
      const ssize_t n = ::recv(client, buf, sizeof buf, 0);
      if (n <= 0) break;
      bool stop = false;
      for (ssize_t i = 0; i < n && !stop; ++i) {
        line += buf[i];
        if (buf[i] != '\n') continue;
        // strcasestr matches the command anywhere in the line, ignoring case, so "a1 RETR 1" also
        // matches "retr". Only the first matching line of the proxy's lifetime is cut.
        if (!cutting && !cut_done_ && ::strcasestr(line.c_str(), cut_.command.c_str()) != nullptr) {
          cutting = true;
          replyLeft = cut_.replyBytes;
          // With the line cleared, SendAll sends zero bytes and the server never sees the command.
          if (!cut_.forwardCommand) line.clear();
        }
        stop = !SendAll(server, line.data(), line.size());
        line.clear();
        // With `replyBytes` 0, the connection closes right after the command, before any answer is
        // passed on.
        if (cutting && replyLeft == 0) stop = true;
      }
      if (stop) break;
    }
    if (fds[2].revents != 0) {
      const ssize_t n = ::recv(server, buf, sizeof buf, 0);
      if (n <= 0) break;
      std::size_t pass = static_cast<std::size_t>(n);
      // For example, with `replyBytes` 10 and 25 bytes from the server, 10 are passed on,
      // `replyLeft` drops to 0, and the loop ends.
      if (cutting && pass > replyLeft) pass = replyLeft;
      if (!SendAll(client, buf, pass)) break;
      if (cutting && (replyLeft -= pass) == 0) break;
    }
  }
  // Cut() becomes true only after the cut connection's loop has ended, and stays true.
  if (cutting) cut_done_ = true;
  ::close(server);
}

}  // namespace hw::test
