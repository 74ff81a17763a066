// The tag, pager and fixed-text rules as pure functions of text and rule lines.
#include "evaluation/Regelauswertung.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/Regex.h"
#include "tests/evaluation/TestSpalten.h"
#include "tests/support/FakeClock.h"

namespace hw {
namespace {

const test::FakeClock kClock(MakeLocalDateTime(2024, 6, 15, 10, 0));

// The tag part in its text form, one line per element.
std::vector<std::string> Texte(const std::vector<TZuweisungszeile>& zeilen) {
  std::vector<std::string> out;
  for (const TZuweisungszeile& z : zeilen) out.push_back(ZeilenText(z));
  return out;
}

struct RuleCase {
  std::string text;
  std::vector<std::string> regeln;
  std::vector<std::string> erwartet;
};

TEST(EvaluateTags, LinesBeginningWithATagGiveOneAssignmentEach) {
  const RuleCase cases[] = {
      // The colon belongs to the value unless the tag has it.
      {"Stichwort: B2", {"Stichwort:=STICHWORT"}, {"STICHWORT=': B2'"}},
      {"Stichwort: B2", {"Stichwort: :=STICHWORT"}, {"STICHWORT='B2'"}},
      {"Stichwort:B2", {"Stichwort: :=STICHWORT"}, {}},
      // No trimming of the line, and case counts.
      {"  Stichwort: B2", {"Stichwort: :=STICHWORT"}, {}},
      {"STICHWORT: B2", {"Stichwort: :=STICHWORT"}, {}},
      // The value is trimmed of the characters 0 to 32 at both ends, inside it nothing changes.
      {"Ort:\t Musterstadt  Nord \x01", {"Ort::=ORT"}, {"ORT='Musterstadt  Nord'"}},
      {"Ort:   ", {"Ort::=ORT"}, {"ORT=NULL"}},
      // Two tags on one line, one tag on two lines: in line order, then rule order.
      {"Ort: Musterstadt",
       {"Ort: :=ORT", "Ort:=ORTSTEIL"},
       {"ORT='Musterstadt'", "ORTSTEIL=': Musterstadt'"}},
      {"Ort: A\r\nOrt: B\nOrt: C\rX", {"Ort: :=ORT"}, {"ORT='A'", "ORT='B'", "ORT='C'"}},
      // The column is found without regard to case and written as the metadata spells it.
      {"Einsatz-Nr.: 4711", {"Einsatz-Nr.: :=INTERNE_NUMMER"}, {"interne_nummer='4711'"}},
      // Values are converted for their column.
      {"Zeit: 24.12.2023 18:30",
       {"Zeit: :=MELDUNGSEINGANG"},
       {"MELDUNGSEINGANG='2023-12-24  18:30:00'"}},
      {"Stichwort: " + std::string(40, 'X'),
       {"Stichwort: :=STICHWORT"},
       {"STICHWORT='" + std::string(30, 'X') + "'"}},
      // Rules without ":=", with an empty tag, empty lines: never match.
      {"Ort: A\r\n:=ORT", {"Ort: ORT", "", ":=ORT", ":="}, {}},
      {"", {"Ort:=ORT"}, {}},
  };
  const TSpalten spalten = test::EinsatzSpalten();
  for (const RuleCase& c : cases) {
    EXPECT_EQ(Texte(EvaluateTags(c.text, c.regeln, spalten, kClock)), c.erwartet) << c.text;
  }
}

TEST(EvaluateTags, AnUnknownColumnFailsOnlyWhenItsTagMatches) {
  const TSpalten spalten = test::EinsatzSpalten();
  const std::vector<std::string> regeln = {"Ort: :=ORT", "Objekt: :=OBJEKT", "Strasse: := STRASSE"};
  EXPECT_EQ(Texte(EvaluateTags("Ort: Musterstadt\r\nMeldender: Meier", regeln, spalten, kClock)),
            std::vector<std::string>{"ORT='Musterstadt'"});
  for (const auto& [text, spalte] : {std::pair{"Ort: A\r\nObjekt: Halle 3", "OBJEKT"},
                                     std::pair{"Strasse: Hauptstr. 5", " STRASSE"}}) {
    try {
      EvaluateTags(text, regeln, spalten, kClock);
      ADD_FAILURE() << "no failure for " << text;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), "Die Spalte '" + std::string(spalte) + "' existiert nicht in EINSAETZE");
    }
  }
}

struct PocsagCase {
  std::string text;
  std::vector<std::string> regeln;
  std::string trennzeichen;
  std::vector<std::string> erwartet;
};

