// libcurl speaks POP3 one command per transfer: the URL's path names the message, a custom
// request the command; a multi-line answer arrives as the body, and the one-line answers come
// with the header data (after the greeting and the login lines of a fresh connection, so the last
// line is the answer to the command).
#include "platform/Pop3Client.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "platform/TextFile.h"

namespace hw {
namespace {

// Reads "N REST" lines of a multi-line answer (an empty one has an empty line); calls
// `line(n, rest)` for each.
template <class F>
void ForEachNumberedLine(const std::string& body, F line) {
  for (const std::string& text : SplitLines(body)) {
    if (text.empty()) continue;
    const std::string_view view(text);
    int number = 0;
    const auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), number);
    if (ec != std::errc{} || end == view.data() + view.size() || *end != ' ') {
      throw TPop3Error("unerwartete Antwortzeile des POP3-Servers: " + text);
    }
    line(number, view.substr(static_cast<std::size_t>(end - view.data()) + 1));
  }
}

// The server's refusal ("-ERR ...") among the one-line answers, or the empty text.
std::string Refusal(const std::string& header) {
  const std::vector<std::string> lines = SplitLines(header);
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (line->starts_with("-ERR")) return *line;
  }
  return {};
}

}  // namespace

TPop3Session::TPop3Session(const TMailAccount& account)
    : transfer_(account.transport), base_(MailServerUrl("pop3", account)) {
  transfer_.Set(CURLOPT_PROTOCOLS_STR, "pop3,pop3s");
  UseMailAccount(transfer_, account);
  transfer_.Set(CURLOPT_HEADERFUNCTION, &CurlAppend);
  transfer_.Set(CURLOPT_HEADERDATA, static_cast<void*>(&header_));
  transfer_.Set(CURLOPT_WRITEFUNCTION, &CurlAppend);
  transfer_.Set(CURLOPT_WRITEDATA, static_cast<void*>(&body_));
}

void TPop3Session::Command(const std::string& path, const char* custom, bool body) {
  header_.clear();
  body_.clear();
  transfer_.Set(CURLOPT_URL, (base_ + path).c_str());
  transfer_.Set(CURLOPT_CUSTOMREQUEST, custom);
  transfer_.Set(CURLOPT_NOBODY, body ? 0L : 1L);
  const bool established = transfer_.Established();
  const std::string error = transfer_.Perform();
  if (error.empty()) {
    // libcurl also ends a multi-line answer without an error when the connection closes before
    // its closing "." line; only the closed connection tells that the answer (a mail cut off
    // half-way) may be incomplete.
    if (body && transfer_.ConnectionSocket() == CURL_SOCKET_BAD) {
      throw TPop3ConnectionLost(
          "Verbindung zum POP3-Server verloren, die Antwort ist womöglich unvollständig");
    }
    return;
  }
  // libcurl keeps a connection that only answered with an error; a lost one it has closed.
  if (established && transfer_.ConnectionSocket() == CURL_SOCKET_BAD) {
    throw TPop3ConnectionLost("Verbindung zum POP3-Server verloren: " + error);
  }
  const std::string refusal = Refusal(header_);
  throw TPop3Error(refusal.empty() ? error : error + " (" + refusal + ")");
}

std::vector<std::size_t> TPop3Session::List() {
  Command("/", nullptr, true);
  std::vector<std::size_t> sizes;
  ForEachNumberedLine(body_, [&](int number, std::string_view rest) {
    std::size_t bytes = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), bytes);
    if (ec != std::errc{} || number != static_cast<int>(sizes.size()) + 1) {
      throw TPop3Error("unerwartete LIST-Zeile des POP3-Servers: " + std::to_string(number) + " " +
                       std::string(rest));
    }
    sizes.push_back(bytes);
  });
  return sizes;
}

std::optional<std::map<int, std::string>> TPop3Session::Uidl() {
  try {
    Command("/", "UIDL", true);
  } catch (const TPop3ConnectionLost&) {
    throw;
  } catch (const TPop3Error&) {
    return std::nullopt;
  }
  std::map<int, std::string> ids;
  ForEachNumberedLine(body_,
                      [&](int number, std::string_view rest) { ids[number] = std::string(rest); });
  return ids;
}

std::string TPop3Session::Retr(int number) {
  Command("/" + std::to_string(number), nullptr, true);
  return std::move(body_);
}

void TPop3Session::Dele(int number) {
  Command("/" + std::to_string(number), "DELE", false);
}

void TPop3Session::Quit() {
  // libcurl fails a command whose answer is not "+OK", so success is the confirmation.
  Command("/", "QUIT", false);
}

}  // namespace hw
