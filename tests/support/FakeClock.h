// A clock for tests: shows the time it was set to until the test sets or advances it.
#pragma once

#include <chrono>

#include "platform/Clock.h"

namespace hw::test {

class FakeClock final : public TClock {
 public:
  explicit FakeClock(LocalDateTime now) : now_(now) {}
  LocalDateTime Now() const override { return now_; }

  void Set(LocalDateTime now) { now_ = now; }
  void Advance(std::chrono::milliseconds by) { now_ += by; }

 private:
  LocalDateTime now_;
};

}  // namespace hw::test