TEST(EvaluatePocsagTags, ItemsGoToTheColumnsOfTheirRuleLines) {
  const std::vector<std::string> stichwortOrt = {"STICHWORT", "", "ORT"};
  const std::vector<std::string> dreiSpalten = {"STICHWORT", "STRASSE", "ORT"};
  const PocsagCase cases[] = {
      // An empty rule line skips its item.
      {"F2*Hauptstr 5*Musterstadt", stichwortOrt, "*", {"STICHWORT='F2'", "ORT='Musterstadt'"}},
      // Only the first character of the setting separates.
      {"F2*Hauptstr#5*Musterstadt",
       dreiSpalten,
       "*#",
       {"STICHWORT='F2'", "STRASSE='Hauptstr#5'", "ORT='Musterstadt'"}},
      {"F2#Hauptstr 5", dreiSpalten, "*#", {"STICHWORT='F2#Hauptstr 5'"}},
      // Items are trimmed; items without a rule line and rule lines without an item are ignored.
      {" F2 * Hauptstr 5 *Musterstadt*Extra*Mehr",
       dreiSpalten,
       "*",
       {"STICHWORT='F2'", "STRASSE='Hauptstr 5'", "ORT='Musterstadt'"}},
      {"F2", dreiSpalten, "*", {"STICHWORT='F2'"}},
      {"F2*", dreiSpalten, "*", {"STICHWORT='F2'", "STRASSE=NULL"}},
      {"", dreiSpalten, "*", {}},
      // The whole text is split, not line by line; a quoted item may hold the separator.
      {"F2\r\nB*\"Haupt*str\"\"asse\"*Ort",
       dreiSpalten,
       "*",
       {"STICHWORT='F2B'", "STRASSE='Haupt*str\"asse'", "ORT='Ort'"}},
      // A separator outside ASCII splits at the whole character, not at its first byte, which
      // other characters ("°" here) share.
      {"F2§25°C§Müllerstadt",
       dreiSpalten,
       "§|",
       {"STICHWORT='F2'", "STRASSE='25°C'", "ORT='Müllerstadt'"}},
      {"F2§\"A§B\"§C", dreiSpalten, "§", {"STICHWORT='F2'", "STRASSE='A§B'", "ORT='C'"}},
      // Column names as the metadata spells them.
      {"4711*F2",
       {"Interne_Nummer", "stichwort"},
       "*",
       {"interne_nummer='4711'", "STICHWORT='F2'"}},
  };
  const TSpalten spalten = test::EinsatzSpalten();
  for (const PocsagCase& c : cases) {
    EXPECT_EQ(Texte(EvaluatePocsagTags(c.text, c.regeln, c.trennzeichen, spalten, kClock)),
              c.erwartet)
        << c.text;
  }
}

TEST(EvaluatePocsagTags, AnEmptySeparatorOrAnUnknownColumnFails) {
  const TSpalten spalten = test::EinsatzSpalten();
  EXPECT_THROW(EvaluatePocsagTags("F2*Ort", {"STICHWORT"}, "", spalten, kClock),
               std::runtime_error);
  EXPECT_THROW(EvaluatePocsagTags("F2*Ort", {"STICHWORT", "GIBTSNICHT"}, "*", spalten, kClock),
               std::runtime_error);
  // A rule line without an item is never looked up.
  EXPECT_EQ(EvaluatePocsagTags("F2", {"STICHWORT", "GIBTSNICHT"}, "*", spalten, kClock).size(), 1u);
}

TEST(EvaluateFesttexte, KeysAndPatternsAddTheirFragmentsPerMatchingLine) {
  const RuleCase cases[] = {
      // A key anywhere in the line, once per line that holds it.
      {"Brandmeldung Halle\r\nAlarm\r\nBrand im Keller",
       {"Brand:=STICHWORT='F1'"},
       {"STICHWORT='F1'", "STICHWORT='F1'"}},
      {"brandmeldung", {"Brand:=STICHWORT='F1'"}, {}},
      // Fixed texts over several lines, in line order and within a line in rule order.
      {"Person in Not\nBrand",
       {"Brand:=STICHWORT='F1'", "Person:=PATIENTENZAHL=1"},
       {"PATIENTENZAHL=1", "STICHWORT='F1'"}},
      {"Person Brand",
       {"Brand:=STICHWORT='F1'", "Person:=PATIENTENZAHL=1"},
       {"STICHWORT='F1'", "PATIENTENZAHL=1"}},
      // The fragment is everything after the first ":=", verbatim.
      {"Brand", {"Brand:= STICHWORT=':=' , X=1 "}, {" STICHWORT=':=' , X=1 "}},
      // Patterns: "regex:" in any case, case-sensitive matching, never an empty match.
      {"B2 Person\nxB3\nb4", {R"(regex:^B\d:=STICHWORT='B2')"}, {"STICHWORT='B2'"}},
      {"F2 Brand", {R"(ReGeX:F\d:=STICHWORT='F2')"}, {"STICHWORT='F2'"}},
      {"Alarm", {"regex:^:=X", "regex:x*:=Y", "regex::=Z"}, {}},
      // The key test applies to pattern rules too: the rule's text before ":=" as a key.
      {"regex:Brand\nBrand", {"regex:Brand:=F"}, {"F", "F", "F"}},
      // Rules without ":=" (after the pattern) and with an empty key never add anything.
      {"Brand\nregex:Brand", {"Brand", "regex:Brand", ":=X", ""}, {}},
      {"", {"Brand:=X"}, {}},
  };
  for (const RuleCase& c : cases) {
    EXPECT_EQ(EvaluateFesttexte(c.text, c.regeln), c.erwartet) << c.text;
  }
}

TEST(EvaluateFesttexte, AnInvalidPatternFailsOnceALineReachesIt) {
  const std::vector<std::string> regeln = {"Brand:=X", "regex:(unclosed:=Y"};
  EXPECT_THROW(EvaluateFesttexte("Brand", regeln), TRegexError);
  EXPECT_TRUE(EvaluateFesttexte("", regeln).empty());
}

}  // namespace
}  // namespace hw
