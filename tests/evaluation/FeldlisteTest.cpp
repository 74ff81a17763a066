/*
 * Checks the SQL-like text form of single values and of a field list with two parts: assignment
 * lines of column and value pairs, and verbatim fragments. Each part is written with one entry per
 * line, each ending in CR LF. The list counts as empty only while both parts are empty.
 */
#include "evaluation/Feldliste.h"

#include <gtest/gtest.h>

namespace hw {
namespace {

TEST(Feldliste, ValuesAreWrittenAsSqlLikeTexts) {
  EXPECT_EQ(WertText(nullptr), "NULL");
  EXPECT_EQ(WertText(true), "TRUE");
  EXPECT_EQ(WertText(false), "FALSE");
  EXPECT_EQ(WertText(std::string("O'Brien")), "'O''Brien'");
  // Each quote is doubled and the whole is wrapped in quotes, so two quotes become four plus the
  // two outer ones, six in all.
  EXPECT_EQ(WertText(std::string("''")), "''''''");
  // The empty text stays distinct from NULL.
  EXPECT_EQ(WertText(std::string()), "''");
  EXPECT_NE(TWert(std::string()), TWert(nullptr));
}

TEST(Feldliste, LinesAndPartsHaveTheirLogForm) {
  TFeldliste liste;
  liste.AddZeile({{"MELDEWEG", std::string("MAUE")},
                  {"interne_nummer", std::string("4711")},
                  {"KOORDX", nullptr}});
  liste.AddZeile({{"STICHWORT", std::string("F2")}});
  liste.AddZeile({{"BMA", true}});
  liste.AddFragment("STICHWORT='F2',PRIORITAET=1");
  liste.AddFragment("STATUS='Erfasst'");

  // Within a line, pairs keep the order they were added in, and column names keep their case.
  EXPECT_EQ(ZeilenText(liste.Zeilen()[0]), "MELDEWEG='MAUE',interne_nummer='4711',KOORDX=NULL");
  EXPECT_EQ(TagTeilText(liste),
            "MELDEWEG='MAUE',interne_nummer='4711',KOORDX=NULL\r\n"
            "STICHWORT='F2'\r\n"
            "BMA=TRUE\r\n");
  EXPECT_EQ(FestTeilText(liste), "STICHWORT='F2',PRIORITAET=1\r\nSTATUS='Erfasst'\r\n");
  EXPECT_EQ(liste.Zeilen().size(), 3u);
  EXPECT_EQ(liste.Fragmente()[1], "STATUS='Erfasst'");
}

TEST(Feldliste, EmptyOnlyWhenBothPartsAreEmpty) {
  TFeldliste liste;
  EXPECT_TRUE(liste.IsEmpty());
  EXPECT_EQ(TagTeilText(liste), "");
  EXPECT_EQ(FestTeilText(liste), "");

  TFeldliste nurFragment;
  nurFragment.AddFragment("STICHWORT='F1'");
  EXPECT_FALSE(nurFragment.IsEmpty());

  TFeldliste nurZeile;
  nurZeile.AddZeile({{"ORT", std::string()}});
  EXPECT_FALSE(nurZeile.IsEmpty());
}

}  // namespace
}  // namespace hw
