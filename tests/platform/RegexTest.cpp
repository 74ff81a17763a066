#include "platform/Regex.h"

#include <gtest/gtest.h>

#include <chrono>

namespace hw {
namespace {

std::string Replace(std::string_view text, std::string_view pattern, std::string_view repl) {
  return TRegex(pattern).ReplaceAll(text, repl);
}

TEST(Regex, OptionsArePerlCaseSensitiveSingleLineWithoutDotAll) {
  EXPECT_TRUE(TRegex(R"(\d{5})").Matches("PLZ 12345"));
  EXPECT_FALSE(TRegex("einsatz").Matches("EINSATZ"));
  EXPECT_TRUE(TRegex("(?i)einsatz").Matches("EINSATZ"));
  // Not multi-line: ^ and $ only at the ends of the whole text ($ also before a final LF).
  EXPECT_FALSE(TRegex("^Ort").Matches("Stichwort: F2\nOrt: Musterstadt"));
  EXPECT_TRUE(TRegex("stadt$").Matches("Ort: Musterstadt\n"));
  EXPECT_FALSE(TRegex("F2$").Matches("Stichwort: F2\nOrt"));
  // Not dot-all: "." does not cross a line feed.
  EXPECT_FALSE(TRegex("F2.Ort").Matches("F2\nOrt"));
  EXPECT_TRUE(TRegex("F2.Ort").Matches("F2 Ort"));
  // UTF-8: a dot is one character, \w knows umlauts only with (*UCP), classes take characters.
  EXPECT_EQ(Replace("Straße", "a.e", "#"), "Str#");
  EXPECT_EQ(Replace("Müller", "[äöü]", "_"), "M_ller");
}

TEST(Regex, EmptyMatchesNeverCount) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* replacement;
    const char* result;
  };
  const Case cases[] = {
      {"Alarm", "^", "X", "Alarm"},
      {"Alarm", "$", "X", "Alarm"},
      {"Alarm", "", "X", "Alarm"},
      {"Alarm", "x*", "-", "Alarm"},
      {"Alarm", "(?=A)", "-", "Alarm"},
      {"baaab", "a*", "-", "b-b"},  // the empty match at "b" is skipped, "aaa" found
      {"a1b22", "\\d*", "#", "a#b#"},
      {"", "a*", "X", ""},
      {"", "a", "X", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Replace(c.text, c.pattern, c.replacement), c.result) << c.pattern;
  }
  EXPECT_FALSE(TRegex("^").Matches("text"));
  EXPECT_FALSE(TRegex("x?").Matches("abc"));
  EXPECT_TRUE(TRegex("b?").Matches("abc"));
  // \K that would leave an empty match is not a match either.
  EXPECT_EQ(Replace("aaa", "a\\K", "-"), "aaa");
}

TEST(Regex, ReplacementExpandsGroupsAndEscapes) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* replacement;
    const char* result;
  };
  const Case cases[] = {
      {"Brand-Wohnung", R"((\w+)-(\w+))", "$2-$1", "Wohnung-Brand"},
      {"Brand-Wohnung", R"((\w+)-(\w+))", R"(\2 \1)", "Wohnung Brand"},
      {"F2", "F(\\d)", "[$0|\\0]", "[F2|F2]"},
      {"F2", "F2", "$$ \\$ \\\\", "$ $ \\"},
      // "$" or "\" before anything else stays as it is, also at the end.
      {"x", "x", "$a \\n $", "$a \\n $"},
      {"x", "x", "\\", "\\"},
      // A group that does not exist or did not take part inserts nothing.
      {"ab", "(a)|(z)", "<$2$7>", "<>b"},
      // Two digits only when the pattern has that many groups.
      {"abcdefghijk", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "$11$10$1", "kja"},
      {"ab", "(a)(b)", "$10$21", "a0b1"},
      // Inserted text is not scanned again, matches do not overlap.
      {"aaaa", "aa", "a", "aa"},
      {"1 2", "\\d", "$0$0", "11 22"},
      // Lookbehind sees the text before the current position.
      {"a1 b1 a1", "(?<=a)1", "#", "a# b1 a#"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Replace(c.text, c.pattern, c.replacement), c.result)
        << c.pattern << " / " << c.replacement;
  }
}

TEST(Regex, InvalidPatternRaisesWithThePcreMessage) {
  try {
    TRegex bad("(abc");
    FAIL() << "no error";
  } catch (const TRegexError& e) {
    EXPECT_NE(std::string(e.what()).find("missing closing parenthesis"), std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("\"(abc\""), std::string::npos) << e.what();
  }
  EXPECT_THROW(TRegex("a{2,1}"), TRegexError);
  EXPECT_THROW(TRegex("\xC3("), TRegexError);  // broken UTF-8 in the pattern
  EXPECT_THROW(CompiledRegex("[z-a]"), TRegexError);
}

