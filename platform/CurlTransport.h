// The transport settings that every libcurl client of the service shares (the geocoding request,
// the POP3 and IMAP mailboxes): TLS 1.2 or later with the server's certificate verified, a proxy
// only when the configuration names one (never one from the process environment), no signals,
// and bounds on every wait, so that a slow or hostile server cannot hold the service's one
// thread. Also owns libcurl's process-wide set-up.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace hw {

// libcurl's global state. Create one in main, before any other thread exists and before any
// other libcurl call; it is released when the object goes. Does not throw.
class TCurlGlobal {
 public:
  TCurlGlobal() noexcept;
  ~TCurlGlobal();
  TCurlGlobal(const TCurlGlobal&) = delete;
  TCurlGlobal& operator=(const TCurlGlobal&) = delete;

  // Empty when libcurl is ready, otherwise why not.
  const std::string& Error() const { return error_; }

 private:
  std::string error_;
};

// A failed libcurl call, naming the call (and the option) and libcurl's reason.
class TCurlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An HTTP proxy, reached in plain text; https addresses go through it with CONNECT.
struct TCurlProxy {
  std::string host;  // as libcurl reads it: a port written into it wins over `port`
  long port = 0;
  std::string user;  // not empty: basic authentication with `user` and `password`
  std::string password;
};

struct TCurlTransport {
  // PEM file of the certificate authorities to trust instead of the system's roots; empty: the
  // system's roots.
  std::string caFile;
  // None: a direct connection, whatever the environment's proxy variables say.
  std::optional<TCurlProxy> proxy;
  // Name resolution, TCP connect, the proxy's CONNECT and the TLS handshake together.
  std::chrono::milliseconds connectTimeout{1400};
  // Once the request is on its way: the longest time without a byte of the answer.
  std::chrono::milliseconds stallTimeout{1400};
  // The whole transfer, counted from its start without the time of the name resolution.
  std::chrono::milliseconds totalTimeout{3000};
};

// Transfers over one connection: an easy handle with the transport settings applied, which the
// protocol's client completes with its own options and then performs, once for a single request
// or once per command of a session (POP3). libcurl keeps the connection between the requests and
// closes it when the object goes (for POP3 with QUIT, waiting for the reply at most the stall
// time-out, rounded up to whole seconds).
class TCurlTransfer {
 public:
  // Applies `transport`: TLS 1.2 or later, certificate and host name verified, the proxy or
  // none, the connect time-out, no signals. Throws TCurlError.
  explicit TCurlTransfer(const TCurlTransport& transport);
  TCurlTransfer(const TCurlTransfer&) = delete;
  TCurlTransfer& operator=(const TCurlTransfer&) = delete;

  // Sets one option; throws TCurlError naming the option when libcurl refuses it. `value` must
  // have the type the option takes (long, const char*, a callback, a pointer, curl_off_t).
  template <class T>
  void Set(CURLoption option, T value) {
    const CURLcode rc = curl_easy_setopt(easy_.get(), option, value);
    if (rc != CURLE_OK) ThrowOptionError(option, rc);
  }

  // Reads one item of information (long, curl_off_t, char*, ...); throws TCurlError.
  template <class T>
  T Info(CURLINFO info) const {
    T value{};
    const CURLcode rc = curl_easy_getinfo(easy_.get(), info, &value);
    if (rc != CURLE_OK) ThrowInfoError(rc);
    return value;
  }

  // From the first request that completes on, the transfer opens no further connection: once
  // that connection is lost, every request fails instead of logging in anew behind the caller's
  // back, which would void what the session had set up (POP3 deletion marks, the selected IMAP
  // mailbox). Until then libcurl may try each address of the host. Throws TCurlError.
  void KeepOneConnection();
  // A request has completed on this transfer.
  bool Established() const { return established_; }
  // The socket of the connection that the last request left open for the next one, or
  // CURL_SOCKET_BAD when it left none (it failed, or the server closed the connection). Valid until
  // the next request or the end of the object; only for watching it, never for reading or writing.
  curl_socket_t ConnectionSocket() const { return socket_; }
  // True when the server has closed that connection (or it failed), seen without reading what
  // the server sent before its end; also when there is no such connection. A connection that
  // merely has nothing to read is open. Never throws.
  bool PeerClosed() const noexcept;

  // Runs one request to its end on the object's multi handle, waiting at most as the transport
  // allows: the connect time-out, then the stall time-out between bytes of the answer, and the
  // total time-out over all. Returns the empty text when the transfer completed, otherwise the
  // reason (libcurl's, or the bound it hit). The reason may name the host and port, never the
  // path, a user or a password. Never throws.
  std::string Perform() noexcept;

 private:
  struct TEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
  };
  // The multi handle keeps the connection between requests; it closes it when it goes.
  struct TMultiDeleter {
    void operator()(CURLM* multi) const { static_cast<void>(curl_multi_cleanup(multi)); }
  };
  [[noreturn]] static void ThrowOptionError(CURLoption option, CURLcode code);
  [[noreturn]] static void ThrowInfoError(CURLcode code);
  static curl_socket_t OpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
  std::string Run();

  std::unique_ptr<CURL, TEasyDeleter> easy_;
  // Declared after easy_, so it goes first: the connection closes while the easy handle is valid.
  std::unique_ptr<CURLM, TMultiDeleter> multi_;
  std::chrono::milliseconds stallTimeout_;
  std::chrono::milliseconds totalTimeout_;
  char error_[CURL_ERROR_SIZE] = {};  // libcurl's detailed reason of a failure
  bool established_ = false;
  curl_socket_t socket_ = CURL_SOCKET_BAD;
};

// A write or header callback that appends what arrives to the std::string `text` points at; when
// the text cannot grow, the transfer ends with a write error.
std::size_t CurlAppend(char* data, std::size_t size, std::size_t n, void* text) noexcept;

}  // namespace hw
