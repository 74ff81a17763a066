// The central-server link: the telegram protocol over the shared TCP client, which owns the
// connection state, the guard around every completion handler and the bounded output queue.
#include "link/TelegramLink.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "link/TelegramCrypto.h"

namespace hw {
namespace {

// A connect that gets no answer is abandoned after this; the reconnect check tries again.
constexpr std::chrono::seconds kConnectTimeout{10};

}  // namespace

TTelegramLink::TTelegramLink(asio::io_context& io, std::size_t max_unsent)
    : client_(io, max_unsent, kConnectTimeout) {
  client_.SetAddress("127.0.0.1", 2200);
  client_.SetEvents(TTcpEvents{
      .OnConnect = [this] { tcpclientConnect(); },
      .OnDisconnect = [this] { tcpclientDisconnect(); },
      .OnRead = [this](std::string_view bytes) { tcpclientRead(bytes); },
      .OnError = [this](const std::error_code& ec) { tcpclientError(ec); },
      .OnFailure =
          [this](std::string_view what) {
            Log(0, "Fehler im Ereignis der QAN-Server-Verbindung: " + std::string(what));
          },
      .OnCongested =
          [this](std::size_t bound) {
            Log(3, "Verbindung zum QAN-Server wegen Sendestau geschlossen (" +
                       std::to_string(bound / 1024) + " KiB nicht abgenommen).");
          },
  });
}

TTelegramLink::~TTelegramLink() {
  *alive_ = false;
}

void TTelegramLink::SetAddress(std::string host, int port) {
  client_.SetAddress(std::move(host), port);
}

void TTelegramLink::SetPassphrase(std::string passphrase) {
  passphrase_ = std::move(passphrase);
}

void TTelegramLink::SetLog(TLinkLog log) {
  log_ = std::move(log);
}

void TTelegramLink::SetOnRead(std::function<void()> on_read) {
  on_read_ = std::move(on_read);
}

void TTelegramLink::SetSdsPoll(std::function<bool()> enabled, std::function<void()> poll) {
  sds_enabled_ = std::move(enabled);
  sds_poll_ = std::move(poll);
}

void TTelegramLink::Log(int level, std::string_view text) const {
  if (log_) log_(level, text);
}

void TTelegramLink::Open() {
  if (client_.Active()) return;
  reader_.Reset();
  client_.Open();
}

void TTelegramLink::Close() {
  reader_.Reset();
  client_.Close();
}

void TTelegramLink::sendtelegramm(std::string_view text) noexcept {
  try {
    if (!client_.Active()) return;
    if (text.size() == 1 && text[0] == kAck) {
      client_.Send(text);
    } else {
      client_.Send(kStx + EncryptTelegram(text, passphrase_) + kEtx);
    }
  } catch (...) {
    // A telegram that cannot be sent is lost; callers never see a failure.
  }
}

void TTelegramLink::tcpclientConnect() {
  Log(5, "Verbindungsaufbau zu QAN-Server...");
}

void TTelegramLink::tcpclientDisconnect() {
  Log(5, "Verbindung zu QAN-Server getrennt.");
}

// The client has closed the connection already.
void TTelegramLink::tcpclientError(const std::error_code& ec) {
  try {
    reader_.Reset();
    Log(5, "TCP-Fehler - Verbindungsreset zu QAN-Server. Errorcode: " + std::to_string(ec.value()));
  } catch (const std::exception& e) {
    Log(0, std::string("Fehler bei TCP-Error ") + e.what());
  }
}

void TTelegramLink::tcpclientRead(std::string_view bytes) {
  const std::uint64_t number = client_.Connection();
  const auto alive = alive_;
  try {
    if (on_read_) on_read_();
    TFrameReader::TReadResult result = reader_.Feed(bytes);
    if (result.bEnq) sendtelegramm(std::string_view(&kAck, 1));
    for (const std::string& body : result.frames) {
      // A call-out may have closed or re-opened the link: the rest belongs to a dead connection.
      if (!*alive || number != client_.Connection()) return;
      HandleTelegram(DecryptTelegram(body, passphrase_));
    }
    if (result.bOverflow) {
      throw std::runtime_error("Telegramm ohne Endezeichen nach 64 KiB verworfen");
    }
  } catch (const std::exception& e) {
    if (!*alive) return;
    // The rest of this read event is abandoned, and with it an unfinished frame at its end.
    if (number == client_.Connection()) reader_.Reset();
    Log(0, std::string("Fehler bei Telegramm RX: ") + e.what());
  }
}

void TTelegramLink::HandleTelegram(const std::string& text) {
  if (text.starts_with("KONFIG|DB|")) {
    sendtelegramm("KONFIG|PROGRAMM|FAXSERVER");
    sendtelegramm("KONFIG|USER|FAXSERVER");
    Log(5, "Verbunden mit QAN-Server.");
  } else if (text.starts_with("UPDATE|MESSAGING")) {
    if (sds_enabled_ && sds_enabled_() && sds_poll_) sds_poll_();
  }
}

}  // namespace hw
