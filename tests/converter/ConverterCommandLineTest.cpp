// The command-line contract of geowandler: argument count and order, the forms of codes and
// numbers, silent and reported failures, the output format under a German locale, and the
// real executable's exit status and streams.
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ProgramRun.h"
#include "converter/Geowandler.h"

namespace hw {
namespace {

TGeowandlerResult Geowandler(std::vector<std::string_view> args) {
  return RunGeowandler(args);
}

const std::string kServicePair = "11.998511640 50.535758213";

TEST(ConverterCommandLine, TargetIsUsedOnlyWithExactlyFourArguments) {
  EXPECT_EQ(Geowandler({"31468", "4500000", "5600000", "4326"}).output, kServicePair);
  EXPECT_EQ(Geowandler({"31468", "4500000", "5600000"}).output, kServicePair);
  // Five or more: the fourth and later are not even read.
  EXPECT_EQ(Geowandler({"31468", "4500000", "5600000", "31467", "x"}).output, kServicePair);
  EXPECT_EQ(Geowandler({"31468", "4500000", "5600000", "kaputt", "x", "y"}).output, kServicePair);
}

TEST(ConverterCommandLine, WgsToWgsKeepsAllNineDecimals) {
  const char* const kPairs[][2] = {
      {"7.500000000", "50.250000000"},    {"-122.123456789", "37.987654321"},
      {"151.209300001", "-33.868800009"}, {"0.000000001", "-0.000000001"},
      {"179.999999999", "-71.123456789"}, {"-179.999999999", "84.999999999"}};
  for (const auto& p : kPairs) {
    const std::string out = Geowandler({"4326", p[0], p[1], "4326"}).output;
    EXPECT_EQ(out, std::string(p[0]) + " " + p[1]);
  }
  EXPECT_EQ(Geowandler({"4326", "7.5", "50"}).output, "7.500000000 50.000000000");
}

TEST(ConverterCommandLine, NumberAndCodeForms) {
  const std::string pair = Geowandler({"31468", "4500000", "5600000"}).output;
  // Accepted spellings of the same call.
  EXPECT_EQ(Geowandler({"+31468", "4.5e6", "+5600000.", "4326"}).output, pair);
  EXPECT_EQ(Geowandler({"31468", "4500000.000", ".56E+7", "+4326"}).output, pair);
  EXPECT_EQ(Geowandler({"4326", "-7.5", "-5e1"}).output, "-7.500000000 -50.000000000");

  // Malformed: empty output and no message, as the caller expects.
  const std::vector<std::vector<std::string_view>> kSilent = {
      {"31468", "4500000", "5600000,5"},
      {"31468", "4500000,5", "5600000"},
      {"31468", "4500000", "5600000", "4326,0"},
      {"31468.0", "4500000", "5600000"},
      {"0x7aec", "4500000", "5600000"},
      {"", "4500000", "5600000"},
      {"+-31468", "4500000", "5600000"},
      {"-", "4500000", "5600000"},
      {"31468", "", "5600000"},
      {"31468", "4500000", " 5600000"},
      {"31468", "4500000", "5600000 "},
      {"31468", "--4500000", "5600000"},
      {"31468", "+-4500000", "5600000"},
      {"31468", "inf", "5600000"},
      {"31468", "nan", "5600000"},
      {"31468", "0x10", "5600000"},
      {"31468", "1e", "5600000"},
      {"31468", ".", "5600000"},
      {"31468", "1e999", "5600000"},
      {"31468", "4500000", "5600000", "9223372036854775808"},
      {"9223372036854775808", "4500000", "5600000"},
      {"-9223372036854775809", "4500000", "5600000"},
  };
  for (const auto& args : kSilent) {
    const TGeowandlerResult r = RunGeowandler(args);
    EXPECT_EQ(r.output, "") << args[0] << " " << args[1] << " " << args[2];
    EXPECT_EQ(r.message, "") << args[0] << " " << args[1] << " " << args[2];
  }
}

TEST(ConverterCommandLine, ParsesInOrderAndStopsAtTheFirstFailure) {
  // An unknown source is only looked up after both coordinates have been read.
  EXPECT_EQ(Geowandler({"1234", "4500000", "5600000,5"}).message, "");
  // The target code is not read when the second coordinate already failed.
  EXPECT_EQ(Geowandler({"31468", "4500000", "x", "1234"}).message, "");
  // The source is looked up before the target code is parsed.
  EXPECT_NE(Geowandler({"1234", "1", "2", "x"}).message, "");
}

TEST(ConverterCommandLine, WrongUseAndUnknownCodesAreReportedOnStandardError) {
  const std::vector<std::vector<std::string_view>> kReported = {
      {},
      {"31468"},
      {"31468", "4500000"},
      {"1234", "1", "2"},
      {"31468", "4500000", "5600000", "1234"},
      {"9223372036854775807", "1", "2"},
      {"-9223372036854775808", "1", "2"},
      {"-4326", "1", "2"},
  };
  for (const auto& args : kReported) {
    const TGeowandlerResult r = RunGeowandler(args);
    EXPECT_EQ(r.output, "");
    EXPECT_NE(r.message, "");
  }
  EXPECT_NE(Geowandler({"1234", "1", "2"}).message.find("1234"), std::string::npos);
}

TEST(ConverterCommandLine, RangesOfCodesEndWhereTheyShould) {
  for (const char* code : {"31466", "31469", "31284", "31286", "31257", "31259", "3942", "3950",
                           "32601", "32660", "32701", "32760", "25828", "25838", "900913"})
    EXPECT_NE(Geowandler({code, "500000", "5000000"}).output, "") << code;
  for (const char* code : {"31465", "31470", "31283", "31288", "31256", "31260", "3941", "3951",
                           "32600", "32661", "32700", "32761", "25827", "25839", "3856"}) {
    const TGeowandlerResult r = Geowandler({code, "500000", "5000000"});
    EXPECT_EQ(r.output, "") << code;
  }
}

TEST(ConverterCommandLine, GeocentricSourceTakesXAndYWithZeroZ) {
  // X = Y on the equator plane: longitude 45, latitude 0, whatever the distance.
  EXPECT_EQ(Geowandler({"4978", "4510000", "4510000"}).output, "45.000000000 0.000000000");
  EXPECT_EQ(Geowandler({"4978", "-6378137", "0", "4978"}).output, "-6378137.000000000 0.000000000");
  // The earth's centre has no direction: no result instead of "nan nan".
  const TGeowandlerResult r = Geowandler({"4978", "0", "0"});
  EXPECT_EQ(r.output, "");
  EXPECT_NE(r.message, "");
}

TEST(ConverterCommandLine, PointsOutsideTheAreaAreStillConverted) {
  EXPECT_NE(Geowandler({"31466", "4500000", "5600000"}).output, "");
  EXPECT_NE(Geowandler({"2154", "-5000000", "20000000"}).output, "");
  EXPECT_NE(Geowandler({"4326", "170", "-60", "31468"}).output, "");
}

// A German locale built for this test, so that a locale-dependent conversion would show.
bool UseGermanNumericLocale() {
  const std::filesystem::path dir =
      std::filesystem::path(std::getenv("HW_BINARY_DIR")) / "test-locale";
  if (!std::filesystem::exists(dir / "de_DE.UTF-8")) {
    std::filesystem::create_directories(dir);
    test::RunProgram("localedef", {"-i", "de_DE", "-f", "UTF-8", (dir / "de_DE.UTF-8").string()});
  }
  setenv("LOCPATH", dir.c_str(), 1);
  return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

TEST(ConverterCommandLine, NumbersDoNotFollowTheProcessLocale) {
  ASSERT_TRUE(UseGermanNumericLocale());
  ASSERT_EQ(std::localeconv()->decimal_point, std::string(","));
  const std::string pair = Geowandler({"4326", "7.5", "50.25"}).output;
  const std::string comma = Geowandler({"4326", "7,5", "50,25"}).output;
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(pair, "7.500000000 50.250000000");
  EXPECT_EQ(comma, "");
}

TEST(ConverterExecutable, WritesOnlyThePairAndAlwaysExitsWithZero) {
  const std::string tool = test::GeowandlerPath();
  test::TProgramRun run = test::RunProgram(tool, {"31468", "4500000", "5600000", "4326"});
  EXPECT_EQ(run.out, kServicePair);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);

  run = test::RunProgram(tool, {"31468", "4500000", "5600000,5", "4326"});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"31468", "4500000"}, {"1234", "1", "2"}}) {
    run = test::RunProgram(tool, args);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
    EXPECT_EQ(run.status, 0);
  }

  // The environment's locale changes nothing either.
  ASSERT_TRUE(UseGermanNumericLocale());
  std::setlocale(LC_ALL, "C");
  run = test::RunProgram(tool, {"4326", "7.5", "50.25"}, "",
                         {"LC_ALL=de_DE.UTF-8", std::string("LOCPATH=") + getenv("LOCPATH")});
  EXPECT_EQ(run.out, "7.500000000 50.250000000");
}

}  // namespace
}  // namespace hw
