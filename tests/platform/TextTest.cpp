/*
 * Checks the string helpers: trimming, case folding and comparison limited to ASCII letters,
 * case-insensitive search and replacement, and counting UTF-8 characters instead of bytes.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

namespace hw {
namespace {

TEST(Text, TrimRemovesCodesUpTo32ButKeepsOthers) {
  // Bytes up to 32, the zero byte included, count as space; 0x7F does not.
  EXPECT_EQ(Trim(std::string("\0\t\r\n x y\x1f ", 11)), "x y");
  EXPECT_EQ(Trim("\x7f"
                 "a\x7f"),
            "\x7f"
            "a\x7f");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(TrimLeft("  a  "), "a  ");
  EXPECT_EQ(TrimRight("  a  "), "  a");
  EXPECT_EQ(Trim(" Straße "), "Straße");
}

TEST(Text, CaseFoldingTouchesOnlyAsciiLetters) {
  // Only A to Z and a to z change, so the bytes of Ä stay, and SameText tells Ä and ä apart.
  EXPECT_EQ(LowerCase("EINSÄTZE Ab1"), "einsÄtze ab1");
  EXPECT_EQ(UpperCase("stichwort_ä"), "STICHWORT_ä");
  EXPECT_TRUE(SameText("Stichwort", "STICHWORT"));
  EXPECT_FALSE(SameText("Stichwort", "Stichworte"));
  EXPECT_FALSE(SameText("Ä", "ä"));
  EXPECT_TRUE(StartsText("regex:", "ReGeX:\\d+"));
  EXPECT_FALSE(StartsText("regex:", "rege"));
}

TEST(Text, PosTextFindsTheFirstOccurrenceIgnoringCase) {
  EXPECT_EQ(PosText("ort", "Einsatzort ORT"), 7u);
  EXPECT_EQ(PosText("x", "abc"), std::string_view::npos);
  // An empty needle is found at position 0.
  EXPECT_EQ(PosText("", "abc"), 0u);
  EXPECT_TRUE(ContainsText("alarm.TXT.bak", ".txt"));
  EXPECT_FALSE(ContainsText("", "a"));
}

TEST(Text, ReplacementNeverRescansInsertedText) {
  // Each search resumes after the inserted text: "aaa" with "a" replaced by "aa" gives six letters
  // and no endless loop; an empty pattern changes nothing.
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceAll("abab", "ab", "b"), "bb");
  EXPECT_EQ(ReplaceFirst("Einsatz Einsatz", "Einsatz", ""), " Einsatz");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceAll("a\r\nb\r\n", "\r\n", " "), "a b ");
  EXPECT_EQ(
      ReplaceAllText("nr=%einsatznummer%, %EinsatzNummer%", "%EINSATZNUMMER%", "%einsatznummer%7"),
      "nr=%einsatznummer%7, %einsatznummer%7");
  EXPECT_EQ(ReplaceAllText("Straße STRASSE", "strasse", "x"), "Straße x");  // ASCII folding only
  EXPECT_EQ(ReplaceAllText("abc", "", "x"), "abc");
}

TEST(Text, CharactersAreCountedNotBytes) {
  EXPECT_EQ(CharacterCount("Übungsgelände"), 13u);
  EXPECT_EQ(CharacterCount(""), 0u);
  EXPECT_EQ(FirstCharacters("Übungsgelände", 5), "Übung");
  EXPECT_EQ(FirstCharacters("Straße", 5), "Straß");
  EXPECT_EQ(FirstCharacters("ab", 5), "ab");
  // A stray continuation byte stays with the character before it and does not count as one of its
  // own.
  EXPECT_EQ(FirstCharacters("a\x80\x80"
                            "b",
                            1),
            "a\x80\x80");  // a stray continuation byte stays
}

}  // namespace
}  // namespace hw
