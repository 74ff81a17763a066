// Pins the formulas: expected pairs computed independently with expected_values.py (same
// EPSG formulas, written separately in Python) for every projection method, every datum and
// both directions of the datum shift.
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "converter/Geowandler.h"

namespace hw {
namespace {

// One pinned conversion: the source EPSG code, the two input coordinates exactly as the tool
// receives them on its command line, the target code, and the expected output as two numbers
// separated by one space.
struct TPinned {
  int source;
  const char* first;
  const char* second;
  int target;
  const char* expected;
};

// Output of tests/converter/expected_values.py.
const TPinned kPinned[] = {
    {31468, "4500000", "5600000", 4326, "11.998511640 50.535758213"},
    {4326, "11.99851164", "50.535758213", 31468, "4500000.008298900 5600000.001686696"},
    {31467, "3566000.25", "5933000.75", 4326, "9.994107086 53.524386881"},
    {4326, "6.95", "50.94", 31466, "2566815.253584047 5645401.994511046"},
    {31466, "4500000", "5600000", 4326, "32.611616941 47.354056683"},
    {31469, "5400000", "5800000", 4314, "13.533042006 52.325694203"},
    {4326, "13.4", "52.52", 25833, "391440.032071228 5820079.667344391"},
    {25832, "692000", "5336000", 4326, "11.581380451 48.148245218"},
    {4326, "-74.0", "40.7", 32618, "584482.352282324 4505935.869601039"},
    {32733, "300000", "8000000", 4326, "13.110189333 -18.079454749"},
    {4326, "151.2", "-33.9", 32756, "333568.941010059 6247473.336787823"},
    {4326, "-1.55", "53.8", 27700, "429736.849644564 433837.935695108"},
    {27700, "530000", "180000", 4326, "-0.128353940 51.503990830"},
    {4277, "-3.2", "55.95", 4326, "-3.201422971 55.949942304"},
    {4326, "16.37", "48.21", 31287, "625633.381053068 483376.121452696"},
    {31287, "500000", "300000", 4326, "14.637915090 46.592191449"},
    {4326, "14.3", "46.62", 3416, "474022.019543429 302658.582203814"},
    {31258, "450000", "300000", 4326, "13.332570985 47.838569620"},
    {4326, "10.5", "47.3", 31284, "162628.809930800 5240143.278497704"},
    {31259, "50000", "340000", 4326, "6.981015527 47.815784046"},
    {4326, "2.35", "48.85", 2154, "652301.564831384 6861302.726003487"},
    {2154, "843000", "6520000", 4326, "4.840010238 45.764611025"},
    {4326, "4.83", "45.76", 3946, "1842346.059566675 5174961.791083069"},
    {3950, "1700000", "9200000", 4326, "3.000000000 49.999999999"},
    {4326, "-86.3", "32.4", 6355, "156097.262749341 210754.204029344"},
    {6356, "600000", "300000", 4269, "-87.500000000 32.705914326"},
    {4326, "-122.4", "37.8", 6414, "-211015.471451440 -21381.682141552"},
    {6414, "100000", "-500000", 4326, "-118.924228964 33.509425039"},
    {4326, "8.68", "50.11", 3857, "966253.180085614 6465347.741613393"},
    {900913, "-8238310.24", "4970071.58", 4326, "-74.006000039 40.712800006"},
    {4978, "4027894.0", "307045.0", 4326, "4.359207248 0.000000000"},
    {4326, "7.5", "50.0", 4978, "4072720.744448963 536183.857982704"},
    {4258, "12.0", "51.0", 4314, "12.001497189 51.001245085"},
    {4171, "2.0", "47.0", 4277, "2.001662598 46.998942317"},
};

// Reads numbers separated by single spaces from the start of the text and stops at the first thing
// that is not a number, so "11.998511640 50.535758213" gives two values, "" gives none and "1  2"
// gives only 1, because from_chars accepts no leading blank; the size assertions in the test catch
// any such shortfall.
std::vector<double> Numbers(std::string_view text) {
  std::vector<double> values;
  while (!text.empty()) {
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc{}) break;
    values.push_back(v);
    text.remove_prefix(r.ptr - text.data());
    // Only one separating space is skipped; any further space makes the next from_chars fail and
    // ends the loop.
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return values;
}

// ASSERT_EQ inside the loop returns from the whole test, so a case with the wrong count of numbers
// hides every later case until it is repaired.
TEST(ConverterFormulas, MatchTheIndependentReferenceValues) {
  for (const TPinned& c : kPinned) {
    const std::string source = std::to_string(c.source), target = std::to_string(c.target);
    // The views point into source and target, which stay alive until the end of this loop
    // iteration, past the call that reads them.
    const std::vector<std::string_view> args{source, c.first, c.second, target};
    const std::string out = RunGeowandler(args).output;
    // Puts the full command and the tool's actual output on every failure message from this case.
    SCOPED_TRACE(source + " " + c.first + " " + c.second + " " + target + " -> " + out);
    const std::vector<double> got = Numbers(out), want = Numbers(c.expected);
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(want.size(), 2u);
    // A few units of the last printed digit: the two implementations round differently.
    EXPECT_NEAR(got[0], want[0], 5e-9);
    // 5e-9 is five units of the ninth decimal; for a latitude in degrees that is about 0.5 mm on
    // the ground.
    EXPECT_NEAR(got[1], want[1], 5e-9);
  }
}

// Unlike the tolerance test, this compares the whole output string exactly, so it also pins nine
// decimals, the single space and the absence of a trailing newline.
TEST(ConverterFormulas, ServiceCallGivesTheKnownPairToTheLastDigit) {
  const std::vector<std::string_view> args{"31468", "4500000", "5600000", "4326"};
  EXPECT_EQ(RunGeowandler(args).output, "11.998511640 50.535758213");
}

}  // namespace
}  // namespace hw
