// The check of the rule files: each kind of file with lines that do nothing, patterns that do not
// compile and columns that EINSAETZE lacks, each reported with its line; and the check agrees
// with the evaluation, which fails on exactly the lines reported as errors.
#include "evaluation/Regelpruefung.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "evaluation/Datenverarbeitung.h"
#include "evaluation/Regelauswertung.h"
#include "tests/evaluation/TestSpalten.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace hw {
namespace {

using Strings = std::vector<std::string>;

// The findings as "W 3" or "F 0" (severity and line), in order.
Strings Kurz(const std::vector<TBefund>& befunde) {
  Strings out;
  for (const TBefund& b : befunde) {
    out.push_back((b.Schwere == TBefund::TSchwere::Fehler ? "F " : "W ") + std::to_string(b.Zeile));
  }
  return out;
}

class Regelpruefung : public ::testing::Test {
 protected:
  std::vector<TBefund> Pruefe(TRegeldatei art, const std::string& inhalt, bool mitSpalten = true) {
    test::PutFileBytes(datei_, inhalt);
    std::vector<TBefund> befunde;
    PruefeRegeldatei(datei_, art, mitSpalten ? &spalten_ : nullptr, befunde);
    for (const TBefund& b : befunde) EXPECT_EQ(b.Datei, datei_);
    return befunde;
  }

