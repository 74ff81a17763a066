// libcurl's easy interface has no time-out between two reads of the answer, only one over the
// whole transfer. The transfer therefore runs on the multi interface in a loop of our own, which
// watches the bytes that arrive and ends it at the stall or the total bound to the millisecond
// (a progress callback would see the stall only about once per second).
#include "platform/CurlTransport.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <exception>
#include <string_view>

namespace hw {
namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

void CheckMulti(CURLMcode rc, std::string_view call) {
  if (rc != CURLM_OK) throw TCurlError(std::string(call) + ": " + curl_multi_strerror(rc));
}

std::string Ms(milliseconds ms) {
  return std::to_string(ms.count()) + " ms";
}

// The easy handle on the transfer's multi handle for the time of one request.
class TMultiTransfer {
 public:
  TMultiTransfer(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
    CheckMulti(curl_multi_add_handle(multi_, easy_), "curl_multi_add_handle");
  }
  // Fails only for handles that are not what they should be; nothing is left to do then.
  ~TMultiTransfer() { static_cast<void>(curl_multi_remove_handle(multi_, easy_)); }
  TMultiTransfer(const TMultiTransfer&) = delete;
  TMultiTransfer& operator=(const TMultiTransfer&) = delete;

  // Moves the transfer on; false when it has ended.
  bool Step() {
    int running = 0;
    CheckMulti(curl_multi_perform(multi_, &running), "curl_multi_perform");
    return running > 0;
  }
  // Waits for the transfer's sockets or libcurl's own timers, at most `wait`.
  void Wait(milliseconds wait) {
    CheckMulti(curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait.count()), nullptr),
               "curl_multi_poll");
  }
  // The result of the ended transfer.
  CURLcode Result() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) return msg->data.result;
    }
    throw TCurlError("curl_multi_info_read: kein Ergebnis der beendeten Übertragung");
  }

 private:
  CURLM* multi_;
  CURL* easy_;
};

}  // namespace

TCurlGlobal::TCurlGlobal() noexcept {
  const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (rc != CURLE_OK) error_ = std::string("curl_global_init: ") + curl_easy_strerror(rc);
}

TCurlGlobal::~TCurlGlobal() {
  if (error_.empty()) curl_global_cleanup();
}

void TCurlTransfer::ThrowInfoError(CURLcode code) {
  throw TCurlError(std::string("curl_easy_getinfo: ") + curl_easy_strerror(code));
}

void TCurlTransfer::ThrowOptionError(CURLoption option, CURLcode code) {
  const curl_easyoption* known = curl_easy_option_by_id(option);
  throw TCurlError(std::string("curl_easy_setopt(") + (known ? known->name : "?") +
                   "): " + curl_easy_strerror(code));
}

TCurlTransfer::TCurlTransfer(const TCurlTransport& transport)
    : easy_(curl_easy_init()),
      multi_(curl_multi_init()),
      stallTimeout_(transport.stallTimeout),
      totalTimeout_(transport.totalTimeout) {
  if (!easy_) throw TCurlError("curl_easy_init fehlgeschlagen");
  if (!multi_) throw TCurlError("curl_multi_init fehlgeschlagen");
  Set(CURLOPT_ERRORBUFFER, error_);
  // No SIGALRM for name resolution time-outs, which would interrupt the event loop; the
  // resolver runs in a thread of libcurl's, bounded by the connect time-out.
  Set(CURLOPT_NOSIGNAL, 1L);
  Set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  Set(CURLOPT_SSL_VERIFYPEER, 1L);
  Set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!transport.caFile.empty()) {
    // The file replaces the system's roots, also the folder of hashed certificates.
    Set(CURLOPT_CAINFO, transport.caFile.c_str());
    Set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(transport.connectTimeout.count()));
  // Protocols of commands and replies (POP3, IMAP) wait for a reply outside our loop too, when
  // the connection is closed (POP3 QUIT, IMAP LOGOUT): no longer than the stall bound, in whole
  // seconds, and one more, so that within a request our loop ends a silent server first. A
  // request that libcurl itself ends so closes its connection with a goodbye that waits this
  // long again; one that our loop ends is closed without.
  Set(CURLOPT_SERVER_RESPONSE_TIMEOUT,
      static_cast<long>(std::chrono::ceil<std::chrono::seconds>(transport.stallTimeout).count() +
                        1));
  if (transport.proxy) {
    const TCurlProxy& proxy = *transport.proxy;
    Set(CURLOPT_PROXY, proxy.host.c_str());
    Set(CURLOPT_PROXYPORT, proxy.port);
    Set(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    // The environment's no_proxy must not send any host around the configured proxy.
    Set(CURLOPT_NOPROXY, "");
    if (!proxy.user.empty()) {
      Set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
      Set(CURLOPT_PROXYUSERNAME, proxy.user.c_str());
      Set(CURLOPT_PROXYPASSWORD, proxy.password.c_str());
    }
  } else {
    // An empty proxy switches off the proxy variables of the environment (https_proxy,
    // ALL_PROXY, ...), which libcurl would otherwise follow.
    Set(CURLOPT_PROXY, "");
    Set(CURLOPT_NOPROXY, "*");
  }
}

