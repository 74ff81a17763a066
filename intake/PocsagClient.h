// The TCP client `ptcpclient` to the POCSAG decoder program: connects in the background, reads
// the settings POCSAG/DICAL and POCSAG/Lardis at every read event, and hands every alarm text the
// decoder forwards to the evaluation it was given. A lost or failed connection simply ends
// inactive, without a log line: the service's reconnect check opens it again. Runs on the
// service's event loop and never runs the loop.
#pragma once

#include <asio/io_context.hpp>

#include <string>
#include <string_view>

#include "intake/EvaluatePocsag.h"
#include "intake/PocsagReader.h"
#include "platform/TcpClient.h"
#include "takeover/Kontext.h"

namespace hw {

class TPocsagClient {
 public:
  // `io` and `k` must outlive the client. The address is POCSAG/Host and POCSAG/Port's defaults
  // until SetAddress.
  TPocsagClient(asio::io_context& io, TKontext& k, TEvaluatePocsag evaluate);
  TPocsagClient(const TPocsagClient&) = delete;
  TPocsagClient& operator=(const TPocsagClient&) = delete;

  void SetAddress(std::string host, int port);  // takes effect with the next Open
  // Starts connecting in the background; does nothing while connected. A new connection starts
  // without any unfinished line of the one before.
  void Open();
  // True from the moment the connection is established until it is closed or fails.
  bool Active() const { return client_.Active(); }

 private:
  void ptcpclientConnect();
  void ptcpclientRead(std::string_view bytes);

  TKontext& k_;
  TEvaluatePocsag evaluate_;
  TTcpClient client_;
  TPocsagReader reader_;
};

}  // namespace hw