  test::TempDir dir_;
  std::filesystem::path datei_ = dir_ / "regeln.txt";
  const TSpalten spalten_ = test::EinsatzSpalten();
};

TEST_F(Regelpruefung, ReportsEachUnusableLineWithItsLine) {
  const struct {
    const char* was;
    TRegeldatei art;
    std::string inhalt;
    Strings erwartet;
  } cases[] = {
      {"replace.txt",
       TRegeldatei::Ersetzung,
       "ALARMFAX:=Alarmfax\r\n"
       "\r\n"                       // blank: nothing to say
       "Tel. Telefon\r\n"           // no ":="
       "regex:(\\S {2,}: :=$1\r\n"  // unbalanced parenthesis
       ":=leer\r\n"                 // empty search text
       "~1:=auch leer\r\n"
       "regex:kein Ende\r\n"  // a pattern rule without ":=" does nothing
       "regex:\\d{5} :=\r\n",
       {"W 3", "F 4", "W 5", "W 6", "W 7"}},
      {"tags.txt",
       TRegeldatei::Tags,
       "Einsatznummer: :=interne_nummer\r\n"
       "Stichwort: :=STICHWROT\r\n"  // no such column
       "Ort: :=ORT \r\n"             // the column is not trimmed
       "Strasse STRASSE\r\n"         // no ":="
       ":=ORTSTEIL\r\n"              // no tag
       "   \r\n"
       "objekt: :=objektname\r\n",  // letter case of the column does not matter
       {"F 2", "F 3", "W 4", "W 5"}},
      {"pocsag_tags.txt",
       TRegeldatei::PocsagTags,
       "interne_nummer\r\n"
       "\r\n"  // skips its item
       "STICHWORT\r\n"
       "Strasse:=X\r\n"  // the whole line is the column
       " ORT\r\n",
       {"F 4", "F 5"}},
      {"festtexte.txt",
       TRegeldatei::Festtexte,
       "Alarmfax:=MELDEWEG='Fax'\r\n"
       "regex:\\d Personen? vermisst:=PATIENTENZAHL=2\r\n"
       "REGEX:[A-Z:=ALARMSTUFE='2'\r\n"  // "regex:" in any letter case; unclosed class
       "Gefahrgut EINSATZKENNUNG='GEFAHR'\r\n"
       "regex:(?<name:=X\r\n",
       {"F 3", "W 4", "F 5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.was);
    const std::vector<TBefund> befunde = Pruefe(c.art, c.inhalt);
    EXPECT_EQ(Kurz(befunde), c.erwartet);
    for (const TBefund& b : befunde) EXPECT_FALSE(b.Text.empty());
  }
}

TEST_F(Regelpruefung, TheMessagesNameTheColumnAndThePatternsError) {
  const std::vector<TBefund> tags = Pruefe(TRegeldatei::Tags, "Stichwort: :=STICHWROT\r\n");
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].Text, "Die Spalte 'STICHWROT' existiert nicht in EINSAETZE");

  const std::vector<TBefund> muster = Pruefe(TRegeldatei::Festtexte, "regex:a(b:=X\r\n");
  ASSERT_EQ(muster.size(), 1u);
  EXPECT_NE(muster[0].Text.find("\"a(b\""), std::string::npos) << muster[0].Text;
  EXPECT_NE(muster[0].Text.find("missing closing parenthesis"), std::string::npos)
      << muster[0].Text;
}

TEST_F(Regelpruefung, WithoutTheDatabaseOnlyTheColumnsGoUnchecked) {
  EXPECT_EQ(Kurz(Pruefe(TRegeldatei::Tags, "A: :=NICHTDA\r\nkeine Regel\r\n", false)),
            (Strings{"W 2"}));
  EXPECT_EQ(Kurz(Pruefe(TRegeldatei::PocsagTags, "NICHTDA\r\n", false)), Strings{});
  EXPECT_EQ(Kurz(Pruefe(TRegeldatei::Ersetzung, "regex:(:=x\r\n", false)), (Strings{"F 1"}));
}

TEST_F(Regelpruefung, AMissingFileIsOneError) {
  std::vector<TBefund> befunde;
  PruefeRegeldatei(dir_ / "fehlt.txt", TRegeldatei::Tags, &spalten_, befunde);
  ASSERT_EQ(Kurz(befunde), (Strings{"F 0"}));
  EXPECT_EQ(befunde[0].Text, "fehlt");
}

// A rule that the check calls an error fails the evaluation as soon as a text reaches it, and any
// other rule runs: the check and the evaluation read the lines alike.
TEST_F(Regelpruefung, AgreesWithTheEvaluation) {
  const test::FakeClock clock(MakeLocalDateTime(2024, 6, 15, 10, 0));
  const struct {
    TRegeldatei art;
    std::string regel, text;
  } cases[] = {
      {TRegeldatei::Tags, "A: :=ORT", "A: x"},      {TRegeldatei::Tags, "B: :=NICHTDA", "B: x"},
      {TRegeldatei::Tags, "C: :=ORT ", "C: x"},     {TRegeldatei::Tags, "D ORT", "D ORT"},
      {TRegeldatei::Tags, ":=ORT", ":=ORT"},        {TRegeldatei::PocsagTags, "NICHTDA", "x"},
      {TRegeldatei::PocsagTags, "ort", "x"},        {TRegeldatei::Festtexte, "regex:(a:=X", "a"},
      {TRegeldatei::Festtexte, "regex:a+:=X", "a"}, {TRegeldatei::Festtexte, "a:=X", "a"},
      {TRegeldatei::Ersetzung, "regex:(a:=b", "a"}, {TRegeldatei::Ersetzung, "regex:a+:=b", "a"},
      {TRegeldatei::Ersetzung, "~1:=x", "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.regel);
    bool fehler = false;
    for (const TBefund& b : Pruefe(c.art, c.regel)) {
      fehler = fehler || b.Schwere == TBefund::TSchwere::Fehler;
    }
    const Strings regeln = {c.regel};
    const auto auswerten = [&] {
      switch (c.art) {
        case TRegeldatei::Ersetzung:
          ApplyReplacements(c.text, regeln);
          break;
        case TRegeldatei::Tags:
          EvaluateTags(c.text, regeln, spalten_, clock);
          break;
        case TRegeldatei::PocsagTags:
          EvaluatePocsagTags(c.text, regeln, "*", spalten_, clock);
          break;
        case TRegeldatei::Festtexte:
          EvaluateFesttexte(c.text, regeln);
          break;
      }
    };
    if (fehler) {
      EXPECT_ANY_THROW(auswerten());
    } else {
      EXPECT_NO_THROW(auswerten());
    }
  }
}

}  // namespace
}  // namespace hw
