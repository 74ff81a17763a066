// Reports to systemd through sd_notify: readiness, the start of the stop, and the watchdog's
// life sign. Outside systemd (no notification socket) every report does nothing.
#pragma once

#include <chrono>

namespace hw {

void NotifyReady();     // READY=1: the start sequence succeeded
void NotifyStopping();  // STOPPING=1: the stop sequence runs
void NotifyWatchdog();  // WATCHDOG=1: the event loop is alive

// How often systemd expects NotifyWatchdog, or zero when it expects none.
std::chrono::microseconds WatchdogInterval();

// True when the machine runs systemd as its service manager.
bool SystemdBooted();

}  // namespace hw
