// One thread waits with poll() on the listener, a wake-up pipe and, unless silent, both ends of
// every connection, and copies what arrives to the other end.
#include "tests/takeover/TcpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace hw::test {
namespace {

// The message ends with the text for the current errno, so this must be called right after the
// failing system call.
[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string("relay: ") + what + ": " + std::strerror(errno));
}

sockaddr_in Address(const std::string& host, int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
    throw std::runtime_error("relay: not an IPv4 address: " + host);
  }
  return addr;
}

// Loops until every byte is sent and retries on EINTR; MSG_NOSIGNAL turns a closed peer into an
// error instead of SIGPIPE. Returns false on an error or a zero-byte send.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

TTcpRelay::TTcpRelay(const std::string& host, int port) : host_(host), targetPort_(port) {
  Address(host_, targetPort_);  // checks the address before anything is opened
  if (pipe(wake_) != 0) Fail("pipe");
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) Fail("socket");
  // Port 0 lets the kernel choose a free port, which getsockname then reads back into port_.
  sockaddr_in addr = Address("127.0.0.1", 0);
  socklen_t len = sizeof addr;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) Fail("bind");
  if (listen(listener_, 16) != 0) Fail("listen");
  if (getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) Fail("getsockname");
  port_ = ntohs(addr.sin_port);
  // The thread starts last, once every descriptor it polls exists.
  thread_ = std::thread([this] { Run(); });
}

TTcpRelay::~TTcpRelay() {
  stop_ = true;
  // The byte in the pipe ends the unlimited poll so Run sees stop_; the silent flag keeps its
  // value.
  SetSilent(silent_);  // wakes the thread
  if (thread_.joinable()) thread_.join();
  // Pairs are closed only after the join, because pairs_ belongs to the relay thread.
  for (const TPair& p : pairs_) {
    close(p.client);
    close(p.server);
  }
  if (listener_ >= 0) close(listener_);
  for (const int fd : wake_) {
    if (fd >= 0) close(fd);
  }
}

void TTcpRelay::SetSilent(bool silent) {
  silent_ = silent;
  const char byte = 0;
  // A full pipe already holds a wake-up; nothing else can fail here.
  (void)!write(wake_[1], &byte, 1);
}

// When the target cannot be reached, the accepted client is closed, so it sees its connection end;
// accepted_ still counts it.
void TTcpRelay::Accept() {
  const int client = accept(listener_, nullptr, nullptr);
  if (client < 0) return;
  ++accepted_;
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in addr = Address(host_, targetPort_);
  if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (server >= 0) close(server);
    close(client);
    return;
  }
  pairs_.push_back({client, server});
}

// One recv of at most 64 KiB per ready descriptor. EINTR keeps the pair open, while zero bytes
// (peer closed) or an error closes it.
bool TTcpRelay::Forward(int from, int to) {
  char buf[65536];
  const ssize_t n = recv(from, buf, sizeof buf, 0);
  if (n < 0 && errno == EINTR) return true;
  return n > 0 && WriteAll(to, buf, static_cast<std::size_t>(n));
}

void TTcpRelay::Run() {
  while (!stop_) {
    // Silent is read once per round so the polled set and the forwarding below agree even if
    // SetSilent runs meanwhile.
    const bool silent = silent_;
    std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    if (!silent) {
      for (const TPair& p : pairs_) {
        fds.push_back({p.client, POLLIN, 0});
        fds.push_back({p.server, POLLIN, 0});
      }
    }
    // A timeout of -1 waits without limit, and only the pipe wakes it for a stop or a change of
    // silence; any error other than EINTR ends the thread.
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      char drain[64];
      (void)!read(wake_[0], drain, sizeof drain);
      continue;  // the silent flag may have changed: poll again with the new set
    }
    if ((fds[1].revents & POLLIN) != 0) Accept();
    // While silent no pair descriptor was polled, so nothing is read and the bytes wait in the
    // kernel buffers.
    if (silent) continue;
    std::vector<TPair> kept;
    // From entry 2 on, fds holds client and server in turn, so entries 2+i and 3+i belong to
    // pairs_[i/2]. Pairs that Accept added this round lie beyond fds.
    for (std::size_t i = 0; i < fds.size() - 2; i += 2) {
      const TPair& p = pairs_[i / 2];
      bool open = true;
      if (fds[2 + i].revents != 0) open = Forward(p.client, p.server);
      if (open && fds[3 + i].revents != 0) {
        // exchange(false) uses up the drop request at the first server data of any pair, and that
        // pair is then closed without forwarding the answer.
        open = !dropNext_.exchange(false) && Forward(p.server, p.client);
      }
      if (open) {
        kept.push_back(p);
      } else {
        close(p.client);
        close(p.server);
      }
    }
    // Entries of pairs_ past the polled count were appended by Accept this round; they are kept
    // and polled from the next round on.
    kept.insert(kept.end(), pairs_.begin() + static_cast<std::ptrdiff_t>(fds.size() - 2) / 2,
                pairs_.end());  // accepted during this round
    pairs_ = std::move(kept);
  }
}

}  // namespace hw::test
