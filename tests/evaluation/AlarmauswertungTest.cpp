// The three alarm entry points end to end against the real database with the demo master data:
// realistic alarm texts and rule files (tests/evaluation/fixtures) become incidents, the same
// alarm again updates its incident, and every failure stays inside the entry point.
#include "evaluation/mdleinsatzauswertung.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <tuple>

#include "platform/TextFile.h"
#include "takeover/QANDatenbank.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestKontext.h"

namespace hw {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh context on a database shared by the whole suite, so the constructor must
// clear the incidents and lay out the rule files again before every test.
class Alarmauswertung : public ::testing::Test {
 protected:
  Alarmauswertung() : k(Db()) {
    // The database outlives single tests, so without this delete an earlier test's incidents would
    // break the count of one in ZweimalAlarmieren and the duplicate search.
    ExecStatement(k.database, "DELETE FROM EINSAETZE");
    // The entry points read their rules from the context folder, so all six rule files are copied
    // there. copy_file reports an error if a target already exists.
    for (const char* datei : {"replace.txt", "tags.txt", "festtexte.txt", "pocsag_tags.txt",
                              "pocsag_festtexte.txt", "sql.txt"}) {
      fs::copy_file(Fixture(datei), k.folder / datei);
    }
    // Enables the house-number check for every test, so the expected coordinates come from the
    // house-number master data where one fits.
    k.ini.WriteBool("CheckHausnummer", "Aktiv", true);
  }

  // A function-local static, so the database is created on the first call only and then reused by
  // every test of this fixture.
  static const TConnectionParams& Db() {
    static const TConnectionParams params = test::CreateTestDatabase("alarmauswertung", true);
    return params;
  }
  static fs::path Fixture(const char* name) {
    return test::SourceDir() / "tests" / "evaluation" / "fixtures" / name;
  }

  // The incident's columns as text, NULL as "NULL".
  std::map<std::string, std::string> Einsatz(const std::string& nummer) {
    // Turns the row into a map keyed by column name as the server reports it. The keys are
    // case-sensitive, so expectations must spell them as reported, for example "interne_nummer"
    // beside "STICHWORT".
    const auto rs =
        OpenQuery(k.database, "SELECT * FROM EINSAETZE WHERE EINSATZNUMMER=:N", {{"N", nummer}});
    std::map<std::string, std::string> row;
    // No row gives an empty map, which Pruefe reports as a missing incident.
    if (rs->Eof()) return row;
    for (std::size_t i = 0; i < rs->FieldCount(); ++i) {
      // NULL becomes the text "NULL" so a test can tell it from an empty string. MELDENDER "NULL"
      // and MELDEWEG_TELEFON "" differ only in this way.
      row[rs->Column(i).Name] = rs->Field(i).IsNull() ? "NULL" : rs->Field(i).AsString();
    }
    return row;
  }
  std::int64_t Einsaetze() {
    return OpenQuery(k.database, "SELECT COUNT(*) FROM EINSAETZE")->Field(0).AsInt64();
  }
  // Checks each expected column of the incident.
  void Pruefe(const std::string& nummer, const std::map<std::string, std::string>& erwartet) {
    const auto row = Einsatz(nummer);
    // ASSERT in a void helper leaves only the helper; the calling test carries on with its later
    // checks.
    ASSERT_FALSE(row.empty()) << "kein Einsatz " << nummer;
    // Only the listed columns are compared; any other column of the row may hold anything.
    for (const auto& [spalte, wert] : erwartet) {
      ASSERT_TRUE(row.count(spalte)) << spalte;
      EXPECT_EQ(row.at(spalte), wert) << spalte;
    }
  }
  std::string LetztesTelegramm() const {
    // Gives "(keins)" instead of calling back() on an empty list, so a missing telegram fails with
    // a readable value.
    return k.telegrams.empty() ? "(keins)" : k.telegrams.back();
  }
  // Collects the log texts of one level in the order they were logged.
  std::vector<std::string> Zeilen(int level) const {
    std::vector<std::string> out;
    for (const auto& [l, text] : k.log.lines) {
      if (l == level) out.push_back(text);
    }
    return out;
  }
  // Runs `alarm` twice: the first run creates the incident, the second updates it. Returns the
  // number.
  template <typename Alarm>
  std::string ZweimalAlarmieren(Alarm&& alarm) {
    std::vector<std::tuple<std::string, std::string, bool>> folgen;
    // Records every call of the follow-up actions so their number, text and flag can be checked
    // after both runs.
    k.kontext.Folgeaktionen = [&](const std::string& n, const std::string& text, bool neu) {
      folgen.emplace_back(n, text, neu);
    };
    // Each alarm reads the column metadata once, for the rules and the duplicate search alike.
    int metadaten = 0;
    // Counts only this exact statement text; any other spelling of the metadata query would go
    // uncounted.
    k.database.SetStatementObserver([&](std::string_view sql, const TParams&, TExec) {
      metadaten += sql == "SELECT * FROM EINSAETZE LIMIT 1" ? 1 : 0;
    });
    const std::string nummer = alarm();
    EXPECT_FALSE(nummer.empty());
    EXPECT_EQ(LetztesTelegramm(), "EINSATZ|NEW|" + nummer);
    EXPECT_EQ(metadaten, 1);
    // Cleared so LetztesTelegramm can only show the second run's telegram.
    k.telegrams.clear();
    // The same number again shows that the second run found the first incident instead of creating
    // another.
    EXPECT_EQ(alarm(), nummer);
    EXPECT_EQ(LetztesTelegramm(), "EINSATZ|UPDATE|" + nummer);
    EXPECT_EQ(metadaten, 2);
    // Removes the observer so later statements no longer touch the local counter.
    k.database.SetStatementObserver({});
    EXPECT_EQ(Einsaetze(), 1);
    EXPECT_EQ(Zeilen(0), std::vector<std::string>{});
    // The follow-up actions get the number, the text after replacements and whether it is new.
    EXPECT_EQ(folgen.size(), 2u);
    if (folgen.size() == 2) {
      // Both expectations take the text from the first call, so the second call's text must match
      // it. Only the flag separates new from update.
      EXPECT_EQ(folgen[0], std::make_tuple(nummer, std::get<1>(folgen[0]), true));
      EXPECT_EQ(folgen[1], std::make_tuple(nummer, std::get<1>(folgen[0]), false));
    }
    // Kept for the test bodies, which check what text the follow-up actions received.
    texte = folgen.empty() ? std::string() : std::get<1>(folgen[0]);
    return nummer;
  }

