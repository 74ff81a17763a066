// The system clock and the conversion between LocalDateTime and its calendar fields.
#include "platform/Clock.h"

#include <ctime>

namespace hw {

using namespace std::chrono;

// Floors to whole days rather than truncating, so a time before the epoch still gets its own
// calendar day, and the time of day is never negative.
CivilDateTime ToCivil(LocalDateTime t) {
  const local_days day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss<milliseconds> tod{t - day};
  CivilDateTime c;
  c.year = static_cast<int>(ymd.year());
  c.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  c.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  c.hour = static_cast<int>(tod.hours().count());
  c.minute = static_cast<int>(tod.minutes().count());
  c.second = static_cast<int>(tod.seconds().count());
  c.millisecond = static_cast<int>(tod.subseconds().count());
  // c_encoding counts 0 = Sunday to 6 = Saturday, the order CivilDateTime::weekday uses.
  c.weekday = static_cast<int>(weekday{day}.c_encoding());
  return c;
}

LocalDateTime MakeLocalDateTime(int y, int mo, int d, int h, int mi, int s, int ms) {
  const local_days day{year{y} / month{static_cast<unsigned>(mo)} / static_cast<unsigned>(d)};
  return day + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

LocalDateTime TSystemClock::Now() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  // localtime_r applies the machine's time zone to whole seconds only; the nanoseconds give the
  // milliseconds, e.g. 123456789 ns becomes 123 ms.
  localtime_r(&ts.tv_sec, &tm);
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
  return MakeLocalDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                           tm.tm_sec, static_cast<int>(ts.tv_nsec / 1000000));
}

}  // namespace hw
