#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "evaluation/Datenverarbeitung.h"
#include "platform/Regex.h"
#include "tests/support/FakeClock.h"

namespace hw {
namespace {

namespace fs = std::filesystem;

std::string Apply(std::string_view text, std::initializer_list<std::string> rules) {
  return ApplyReplacements(text, std::vector<std::string>(rules));
}

TEST(ApplyReplacements, RuleFormsAndOrder) {
  struct Case {
    std::string text;
    std::vector<std::string> rules;
    std::string result;
  };
  const Case cases[] = {
      {"Einsatz\r\nOrt\r\n", {"#13#10:= "}, "Einsatz Ort "},
      {"Einsatz Einsatz Einsatz", {"~1Einsatz:="}, " Einsatz Einsatz"},
      {"a", {"a:=b", "b:=c"}, "c"},
      {"PLZ 12345 Tel 0123456", {R"(REGEX:\d{5}:=#####)"}, "PLZ ##### Tel #####56"},
      {"Brand-Wohnung", {R"(regex:(\w+)-(\w+):=$2-$1)"}, "Wohnung-Brand"},
      {"Brand-Wohnung", {R"(rEgEx:(\w+)-(\w+):=\2 \1)"}, "Wohnung Brand"},
      {"Alarm", {"regex:^:=X"}, "Alarm"},
      {"Alarm", {"regex:(?=A):=X"}, "Alarm"},
      // Plain replacements are case-sensitive, scan left to right and never rescan.
      {"aaaa", {"aa:=a"}, "aa"},
      {"ab", {"a:=aa"}, "aab"},
      {"Einsatz EINSATZ", {"einsatz:=x"}, "Einsatz EINSATZ"},
      // Nothing is trimmed; NEW is everything after the first ":=".
      {"x a y", {" a := b "}, "x b y"},
      {"a", {"a:=b:=c"}, "b:=c"},
      {"a", {"regex:a:=b:=c"}, "b:=c"},
      // Line breaks in both sides.
      {"A\nB", {"#10:=#13#10"}, "A\r\nB"},
      {"A\r\nB", {"regex:\\r\\n:=#10"}, "A\nB"},
      // Odd lines change nothing.
      {"abc", {"", "abc", ":=x", "~1:=x", "~1", "regex:", "regex:abc", "regex::=x"}, "abc"},
      // "regex:=" has its first ":=" inside the prefix, so no pattern ends with ":=".
      {"abc", {"regex:=abc"}, "abc"},
      {"~1a", {"~1~1a:=b"}, "b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApplyReplacements(c.text, c.rules), c.result) << ::testing::PrintToString(c.rules);
  }
}

TEST(ApplyReplacements, BadRulesAndTextsGiveResultsOrCleanErrors) {
  // An invalid pattern fails the whole call, also when earlier rules applied.
  EXPECT_THROW(Apply("abc", {"a:=b", "regex:(b:=c"}), TRegexError);
  // A catastrophic pattern fails the call instead of hanging it.
  EXPECT_THROW(Apply(std::string(60, 'a') + "!", {"regex:(a|aa)+$:=x"}), TRegexError);
  // Broken UTF-8: a plain rule works on the bytes, a pattern must be valid UTF-8.
  EXPECT_EQ(Apply("A\xFF"
                  "B",
                  {"\xFF:=-"}),
            "A-B");
  EXPECT_THROW(Apply("AB", {"regex:\xC3:=x"}), TRegexError);
  EXPECT_EQ(Apply("A\xFF"
                  "B",
                  {"regex:[A-Z]:=x"}),
            "x\xFFx");
  // NUL bytes in text and rule.
  EXPECT_EQ(Apply(std::string("a\0b", 3), {std::string("\0:=-", 4)}), "a-b");
  EXPECT_EQ(Apply(std::string("a\0b", 3), {"regex:\\x00:=_"}), "a_b");
  // A 1 MB rule line: as plain text it does not occur, as a pattern it is either used or
  // refused with an error.
  const std::string big(1 << 20, 'x');
  EXPECT_EQ(Apply("xx", {big + ":=y"}), "xx");
  EXPECT_EQ(Apply("xx", {"x:=" + big}).size(), 2u << 20);
  try {
    EXPECT_EQ(Apply("xyz", {"regex:" + big + ":=y"}), "xyz");
  } catch (const TRegexError& e) {
    EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
  }
}

class ReplaceFromFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "hw_replace_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteBytes(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
  test::FakeClock clock_{MakeLocalDateTime(2024, 12, 16, 8, 37, 5, 123)};
};

TEST_F(ReplaceFromFileTest, AppliesTheFileAndSavesTheResultInOld) {
  // Windows-1252 rule file (no byte-order mark) with an umlaut, CR LF and a lone LF.
  WriteBytes(dir_ / "replace.txt",
             "stra\xDF"
             "e:=str.\r\n~1Alarm:=ALARM\nregex:(\\d+) Uhr:=$1:00\r\n");
  const std::string result =
      ReplaceFromFile("Alarm Alarm\r\nHauptstraße, 8 Uhr\r\n€", dir_ / "replace.txt", dir_, clock_);
  EXPECT_EQ(result, "ALARM Alarm\r\nHauptstr., 8:00\r\n€");

  const fs::path copy = dir_ / "old" / "replaced16_12_24_08_37_05_123.txt";
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_EQ(ReadBytes(copy), "ALARM Alarm\r\nHauptstr., 8:00\r\n\x80");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "old"), fs::directory_iterator()), 1);
}

