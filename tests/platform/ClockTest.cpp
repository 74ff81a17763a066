/*
 * Checks the conversion of local date-times into civil fields, including weekday and millisecond,
 * and that the system clock yields a believable current time.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace hw {
namespace {

TEST(Clock, CivilFieldsRoundTrip) {
  const CivilDateTime c = ToCivil(MakeLocalDateTime(2024, 12, 16, 8, 37, 5, 123));
  EXPECT_EQ(c.year, 2024);
  EXPECT_EQ(c.month, 12);
  EXPECT_EQ(c.day, 16);
  EXPECT_EQ(c.hour, 8);
  EXPECT_EQ(c.minute, 37);
  EXPECT_EQ(c.second, 5);
  EXPECT_EQ(c.millisecond, 123);
  EXPECT_EQ(c.weekday, 1);  // a Monday
  // 24 hours before 1 March 2024 is 29 February, the leap day.
  EXPECT_EQ(ToCivil(MakeLocalDateTime(2024, 3, 1) - std::chrono::hours(24)).day, 29);
}

TEST(Clock, SystemClockGivesAPlausibleLocalTime) {
  const CivilDateTime now = ToCivil(TSystemClock().Now());
  EXPECT_GE(now.year, 2024);
  EXPECT_LE(now.millisecond, 999);
}

}  // namespace
}  // namespace hw
