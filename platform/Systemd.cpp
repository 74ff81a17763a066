// sd_notify wrappers. The return values of sd_notify are ignored on purpose: a service that
// cannot reach the notification socket must go on running, and systemd itself reports a
// missing readiness or watchdog message.
#include "platform/Systemd.h"

#include <systemd/sd-daemon.h>

#include <cstdint>

namespace hw {

void NotifyReady() {
  sd_notify(0, "READY=1");
}
void NotifyStopping() {
  sd_notify(0, "STOPPING=1");
}
void NotifyWatchdog() {
  sd_notify(0, "WATCHDOG=1");
}

std::chrono::microseconds WatchdogInterval() {
  std::uint64_t usec = 0;
  if (sd_watchdog_enabled(0, &usec) <= 0) return std::chrono::microseconds(0);
  return std::chrono::microseconds(usec);
}

bool SystemdBooted() {
  return sd_booted() > 0;
}

}  // namespace hw
