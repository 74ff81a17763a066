/*
 * Runs one HTTPS GET through a libcurl transfer and turns its outcome into an answer. Get sets up
 * the transfer and collects the body in a capped sink. It then picks one error: the size cap wins
 * over libcurl's own error, which wins over a status outside 2xx. HttpsGet turns any
 * std::exception into an answer that carries only the error.
 */
#include "platform/HttpClient.h"

#include <exception>

namespace hw {
namespace {

// The body as it arrives, up to the cap. Called by libcurl: must not throw.
struct TBodySink {
  std::string body;
  std::size_t max;
  bool tooLarge = false;

  static std::size_t Write(char* data, std::size_t, std::size_t n, void* user) noexcept {
    auto* sink = static_cast<TBodySink*>(user);
    // libcurl always passes 1 as size, so n is the byte count; the sum is checked before
    // appending, so the body never grows past max.
    if (sink->body.size() + n > sink->max) {
      sink->tooLarge = true;
      return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    try {
      sink->body.append(data, n);
    } catch (const std::exception&) {
      return 0;
    }
    return n;
  }
};

THttpAnswer Get(const THttpsGet& request) {
  TCurlTransfer transfer(request.transport);
  TBodySink sink{.max = request.maxBodyBytes};
  transfer.Set(CURLOPT_URL, request.url.c_str());
  transfer.Set(CURLOPT_PROTOCOLS_STR, "https");
  transfer.Set(CURLOPT_HTTPGET, 1L);
  transfer.Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  transfer.Set(CURLOPT_USERAGENT, request.userAgent.c_str());
  transfer.Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
  transfer.Set(CURLOPT_WRITEFUNCTION, &TBodySink::Write);
  transfer.Set(CURLOPT_WRITEDATA, static_cast<void*>(&sink));

  THttpAnswer answer;
  answer.error = transfer.Perform();
  answer.status = transfer.Info<long>(CURLINFO_RESPONSE_CODE);
  // Checked first, so the size reason replaces the write error that the sink's refusal causes in
  // libcurl.
  if (sink.tooLarge) {
    answer.error = "Antwort länger als " + std::to_string(request.maxBodyBytes) + " Bytes";
  } else if (answer.error.empty() && (answer.status < 200 || answer.status > 299)) {
    answer.error = "HTTP-Status " + std::to_string(answer.status);
  }
  answer.ok = answer.error.empty();
  if (answer.ok) answer.body = std::move(sink.body);
  return answer;
}

}  // namespace

THttpAnswer HttpsGet(const THttpsGet& request) noexcept {
  try {
    return Get(request);
  } catch (const std::exception& e) {
    THttpAnswer failed;
    failed.error = e.what();
    return failed;
  }
}

}  // namespace hw
