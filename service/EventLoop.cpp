// The event loop with its last-resort guard.
#include "service/EventLoop.h"

#include <exception>
#include <string>

namespace hw {

void RunLoop(asio::io_context& io, TLog& log) {
  for (;;) {
    // After an exception has left run(), Asio lets run() be called again without a restart.
    try {
      io.run();
      return;
    } catch (const std::exception& e) {
      log.Add(0, std::string("Unerwarteter Fehler in der Ereignisschleife: ") + e.what());
    } catch (...) {
      log.Add(0, "Unerwarteter Fehler in der Ereignisschleife.");
    }
  }
}

}  // namespace hw
