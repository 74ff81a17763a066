// The Easter offset of the holiday check against an independent Easter computation (the
// Lilius/Clavius rules as Knuth gives them) and a few dates from the calendar.
#include <gtest/gtest.h>

#include <chrono>

#include "proposal/Vorschlag.h"

namespace hw {
namespace {

using namespace std::chrono;

// Easter Sunday of year y in the Gregorian calendar (Knuth, TAOCP 1.3.2, exercise 14).
year_month_day EasterByKnuth(int y) {
  const int golden = y % 19 + 1;
  const int century = y / 100 + 1;
  const int skippedLeapYears = 3 * century / 4 - 12;
  const int moonCorrection = (8 * century + 5) / 25 - 5;
  const int sunday = 5 * y / 4 - skippedLeapYears - 10;
  int epact = ((11 * golden + 20 + moonCorrection - skippedLeapYears) % 30 + 30) % 30;
  if ((epact == 25 && golden > 11) || epact == 24) ++epact;
  int fullMoon = 44 - epact;
  if (fullMoon < 21) fullMoon += 30;
  const int day = fullMoon + 7 - (sunday + fullMoon) % 7;  // days after the last of February
  return day > 31 ? year{y} / April / (day - 31) : year{y} / March / day;
}

LocalDateTime At(local_days day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
  return day + hours(hour) + minutes(minute) + seconds(second) + milliseconds(ms);
}

TEST(DaysFromEaster, KnownEasterSundays) {
  for (const year_month_day easter :
       {1900y / April / 15, 1943y / April / 25, 1954y / April / 18, 1961y / April / 2,
        2000y / April / 23, 2008y / March / 23, 2011y / April / 24, 2019y / April / 21,
        2024y / March / 31, 2025y / April / 20, 2038y / April / 25, 2100y / March / 28}) {
    const int y = static_cast<int>(easter.year());
    EXPECT_TRUE(easter == EasterByKnuth(y)) << y;
    EXPECT_EQ(DaysFromEaster(At(local_days(easter), 12)), 0) << y;
  }
}

TEST(DaysFromEaster, AgreesWithAnIndependentComputationFrom1900To2199) {
  for (int y = 1900; y <= 2199; ++y) {
    const local_days easter(EasterByKnuth(y));
    const local_days newYear(year{y} / January / 1), newYearsEve(year{y} / December / 31);
    EXPECT_EQ(DaysFromEaster(At(easter)), 0) << y;
    EXPECT_EQ(DaysFromEaster(At(easter - days(2))), -2) << y;  // Good Friday, all day long
    EXPECT_EQ(DaysFromEaster(At(easter - days(2), 23, 59, 59, 999)), -2) << y;
    EXPECT_EQ(DaysFromEaster(At(easter + days(1), 0, 0, 0, 1)), 1) << y;
    EXPECT_EQ(DaysFromEaster(At(easter + days(39), 8)), 39) << y;
    EXPECT_EQ(DaysFromEaster(At(newYear)), (newYear - easter).count()) << y;
    EXPECT_EQ(DaysFromEaster(At(newYearsEve, 23, 59)), (newYearsEve - easter).count()) << y;
  }
}

}  // namespace
}  // namespace hw
