// The converter client against the real geowandler of this build, and against small scripts
// standing in for a tool that hangs, answers in pieces, prints junk or reports its arguments.
#include "coordinates/KoordinatenKonverter.h"

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace hw {
namespace {

using namespace std::chrono_literals;
using TSteady = std::chrono::steady_clock;

std::string BuildFolder() {
  const char* dir = std::getenv("HW_BINARY_DIR");
  if (!dir) throw std::runtime_error("HW_BINARY_DIR is not set");
  return dir;
}

// A program folder whose "geowandler" is the given shell script.
class FakeTool {
 public:
  explicit FakeTool(const std::string& script) {
    test::PutFileBytes(dir_ / "geowandler", "#!/bin/sh\n" + script + "\n");
    std::filesystem::permissions(dir_ / "geowandler", std::filesystem::perms::owner_all);
  }
  std::string Folder() const { return dir_.path().string(); }
  std::string File(const char* name) const { return test::FileBytes(dir_ / name); }

 private:
  test::TempDir dir_;
};

// True when this process has no child left, reaped or not.
bool NoChildLeft() {
  return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

// The sanitizer build of the tool starts in about 60 ms, but can take longer than 840 ms on a
// loaded machine (start-up and the leak check at exit); the conversions through it get a limit
// that only a hang would reach. The 840 ms limit itself
// is tested with the stand-in tools below.
constexpr auto kGenerous = 10s;

TEST(KoordinatenKonverter, ConvertsGaussKruegerThroughTheRealTool) {
  double x = -200, y = -200;
  ConvertKoordinaten(BuildFolder(), "4500000", "5600000", "31468", "4326", x, y, kGenerous);
  EXPECT_EQ(x, 11.99851164);
  EXPECT_EQ(y, 50.535758213);
  EXPECT_TRUE(NoChildLeft());

  // Decimal comma in, same pair out as with the point; no target means WGS 84.
  double x2 = 0, y2 = 0;
  ConvertKoordinaten(BuildFolder(), "4500000,0", "5600000,0", "31468", "", x2, y2, kGenerous);
  EXPECT_EQ(x2, x);
  EXPECT_EQ(y2, y);
  EXPECT_EQ(TQANKoordinatenKonverter(BuildFolder(), kGenerous)
                .GetConvertedStr("4500000", "5600000", "31468", "4326"),
            "11.998511640 50.535758213");
}

TEST(KoordinatenKonverter, ReturnsAsSoonAsTheToolHasAnswered) {
  FakeTool tool("printf '7.5 50.25\\r\\n'");
  double x = 0, y = 0;
  const auto start = TSteady::now();
  ConvertKoordinaten(tool.Folder(), "1", "2", "4326", "4326", x, y);
  // A bound against waiting out the limit or sleeping before reading; the answer takes
  // milliseconds.
  EXPECT_LT(TSteady::now() - start, 500ms);
  EXPECT_EQ(x, 7.5);
  EXPECT_EQ(y, 50.25);
}

TEST(KoordinatenKonverter, EmptyOutputKeepsTheCallersValues) {
  double x = 1.25, y = -200;
  // The tool knows no EPSG 1234 and prints nothing.
  ConvertKoordinaten(BuildFolder(), "4500000", "5600000", "1234", "4326", x, y, kGenerous);
  EXPECT_EQ(x, 1.25);
  EXPECT_EQ(y, -200);
  // A comma that stays after the first one makes the tool refuse the number.
  ConvertKoordinaten(BuildFolder(), "4,500,000", "5600000", "31468", "4326", x, y, kGenerous);
  EXPECT_EQ(x, 1.25);
  EXPECT_EQ(y, -200);
}

TEST(KoordinatenKonverter, PassesEachValueAsOneArgumentWithTheFirstCommaReplaced) {
  FakeTool tool("printf '%s|' \"$@\" > \"$(dirname \"$0\")/args\"");
  TQANKoordinatenKonverter k(tool.Folder());
  EXPECT_EQ(k.GetConvertedStr("4500000,5", "5600000,25", "31468", "4326"), "");
  EXPECT_EQ(tool.File("args"), "31468|4500000.5|5600000.25|4326|");
  k.GetConvertedStr("1,2,3", "$(touch x) *", "31468", "");
  EXPECT_EQ(tool.File("args"), "31468|1.2,3|$(touch x) *|");
}

TEST(KoordinatenKonverter, EndsAToolThatNeverAnswersAfterTheLimit) {
  FakeTool tool("exec sleep 5");
  double x = 3.5, y = 4.5;
  const auto start = TSteady::now();
  ConvertKoordinaten(tool.Folder(), "4500000", "5600000", "31468", "4326", x, y);
  const auto elapsed = TSteady::now() - start;
  EXPECT_GE(elapsed, 800ms);
  EXPECT_LT(elapsed, 3s);
  EXPECT_EQ(x, 3.5);
  EXPECT_EQ(y, 4.5);
  EXPECT_TRUE(NoChildLeft());
}

TEST(KoordinatenKonverter, CollectsOutputWrittenInPieces) {
  // Keeping only the last piece, or stopping at the first, would lose one of the two values.
  FakeTool tool("printf '11.998511640 '; sleep 0.2; printf '50.535758213\\r\\n'");
  double x = 0, y = 0;
  ConvertKoordinaten(tool.Folder(), "4500000", "5600000", "31468", "4326", x, y);
  EXPECT_EQ(x, 11.99851164);
  EXPECT_EQ(y, 50.535758213);
}

TEST(KoordinatenKonverter, OutputThatIsNoNumberRaises) {
  struct TCase {
    const char* output;
    double x;  // x after the error: set when the first part was a number
  };
  for (const TCase& c : {TCase{"abc 50.5", 7}, TCase{"11.5 abc", 11.5}, TCase{"11.5 50.5 1", 11.5},
                         TCase{"1.2.3 50.5", 7}}) {
    FakeTool tool(std::string("printf '") + c.output + "'");
    double x = 7, y = 8;
    EXPECT_THROW(ConvertKoordinaten(tool.Folder(), "1", "2", "31468", "4326", x, y),
                 std::runtime_error)
        << c.output;
    EXPECT_EQ(x, c.x) << c.output;
    EXPECT_EQ(y, 8) << c.output;
  }
  // One part only: nothing to take, nothing raised.
  FakeTool single("printf ' 11.5\\r\\n'");
  double x = 7, y = 8;
  ConvertKoordinaten(single.Folder(), "1", "2", "31468", "4326", x, y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
}

TEST(KoordinatenKonverter, MissingToolRaisesAndStartsNothing) {
  test::TempDir empty;
  std::filesystem::create_directory(empty / "geowandler");  // a folder is no program either
  double x = 1, y = 2;
  for (const std::string& folder : {empty.path().string(), (empty / "nirgends").string()}) {
    try {
      ConvertKoordinaten(folder, "4500000", "5600000", "31468", "4326", x, y);
      ADD_FAILURE() << "no error for " << folder;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Anwendung geowandler nicht vorhanden.");
    }
  }
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 2);
  EXPECT_TRUE(NoChildLeft());
}

}  // namespace
}  // namespace hw
