// A timer on the service's one event loop with the semantics the service's handlers rely on:
// an interval (milliseconds), an Enabled switch and an OnTimer handler that runs every
// interval while the timer is enabled. Restart stops and starts, so the full interval begins
// anew; an interval of 0 never ticks.
#pragma once

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Log.h"

namespace hw {

class TTimer {
 public:
  // The timer starts disabled. `io` must outlive the timer; the timer never runs the loop.
  explicit TTimer(asio::io_context& io,
                  std::chrono::milliseconds interval = std::chrono::milliseconds(1000),
                  std::function<void()> on_timer = {});
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  std::chrono::milliseconds Interval() const { return interval_; }
  // A changed interval of an enabled timer starts a new countdown with that interval. An
  // interval of 0 or less never ticks.
  void SetInterval(std::chrono::milliseconds interval);

  bool Enabled() const { return enabled_; }
  // Enabling starts the countdown, disabling stops it; setting the current value changes nothing.
  void SetEnabled(bool enabled);

  // Runs once per interval on the loop's thread. The handler may stop, restart, reconfigure or
  // destroy its own timer. An exception escaping it is caught, reported (see SetErrorLog) and the
  // timer goes on ticking.
  void SetOnTimer(std::function<void()> on_timer) { on_timer_ = std::move(on_timer); }
  // Where an exception escaping the handler is reported: level 0, "Fehler bei <name>: <reason>".
  // Without a log it goes to standard error. `log` must outlive the timer.
  void SetErrorLog(TLog& log, std::string name) {
    log_ = &log;
    name_ = std::move(name);
  }

  // Stops and starts again: the timer is enabled and the full interval begins anew.
  void Restart();

 private:
  void Arm();
  void Fire(std::uint64_t generation);
  void ReportError(const char* reason) noexcept;

  asio::steady_timer timer_;
  std::chrono::milliseconds interval_;
  bool enabled_ = false;
  std::function<void()> on_timer_;
  TLog* log_ = nullptr;
  std::string name_ = "Timer";
  // Every (re)arming gets a new number; a completion of an older countdown is ignored, also one
  // that had already expired and was waiting to run when the timer was stopped.
  std::uint64_t generation_ = 0;
  // Cleared by the destructor; completions that run after it must not touch the timer.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace hw