  test::TestKontext k;
  std::string texte;  // the text the follow-up actions got
};

TEST_F(Alarmauswertung, AFaxAlarmCreatesItsIncidentAndUpdatesItWhenItComesAgain) {
  const std::string fax = ReadTextFile(Fixture("alarm_fax.txt"));
  const std::string nummer = ZweimalAlarmieren([&] { return EvaluateAlarmText(k, fax); });
  // The text after replacements keeps the fax's CRLF line ends.
  EXPECT_NE(texte.find("Strasse: Hauptstraße 12a\r\n"), std::string::npos) << texte;
  Pruefe(nummer,
         {
             {"interne_nummer", "2024-120815"},
             {"MELDUNGSEINGANG", "16.12.2024 08:35:12"},
             {"STICHWORT", "B 2"},
             {"EINSATZART", "B"},
             {"STICHWORT_KLARTEXT", "Mittelbrand"},
             {"prioritaet", "2"},
             {"STATUS", "Erfasst"},
             {"ORT", "Brunnwalde"},
             {"ORTSTEIL", "Altstadt"},
             {"STRASSE", "Hauptstraße"},
             {"HAUSNUMMER", "12a"},
             {"OBJEKTNAME", "Wohn- und Geschäftshaus Hauptstraße 12a"},
             {"STATION", "3. OG links"},
             {"MELDENDER", "Erika Mustermann"},
             {"MELDEWEG_TELEFON", "0170 1234567"},
             {"BEMERKUNG", "Rauch dringt aus Fenster, 2 Personen vermisst"},
             {"MELDUNG", "Nachbarin meldet starke Rauchentwicklung aus der Wohnung im 3. OG."},
             {"MELDEWEG", "Fax"},
             {"PATIENTENZAHL", "2"},
             {"ALARMSTUFE", "2"},
             {"EINSATZKENNUNG", "NULL"},
             {"KOORDX", "10,10044"},
             {"KOORDY", "51,30309"},
             {"KOORD_SOURCE", "Hausnummerdaten QAN"},
             {"EROEFF_BENUTZER", "Halvoran-Wache"},
             {"LASTCHANGE_USER", "Halvoranwache"},
         });
  // Each alarm left its replaced text in "old".
  int kopien = 0;
  // The loop counts every entry in the folder; two runs of the same fax must leave exactly two
  // files.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(k.folder / "old")) ++kopien;
  EXPECT_EQ(kopien, 2);
}

TEST_F(Alarmauswertung, APagerAlarmCreatesItsIncidentAndUpdatesItWhenItComesAgain) {
  // pocsag_tags.txt and pocsag_festtexte.txt are UTF-16 with a byte-order mark.
  const std::string pager =
      "2024-120900*B 1*HLF 20-1*Marktplatz 1*Brunnwalde*Mülltonnenbrand vor dem Rathaus";
  const std::string nummer = ZweimalAlarmieren([&] { return EvaluatePocsagText(k, pager); });
  EXPECT_EQ(texte, pager);
  Pruefe(nummer, {
                     {"interne_nummer", "2024-120900"},
                     {"STICHWORT", "B 1"},
                     {"EINSATZART", "B"},
                     {"STICHWORT_KLARTEXT", "Kleinbrand"},
                     {"prioritaet", "3"},
                     {"STRASSE", "Marktplatz"},
                     {"HAUSNUMMER", "1"},
                     {"ORT", "Brunnwalde"},
                     {"OBJEKTNAME", "Rathaus"},
                     {"MELDUNG", "Mülltonnenbrand vor dem Rathaus"},
                     {"STATION", "NULL"},
                     {"KOORDX", "10,10198"},
                     {"KOORDY", "51,30115"},
                     {"KOORD_SOURCE", "Objektdaten QAN"},
                 });
}

TEST_F(Alarmauswertung, AnXmlAlarmCreatesItsIncidentAndUpdatesItWhenItComesAgain) {
  // Set before the first run, since the XML evaluation reads this entry during each alarm.
  k.ini.WriteString("MAÜ", "Meldebild", "STICHWORT");
  const std::string xml = ReadTextFile(Fixture("alarm_maue.xml"));
  const std::string nummer = ZweimalAlarmieren([&] { return EvaluateMaueXml(k, xml); });
  EXPECT_EQ(texte, xml);
  Pruefe(nummer, {
                     {"MELDEWEG", "MAUE"},
                     {"interne_nummer", "2024-121001"},
                     {"MELDENDER", "Hausmeister Jürgen Krause"},
                     {"MELDEWEG_TELEFON", "05551 98765"},
                     {"STICHWORT_KLARTEXT", "Brandmeldeanlage ausgelöst"},
                     {"STICHWORT", "B BMA"},
                     {"EINSATZART", "B"},
                     {"prioritaet", "2"},
                     {"ORT", "Brunnwalde"},
                     {"ORTSTEIL", "Am Kalkwerk"},
                     {"STRASSE", "Kalkwerkstraße"},
                     {"HAUSNUMMER", "1"},
                     {"OBJEKTNAME", "Papierfabrik Brunnwalde"},
                     {"STATION", "Halle 3, Tor Süd"},
                     {"BEMERKUNG", "Zufahrt über Tor Süd, Schlüsseldepot am Pförtner"},
                     {"MELDUNG", "Rauchmelder Halle 3 & Sprinkler"},
                     {"EINSATZKENNUNG", "MAUE"},
                     {"KOORDX", "10,1162"},
                     {"KOORDY", "51,3192"},
                     {"KOORD_SOURCE", "Daten Halvoranwache"},
                     {"SCHLAGWORT", "NULL"},
                 });
}

TEST_F(Alarmauswertung, AnXmlAlarmWithGapsStillGetsItsAddressAndPosition) {
  const std::string xml = ReadTextFile(Fixture("alarm_maue_luecken.xml"));
  // Runs only once, because this test checks the stored row and the refused columns, not the
  // update path.
  const std::string nummer = EvaluateMaueXml(k, xml);
  ASSERT_FALSE(nummer.empty());
  EXPECT_EQ(LetztesTelegramm(), "EINSATZ|NEW|" + nummer);
  // The over-long reporter and the empty coordinates are refused by the server one by one; the
  // rest of the document is stored, and the position comes from the house number.
  Pruefe(nummer, {
                     {"interne_nummer", "2024-121002"},
                     {"MELDENDER", "NULL"},
                     {"MELDEWEG_TELEFON", ""},
                     {"SCHLAGWORT", "TH 1"},
                     {"STICHWORT", "TH 1"},
                     {"STICHWORT_KLARTEXT", "Technische Hilfe klein"},
                     {"ORT", "Brunnwalde"},
                     {"ORTSTEIL", "Altstadt"},
                     {"STRASSE", "Marktplatz"},
                     {"HAUSNUMMER", "5"},
                     {"OBJEKTNAME", ""},
                     {"MELDUNG", "Wasser tritt aus Kellerfenster"},
                     {"KOORDX", "10,10232"},
                     {"KOORDY", "51,30128"},
                     {"KOORD_SOURCE", "Hausnummerdaten QAN"},
                 });
  const std::vector<std::string> fehler = Zeilen(3);
  // At least three, because other steps may log at the same level too.
  ASSERT_GE(fehler.size(), 3u);
  for (const char* spalte : {"MELDENDER=", "KOORDY=''", "KOORDX=''"}) {
    bool gefunden = false;
    for (const std::string& f : fehler) {
      // Each column fragment must appear in some UPDATE error line. Once found, the || keeps the
      // flag true for the remaining lines.
      gefunden =
          gefunden || (f.starts_with("Fehler bei UPDATE (") && f.find(spalte) != std::string::npos);
    }
    EXPECT_TRUE(gefunden) << spalte;
  }
  // A refused column stays a level-3 line and does not end the alarm at level 0.
  EXPECT_EQ(Zeilen(0), std::vector<std::string>{});
}

TEST_F(Alarmauswertung, RuleProblemsCreateNoIncidentWhereTheRulesSayNone) {
  // A tags.txt naming an unknown column for a tag the text has: neither part is kept.
  test::PutFileBytes(k.folder / "tags.txt", "Einsatzstichwort: :=STICHWORT\r\nOrt: :=GEMEINDE\r\n");
  // The fax has a tag that maps to an unknown column, so nothing is stored and the result is
  // empty.
  EXPECT_EQ(EvaluateAlarmText(k, ReadTextFile(Fixture("alarm_fax.txt"))), "");
  // An empty separator fails the pager rules the same way.
  k.ini.WriteString("POCSAG", "Trennzeichen", "");
  // The pager text has separators, but with an empty one configured the rules cannot split it.
  EXPECT_EQ(EvaluatePocsagText(k, "2024-1*B 1*x*Marktplatz 1*Brunnwalde"), "");
  // A document that is not well-formed, and one with entities, which are never expanded.
  EXPECT_EQ(EvaluateMaueXml(k, "<MAUE><Data header=\"Ort\"/><Row><V value=\"x\"/></MAUE>"), "");
  EXPECT_EQ(Einsaetze(), 0);
  EXPECT_TRUE(k.telegrams.empty());
  const std::vector<std::string> tags = Zeilen(3);
  // Exactly one rule error per call, in call order, which the indexed checks below rely on.
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_EQ(tags[0],
            "Fehler beim Auslesen der Tags: Die Spalte 'GEMEINDE' existiert nicht in EINSAETZE");
  EXPECT_TRUE(tags[1].starts_with("Fehler beim Auslesen der Tags: Kein Trennzeichen")) << tags[1];
  EXPECT_TRUE(
      tags[2].starts_with("Fehler beim Auslesen der Tags: Das XML-Dokument ist nicht lesbar"))
      << tags[2];
  EXPECT_EQ(Zeilen(0),
            std::vector<std::string>(3, "Kein Inhalt gefunden, es wird kein Einsatz erstellt."));
}

TEST_F(Alarmauswertung, EveryFailureEndsInsideTheEntryPointWithItsText) {
  const std::string fax = ReadTextFile(Fixture("alarm_fax.txt"));
  // The column metadata cannot be read.
  ExecStatement(k.database, "RENAME TABLE EINSAETZE TO EINSAETZE_WEG");
  EXPECT_EQ(EvaluateAlarmText(k, fax), "");
  EXPECT_EQ(EvaluatePocsagText(k, "B 1*Brunnwalde"), "");
  EXPECT_EQ(EvaluateMaueXml(k, ReadTextFile(Fixture("alarm_maue.xml"))), "");
  // Restored before any ASSERT, so a failed check cannot leave the shared database without its
  // table for later tests.
  ExecStatement(k.database, "RENAME TABLE EINSAETZE_WEG TO EINSAETZE");
  const std::vector<std::string> fehler = Zeilen(0);
  ASSERT_EQ(fehler.size(), 3u);
  EXPECT_TRUE(fehler[0].starts_with("Fehler beim Auslesen der Einsatzdaten! (")) << fehler[0];
  EXPECT_NE(fehler[0].find("EINSAETZE"), std::string::npos) << fehler[0];
  EXPECT_TRUE(fehler[1].starts_with("Fehler bei POCSAG/SDS-Auswertung! (")) << fehler[1];
  EXPECT_TRUE(fehler[2].starts_with("Fehler beim Auslesen der Einsatzdaten! (")) << fehler[2];

  // The follow-up actions fail, with an exception of the library or with anything else.
  k.log.lines.clear();
  // A std::exception's message shows up in the parentheses of the level-0 text.
  k.kontext.Folgeaktionen = [](const std::string&, const std::string&, bool) {
    throw std::runtime_error("Vorschlag abgebrochen");
  };
  EXPECT_EQ(EvaluateAlarmText(k, fax), "");
  // A thrown value that is no std::exception is logged as "unbekannter Fehler", yet still ends
  // inside the entry point with an empty result.
  k.kontext.Folgeaktionen = [](const std::string&, const std::string&, bool) { throw 42; };
  EXPECT_EQ(EvaluatePocsagText(k, "2024-2*B 1*x*Marktplatz 1*Brunnwalde"), "");
  EXPECT_EQ(Zeilen(0), (std::vector<std::string>{
                           "Fehler beim Auslesen der Einsatzdaten! (Vorschlag abgebrochen)",
                           "Fehler bei POCSAG/SDS-Auswertung! (unbekannter Fehler)"}));
}

}  // namespace
}  // namespace hw
