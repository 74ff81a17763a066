// The decoder connection: the shared TCP client underneath, the line formats in TPocsagReader.
#include "intake/PocsagClient.h"

#include <chrono>
#include <utility>

#include "intake/Einstellungen.h"
#include "platform/TextFile.h"

namespace hw {
namespace {

// Nothing is ever sent to the decoder.
constexpr std::size_t kMaxUnsent = 0;
// A connect that gets no answer is abandoned after this; the reconnect check tries again.
constexpr std::chrono::seconds kConnectTimeout{10};

}  // namespace

TPocsagClient::TPocsagClient(asio::io_context& io, TKontext& k, TEvaluatePocsag evaluate)
    : k_(k), evaluate_(std::move(evaluate)), client_(io, kMaxUnsent, kConnectTimeout) {
  client_.SetAddress(std::string(einstellungen::PocsagHost.def), einstellungen::PocsagPort.def);
  client_.SetEvents(TTcpEvents{
      .OnConnect = [this] { ptcpclientConnect(); },
      .OnRead = [this](std::string_view bytes) { ptcpclientRead(bytes); },
      .OnFailure =
          [this](std::string_view what) {
            k_.Log.Add(0, "Fehler im Ereignis der POCSAG-Verbindung: " + std::string(what));
          },
  });
}

void TPocsagClient::SetAddress(std::string host, int port) {
  client_.SetAddress(std::move(host), port);
}

void TPocsagClient::Open() {
  if (client_.Active()) return;
  reader_.Reset();
  client_.Open();
}

void TPocsagClient::ptcpclientConnect() {
  k_.Log.Add(5, "Verbunden mit POCSAG Auswertung");
}

void TPocsagClient::ptcpclientRead(std::string_view bytes) {
  const TPocsagFormat format = PocsagFormat(Read(k_.Ini, einstellungen::PocsagDical),
                                            Read(k_.Ini, einstellungen::PocsagLardis));
  reader_.Feed(bytes, format,
               TPocsagCalls{
                   .Log = k_.Log,
                   .ReadRicList = [this] { return ReadTextFile(k_.ProgramFolder / "riclist.txt"); },
                   .Evaluate = evaluate_,
               });
}

}  // namespace hw
