// The serial alarm channel.
#include "intake/ComPortChannel.h"

#include <exception>
#include <utility>

#include "intake/Einstellungen.h"
#include "platform/TextFile.h"

namespace hw {

TComPortChannel::TComPortChannel(asio::io_context& io, TKontext& k, TEvaluatePocsag evaluate,
                                 std::chrono::milliseconds pause)
    : k_(k), evaluate_(std::move(evaluate)), port_(io), comtimer(io, pause) {
  // The handlers capture this, so the channel must stay at its address while the port and timer
  // can still call them.
  port_.SetEvents(TSerialEvents{
      .OnRead = [this](std::string_view bytes) { ComPortRxChar(bytes); },
      .OnError = [this](const std::error_code& ec) { ComPortError(ec); },
  });
  comtimer.SetOnTimer([this] { comtimerTimer(); });
  comtimer.SetErrorLog(k_.Log, "comtimer");
}

void TComPortChannel::Open(const std::string& name) {
  port_.Open(SerialDevicePath(name, k_.ProgramFolder), 9600);
}

void TComPortChannel::Close() {
  comtimer.SetEnabled(false);
  // Text still collected is dropped without evaluation; it is logged converted from Windows-1252,
  // as received.
  if (!ComStr.empty()) {
    k_.Log.Add(3,
               "Alarm über Comport beim Schließen nicht mehr ausgewertet: " + AnsiToUtf8(ComStr));
    ComStr.clear();
  }
  port_.Close();
}

void TComPortChannel::ComPortRxChar(std::string_view bytes) {
  bool received = false;
  for (const char c : bytes) {
    if (c == '\0') continue;
    // Checked before appending: once 65536 bytes are collected, the next byte first hands them on
    // through comtimerTimer, which clears ComStr, so that byte starts the next text.
    if (ComStr.size() == kMaxComStr) {
      k_.Log.Add(3, "Comport liefert über " + std::to_string(kMaxComStr / 1024) +
                        " KiB ohne Pause, der bisherige Text wird weitergegeben.");
      comtimerTimer();
    }
    ComStr += c;
    received = true;
  }
  // Only non-NUL bytes restart the pause, so a stream of NULs alone never delays or triggers an
  // alarm.
  if (received) comtimer.Restart();
}

// The port is closed already; what was collected is still handed on after the pause.
void TComPortChannel::ComPortError(const std::error_code& ec) {
  k_.Log.Add(3, "Fehler beim Lesen vom COM-Port: " + ec.message());
}

void TComPortChannel::comtimerTimer() {
  try {
    // Stops the timer so that it fires once per pause; the next received byte restarts it.
    comtimer.SetEnabled(false);
    std::string text = AnsiToUtf8(ComStr);
    k_.Log.Add(5, "Eingehender Alarm über Comport: " + text);
    if (Read(k_.Ini, einstellungen::PocsagReadDoppelpunkt)) {
      // With "Read_Doppelpunkt", "RIC:Brand" becomes "Brand"; a text without a colon stays whole,
      // and the comparison below uses the cut text.
      const std::size_t colon = text.find(':');
      if (colon != std::string::npos) text.erase(0, colon + 1);
    }
    ComStr.clear();
    // last_comstr is set before the evaluation, so a text whose evaluation throws is still ignored
    // when it arrives again.
    if (text != last_comstr) {
      last_comstr = text;
      evaluate_(text);
    } else {
      k_.Log.Add(5,
                 "Eingehender Alarm wird ignoriert, da identisch mit letztem empfangenen Alarm...");
    }
  } catch (const std::exception& e) {
    k_.Log.Add(3, std::string("Fehler bei Com-Timer: ") + e.what());
    // Whatever was collected is discarded, so the next alarm starts from empty.
    ComStr.clear();
  }
}

}  // namespace hw
