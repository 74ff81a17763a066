// Fuzzes the number and date-time patterns and the regional parsers with arbitrary patterns
// and texts: a pattern is used or refused with std::invalid_argument, never anything else, and
// a date or number that is read back formats to a text that reads back to the same value.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz/Check.h"
#include "platform/FormatSettings.h"
#include "tests/support/FakeClock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hw;
  using fuzz::Check;
  const TFormatSettings& de = GermanFormatSettings();
  const test::FakeClock clock(MakeLocalDateTime(2026, 12, 17, 11, 0));
  FuzzedDataProvider in(data, size);
  const double value = in.ConsumeFloatingPoint<double>();
  const std::int64_t ms =
      in.ConsumeIntegralInRange<std::int64_t>(-2'000'000'000'000, 300'000'000'000'000);
  const std::string pattern = in.ConsumeRandomLengthString(64);
  const std::string text = in.ConsumeRemainingBytesAsString();

  try {
    FormatFloat(pattern, value, de);
  } catch (const std::invalid_argument&) {
  }
  FormatDateTime(pattern, LocalDateTime(std::chrono::milliseconds(ms)), de);

  double number;
  // 15 significant digits cannot hold the extremes of the double range: the round trip is
  // checked inside it.
  if (TryStrToFloat(text, number, de) &&
      (number == 0 || (std::fabs(number) > 1e-300 && std::fabs(number) < 1e300))) {
    double again;
    Check(TryStrToFloat(FloatToStr(number, de), again, de));
    Check(std::fabs(again - number) <= std::fabs(number) * 1e-14);  // 15 significant digits
  }
  LocalDateTime when;
  if (TryStrToDateTime(text, when, de, clock)) {
    LocalDateTime again;
    Check(TryStrToDateTime(FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", when, de), again, de, clock));
    Check(again == when);
  }
  std::chrono::milliseconds timeOfDay;
  if (TryStrToTime(text, timeOfDay, de)) Check(timeOfDay < std::chrono::hours(24));
  return 0;
}
