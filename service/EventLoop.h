// Runs the service's one event loop.
#pragma once

#include <asio/io_context.hpp>

#include "platform/Log.h"

namespace hw {

// Runs `io` until it is stopped or has no more work. An exception that escaped every handler's
// own guard is logged at level 0 and the loop goes on: the service must outlive any single fault.
void RunLoop(asio::io_context& io, TLog& log);

}  // namespace hw
