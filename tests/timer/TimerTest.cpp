/*
 * Tests TTimer on a plain asio io_context. The cases cover repeated ticks at the interval,
 * interval zero acting as off, Restart pushing the next tick a full interval away, and no tick
 * after the timer is disabled or destroyed, even from inside its own handler or with its expiry
 * already queued. Each test drives the loop with run_for and relies on it returning early once
 * nothing is pending, so a timer left running shows up as a wrong count after the full wait. A
 * handler that throws must be logged and must not end the loop.
 */
#include "platform/Timer.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "tests/support/RecordingLog.h"

namespace hw {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(Timer, TicksEveryIntervalUntilItsHandlerDisablesIt) {
  asio::io_context io;
  TTimer timer(io, milliseconds(5));
  int ticks = 0;
  timer.SetOnTimer([&] {
    // The handler disables its own timer on the third tick; the loop then has no pending work and
    // run_for returns.
    if (++ticks == 3) timer.SetEnabled(false);
  });
  timer.SetEnabled(true);
  io.run_for(seconds(10));  // returns as soon as nothing is pending any more
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(timer.Enabled());
  EXPECT_TRUE(io.stopped());
}

TEST(Timer, IntervalZeroNeverTicks) {
  asio::io_context io;
  int ticks = 0;
  TTimer timer(io, milliseconds(0), [&] { ++ticks; });
  timer.SetEnabled(true);
  timer.Restart();
  io.run_for(seconds(10));
  EXPECT_EQ(ticks, 0);
  EXPECT_TRUE(io.stopped());  // nothing was waiting

  // run_for left the context stopped, and asio needs restart before the context can run handlers
  // again.
  io.restart();
  timer.SetOnTimer([&] {
    ++ticks;
    timer.SetInterval(milliseconds(0));  // stops it again
  });
  // Only a nonzero interval is set on the already enabled timer, and the single expected tick
  // shows that this alone starts the countdown again.
  timer.SetInterval(milliseconds(5));
  io.run_for(seconds(10));
  EXPECT_EQ(ticks, 1);
}

TEST(Timer, RestartBeginsTheFullIntervalAnew) {
  asio::io_context io;
  int watchdog_ticks = 0;
  // -1 marks that the tenth feed never happened, which the check below would catch.
  int ticks_while_fed = -1;
  TTimer watchdog(io, milliseconds(1000));
  watchdog.SetOnTimer([&] {
    ++watchdog_ticks;
    watchdog.SetEnabled(false);
  });
  TTimer feeder(io, milliseconds(20));
  int feeds = 0;
  feeder.SetOnTimer([&] {
    // Each feed, 20 ms apart, restarts the 1000 ms watchdog, so it must not fire during the ten
    // feeds (about 200 ms). Once feeding stops it fires a full interval after the last Restart and
    // then disables itself.
    watchdog.Restart();
    if (++feeds == 10) {
      ticks_while_fed = watchdog_ticks;
      feeder.SetEnabled(false);
    }
  });
  watchdog.SetEnabled(true);
  feeder.SetEnabled(true);
  io.run_for(seconds(30));
  EXPECT_EQ(ticks_while_fed, 0);
  EXPECT_EQ(watchdog_ticks, 1);
}

TEST(Timer, AStoppedOrDestroyedTimerDoesNotTickEvenWhenAlreadyDue) {
  // Both timers fall due together; whichever runs first stops or destroys the other, whose
  // expiry may already be waiting in the loop's queue.
  for (const bool destroy : {false, true}) {
    asio::io_context io;
    int ticks = 0;
    std::unique_ptr<TTimer> timers[2];
    for (int i = 0; i < 2; ++i) {
      timers[i] = std::make_unique<TTimer>(io, milliseconds(20), [&, other = 1 - i] {
        ++ticks;
        // Visits the other timer first and then its own, so the first handler to run also stops or
        // destroys the very timer whose handler is executing.
        for (int j : {other, 1 - other}) {
          if (destroy) {
            timers[j].reset();
          } else {
            timers[j]->SetEnabled(false);
          }
        }
      });
    }
    timers[0]->SetEnabled(true);
    timers[1]->SetEnabled(true);
    io.run_for(seconds(10));
    EXPECT_EQ(ticks, 1) << (destroy ? "destroyed" : "stopped");
  }
}

TEST(Timer, HandlerMayDestroyItsOwnTimer) {
  asio::io_context io;
  int ticks = 0;
  auto timer = std::make_unique<TTimer>(io, milliseconds(5));
  timer->SetOnTimer([&] {
    ++ticks;
    timer.reset();
  });
  timer->SetEnabled(true);
  // A destroyed timer with a pending countdown does not tick either.
  auto pending = std::make_unique<TTimer>(io, milliseconds(5), [&] { ticks += 100; });
  pending->SetEnabled(true);
  pending.reset();
  io.run_for(seconds(10));
  EXPECT_EQ(ticks, 1);
  // The handler reset the unique_ptr that owned the timer while it was running inside that timer's
  // callback.
  EXPECT_EQ(timer, nullptr);
}

TEST(Timer, AFailingHandlerIsReportedAndTheTimerGoesOn) {
  asio::io_context io;
  test::RecordingLog log;
  int ticks = 0;
  TTimer timer(io, milliseconds(5));
  timer.SetErrorLog(log, "checkdirtimer");
  timer.SetOnTimer([&] {
    if (++ticks == 3) timer.SetEnabled(false);
    if (ticks == 1) throw std::runtime_error("Verzeichnis fehlt");
    // The second log line below shows that a thrown value of a non-exception type is reported as
    // an unknown error.
    if (ticks == 2) throw 42;  // not even an exception class
  });
  timer.SetEnabled(true);
  io.run_for(seconds(10));  // an escaped exception would leave run_for here
  EXPECT_EQ(ticks, 3);
  const std::vector<std::pair<int, std::string>> want = {
      {0, "Fehler bei checkdirtimer: Verzeichnis fehlt"},
      {0, "Fehler bei checkdirtimer: unbekannter Fehler"}};
  EXPECT_EQ(log.lines, want);

  // Without a log the report goes to standard error rather than nowhere.
  TTimer bare(io, milliseconds(5));
  bare.SetOnTimer([&] {
    bare.SetEnabled(false);
    throw std::runtime_error("ohne Log");
  });
  bare.SetEnabled(true);
  io.restart();
  // gtest's internal capture helper collects what the timer writes to standard error during this
  // run.
  testing::internal::CaptureStderr();
  io.run_for(seconds(10));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Fehler bei Timer: ohne Log"),
            std::string::npos);
}

}  // namespace
}  // namespace hw