void TCurlTransfer::KeepOneConnection() {
  Set(CURLOPT_OPENSOCKETFUNCTION, &TCurlTransfer::OpenSocket);
  Set(CURLOPT_OPENSOCKETDATA, static_cast<void*>(this));
}

curl_socket_t TCurlTransfer::OpenSocket(void* self, curlsocktype, curl_sockaddr* address) {
  if (static_cast<TCurlTransfer*>(self)->established_) return CURL_SOCKET_BAD;
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

std::string TCurlTransfer::Perform() noexcept {
  try {
    std::string error = Run();
    if (error.empty()) established_ = true;
    return error;
  } catch (const std::exception& e) {
    return e.what();
  }
}

std::string TCurlTransfer::Run() {
  error_[0] = '\0';
  const bool standing = socket_ != CURL_SOCKET_BAD;
  socket_ = CURL_SOCKET_BAD;
  TMultiTransfer transfer(multi_.get(), easy_.get());
  const SteadyClock::time_point start = SteadyClock::now();
  // Set once the request is on its way (connected, TLS negotiated): from then on the answer
  // must keep coming. Before, libcurl's connect time-out applies. On a connection that the last
  // request left standing the request is on its way at once: libcurl reads the answer of a POP3
  // or IMAP command before its transfer phase, and names no pretransfer time until it has it.
  std::optional<SteadyClock::time_point> lastProgress;
  if (standing) lastProgress = start;
  curl_off_t received = 0;
  while (transfer.Step()) {
    const SteadyClock::time_point now = SteadyClock::now();
    // Header lines count when complete, body bytes as they arrive.
    const curl_off_t bytes =
        Info<curl_off_t>(CURLINFO_SIZE_DOWNLOAD_T) + Info<long>(CURLINFO_HEADER_SIZE);
    if (!lastProgress ? Info<curl_off_t>(CURLINFO_PRETRANSFER_TIME_T) > 0 : bytes != received) {
      lastProgress = now;
      received = bytes;
    }
    const SteadyClock::time_point deadline =
        start + microseconds(Info<curl_off_t>(CURLINFO_NAMELOOKUP_TIME_T)) + totalTimeout_;
    if (now >= deadline) {
      return "Zeitüberschreitung: Übertragung nach " + Ms(totalTimeout_) + " nicht beendet";
    }
    SteadyClock::time_point wakeUp = deadline;
    if (lastProgress) {
      const SteadyClock::time_point stallEnd = *lastProgress + stallTimeout_;
      if (now >= stallEnd) {
        return "Zeitüberschreitung: keine Daten seit " + Ms(stallTimeout_);
      }
      wakeUp = std::min(wakeUp, stallEnd);
    }
    transfer.Wait(std::chrono::ceil<milliseconds>(wakeUp - now));  // at least 1 ms
  }
  // Only while the handle is on the multi handle does libcurl name the socket of the connection
  // it keeps; a connection it closed has none, and one the other side closed is no use either: an
  // answer that ended there may have been cut off, although libcurl ends some (a POP3 answer of
  // several lines) without an error when the connection closes.
  socket_ = Info<curl_socket_t>(CURLINFO_ACTIVESOCKET);
  if (PeerClosed()) socket_ = CURL_SOCKET_BAD;
  const CURLcode rc = transfer.Result();
  if (rc == CURLE_OK) return {};
  return error_[0] != '\0' ? std::string(error_) : std::string(curl_easy_strerror(rc));
}

// The server's FIN (or an error) shows on the socket also while bytes it sent before (a TLS
// goodbye) are still unread.
bool TCurlTransfer::PeerClosed() const noexcept {
  if (socket_ == CURL_SOCKET_BAD) return true;
  pollfd watch{.fd = socket_, .events = POLLIN | POLLRDHUP, .revents = 0};
  // Interrupted, it cannot tell; the next request will.
  if (::poll(&watch, 1, 0) < 0) return false;
  return (watch.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

std::size_t CurlAppend(char* data, std::size_t size, std::size_t n, void* text) noexcept {
  try {
    static_cast<std::string*>(text)->append(data, size * n);
    return size * n;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace hw
