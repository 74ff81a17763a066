// Local wall-clock time. Every time-dependent rule takes it from a TClock that is passed in,
// so that rotation, archive names and calendar rules can be tested with a fixed time.
#pragma once

#include <chrono>

namespace hw {

// A local date and time with millisecond resolution (no time zone attached).
using LocalDateTime = std::chrono::local_time<std::chrono::milliseconds>;

// The fields of a LocalDateTime. `weekday` counts 0 = Sunday to 6 = Saturday.
struct CivilDateTime {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int weekday = 6;
};

CivilDateTime ToCivil(LocalDateTime t);
// REQUIRES: the fields form a valid date and time (month 1-12, day within the month, ...).
LocalDateTime MakeLocalDateTime(int year, int month, int day, int hour = 0, int minute = 0,
                                int second = 0, int millisecond = 0);

class TClock {
 public:
  virtual ~TClock() = default;
  virtual LocalDateTime Now() const = 0;
};

// The process's local time (the time zone of the machine).
class TSystemClock final : public TClock {
 public:
  LocalDateTime Now() const override;
};

}  // namespace hw