TEST(Regex, SubjectsWithNulAndBrokenUtf8AreMatchedSafely) {
  const std::string nul("F2\0F3", 5);
  EXPECT_EQ(TRegex("F\\d").ReplaceAll(nul, "X"), std::string("X\0X", 3));
  EXPECT_EQ(TRegex("\\x00").ReplaceAll(nul, "|"), "F2|F3");
  EXPECT_TRUE(TRegex(std::string("\0F", 2)).Matches(nul));

  // An invalid byte is a barrier that no match crosses, and is copied unchanged.
  const std::string broken =
      "ab\xFF\xC3"
      "cd\xE2\x82";
  EXPECT_EQ(TRegex("[a-d]+").ReplaceAll(broken, "<$0>"),
            "<ab>\xFF\xC3"
            "<cd>\xE2\x82");
  EXPECT_EQ(TRegex(".").ReplaceAll(broken, "."),
            "..\xFF\xC3"
            "..\xE2\x82");
  EXPECT_FALSE(TRegex("b.c").Matches(broken));
  EXPECT_FALSE(TRegex("[^x]{3}").Matches("\xFF\xFE\xFD"));
}

TEST(Regex, CatastrophicBacktrackingFailsTheCallQuickly) {
  const std::string text = std::string(40, 'a') + "!";
  const auto start = std::chrono::steady_clock::now();
  for (const char* pattern : {"(a+)+$", "(a|aa)+$", "(.*a){20}$"}) {
    try {
      TRegex(pattern).ReplaceAll(text, "x");
      ADD_FAILURE() << pattern << " finished";
    } catch (const TRegexError& e) {
      EXPECT_NE(std::string(e.what()).find("limit"), std::string::npos) << e.what();
    }
    EXPECT_THROW(TRegex(pattern).Matches(text), TRegexError);
  }
  // Generous bound that only catches a hang.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(Regex, PatternsSlowAtEveryPositionRunOutOfTime) {
  // Each start position stays below the match limit, but all positions of the text together
  // would take many seconds.
  const std::string text = std::string(10 * 1024, 'a') + "cb";
  const auto start = std::chrono::steady_clock::now();
  try {
    TRegex("(a?){15}a{15}b").Matches(text);
    ADD_FAILURE() << "finished";
  } catch (const TRegexError& e) {
    EXPECT_NE(std::string(e.what()).find("Zeitlimit"), std::string::npos) << e.what();
  }
  // The same when the pattern matches again and again, each match after slow positions.
  std::string segments;
  for (int i = 0; i < 50; ++i) segments += std::string(200, 'a') + "cb";
  try {
    TRegex("(a?){15}a{15}b|cb").ReplaceAll(segments, "-");
    ADD_FAILURE() << "finished";
  } catch (const TRegexError& e) {
    EXPECT_NE(std::string(e.what()).find("Zeitlimit"), std::string::npos) << e.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(Regex, LongTextsWithOrdinaryPatternsStayWithinTheLimits) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "Zeile " + std::to_string(i) + "\r\n";
  // Matches far into the text, across many windows of start positions.
  EXPECT_TRUE(TRegex("(.|\\s)*?Zeile 2999").Matches(text));
  EXPECT_TRUE(TRegex("Zeile 2999\\r\\n").Matches(text));
  EXPECT_EQ(TRegex("Zeile 2999\\r\\n").ReplaceAll(text, "").size(), text.size() - 12);
  EXPECT_EQ(TRegex("\\r\\n").ReplaceAll(text, " ").find('\n'), std::string::npos);
  EXPECT_TRUE(TRegex("^(?:Zeile \\d+\\s+)+$").Matches(text));
  // A window boundary inside a multi-byte character does not lose a match behind it.
  for (std::size_t pad = 250; pad < 262; ++pad) {
    const std::string s = std::string(pad, 'x') + "äöü€" + std::string(5000, 'y') + "Ende";
    EXPECT_EQ(TRegex("(?<=y)Ende").ReplaceAll(s, "E"), s.substr(0, s.size() - 4) + "E") << pad;
    EXPECT_EQ(TRegex("ö").ReplaceAll(s, "o").find("ö"), std::string::npos) << pad;
  }
}

TEST(Regex, CacheGivesTheSameCompiledPatternPerText) {
  const auto a = CompiledRegex("F\\d");
  EXPECT_EQ(CompiledRegex("F\\d"), a);
  EXPECT_NE(CompiledRegex("F\\d+"), a);
  // Filling the cache beyond its bound keeps earlier results usable.
  for (int i = 0; i < 2500; ++i) CompiledRegex("x" + std::to_string(i));
  EXPECT_EQ(a->ReplaceAll("F1 F2", "#"), "# #");
  EXPECT_EQ(CompiledRegex("F\\d")->Pattern(), "F\\d");
}

}  // namespace
}  // namespace hw