TEST_F(ReplaceFromFileTest, ASecondCopyOfTheSameMillisecondKeepsTheFirst) {
  WriteBytes(dir_ / "replace.txt", "a:=b\r\n");
  ReplaceFromFile("a1", dir_ / "replace.txt", dir_, clock_);
  ReplaceFromFile("a2", dir_ / "replace.txt", dir_, clock_);
  EXPECT_EQ(ReadBytes(dir_ / "old" / "replaced16_12_24_08_37_05_123.txt"), "b1");
  EXPECT_EQ(ReadBytes(dir_ / "old" / "replaced16_12_24_08_37_05_123_1.txt"), "b2");
}

TEST_F(ReplaceFromFileTest, ReadsUtf8WithByteOrderMark) {
  WriteBytes(dir_ / "replace.txt", "\xEF\xBB\xBFStraße:=Str.#13#10");
  EXPECT_EQ(ReplaceFromFile("Straße", dir_ / "replace.txt", dir_, clock_), "Str.\r\n");
}

TEST_F(ReplaceFromFileTest, MissingFileOrUnwritableCopyFailsTheCall) {
  EXPECT_THROW(ReplaceFromFile("Alarm", dir_ / "fehlt.txt", dir_, clock_), std::exception);
  EXPECT_FALSE(fs::exists(dir_ / "old"));

  // "old" exists as a file, so the copy cannot be written.
  WriteBytes(dir_ / "replace.txt", "a:=b\r\n");
  WriteBytes(dir_ / "old", "");
  EXPECT_THROW(ReplaceFromFile("a", dir_ / "replace.txt", dir_, clock_), std::exception);

  // An invalid pattern writes no copy.
  fs::remove(dir_ / "old");
  WriteBytes(dir_ / "replace.txt", "regex:[:=x\r\n");
  EXPECT_THROW(ReplaceFromFile("a", dir_ / "replace.txt", dir_, clock_), TRegexError);
  EXPECT_FALSE(fs::exists(dir_ / "old"));
}

TEST_F(ReplaceFromFileTest, CreatesMissingParentsOfOld) {
  WriteBytes(dir_ / "replace.txt", "a:=b");
  const fs::path program = dir_ / "nicht" / "da";
  EXPECT_EQ(ReplaceFromFile("a", dir_ / "replace.txt", program, clock_), "b");
  EXPECT_TRUE(fs::exists(program / "old" / "replaced16_12_24_08_37_05_123.txt"));
}

}  // namespace
}  // namespace hw
