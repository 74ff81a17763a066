// Timer over asio::steady_timer. The next countdown starts when the handler has returned, so a
// handler that blocks for longer than the interval does not cause a burst of ticks.
#include "platform/Timer.h"

#include <chrono>
#include <cstdio>
#include <exception>

namespace hw {

TTimer::TTimer(asio::io_context& io, std::chrono::milliseconds interval,
               std::function<void()> on_timer)
    : timer_(io), interval_(interval), on_timer_(std::move(on_timer)) {}

TTimer::~TTimer() {
  *alive_ = false;
}

void TTimer::SetInterval(std::chrono::milliseconds interval) {
  if (interval == interval_) return;
  interval_ = interval;
  if (enabled_) Arm();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Arm();
}

void TTimer::Restart() {
  enabled_ = true;
  Arm();
}

void TTimer::Arm() {
  const std::uint64_t generation = ++generation_;
  timer_.cancel();
  if (!enabled_ || interval_.count() <= 0) return;
  timer_.expires_after(interval_);
  timer_.async_wait([this, alive = alive_, generation](const std::error_code& ec) {
    if (*alive && !ec) Fire(generation);
  });
}

void TTimer::Fire(std::uint64_t generation) {
  if (generation != generation_) return;
  const std::shared_ptr<bool> alive = alive_;
  // A copy, so that the handler may replace or drop the timer's handler while it runs.
  const std::function<void()> handler = on_timer_;
  if (handler) {
    // The last line of defence: a tick that fails must neither end the event loop nor stop
    // its timer.
    try {
      handler();
    } catch (const std::exception& e) {
      if (*alive) ReportError(e.what());
    } catch (...) {
      if (*alive) ReportError("unbekannter Fehler");
    }
  }
  if (!*alive) return;
  if (generation == generation_) Arm();
}

void TTimer::ReportError(const char* reason) noexcept {
  try {
    const std::string text = "Fehler bei " + name_ + ": " + reason;
    if (log_ != nullptr) {
      log_->Add(0, text);
    } else {
      std::fprintf(stderr, "%s\n", text.c_str());
    }
  } catch (...) {
  }
}

}  // namespace hw
