// Incident creation and update against the real database with the demo master data: the
// duplicate rule, closed incidents, storm mode, keyword completion, the house-number split,
// sql.txt, coordinates, hostile values and fragments, and the fire-alarm-system mode.
#include "takeover/mdleinsatzuebernahme.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Text.h"
#include "tests/support/FileBytes.h"
#include "tests/takeover/EinsatzFixture.h"

namespace hw {
namespace {

using test::Liste;
using Einsatzuebernahme = test::EinsatzTest;
using Strings = std::vector<std::string>;

// The number column identifies an incident within its year. A second alarm with the same number,
// even written INTERNE_NUMMER, updates the stored incident. Once the stored incident's opening
// date lies a year back, the same number opens a new incident.
TEST_F(Einsatzuebernahme, TheSameNumberUpdatesThisYearsIncidentAndOpensANewOneNextYear) {
  const TFeldliste erste = Liste({{"interne_nummer", std::string("4711")},
                                  {"ORT", std::string("Brunnwalde")},
                                  {"ORTSTEIL", std::string("Altstadt")},
                                  {"STRASSE", std::string("Marktplatz")}});
  const TEinsatzErgebnis neu = CreateEinsatz(k, erste);
  ASSERT_FALSE(neu.Einsatznummer.empty());
  EXPECT_TRUE(neu.Neu);
  EXPECT_TRUE(Geloggt(5, "Neuer Einsatz erstellt. (" + neu.Einsatznummer + ")"));
  // The street's position is stored and announced before the incident itself.
  EXPECT_EQ(k.telegrams,
            (Strings{"MAP|EINSATZ|" + neu.Einsatznummer, "EINSATZ|NEW|" + neu.Einsatznummer}));
  EXPECT_EQ(Wert(neu.Einsatznummer, "KOORD_SOURCE"), "Straßendaten QAN");
  // The field list brings none of these user columns, so their values come from the creation
  // itself.
  EXPECT_EQ(Wert(neu.Einsatznummer, "EROEFF_BENUTZER"), "Halvoran-Wache");
  EXPECT_EQ(Wert(neu.Einsatznummer, "MELDUNGSEINGANG_BENUTZER"), "Halvoran-Wache");
  EXPECT_EQ(Wert(neu.Einsatznummer, "LASTCHANGE_USER"), "Halvoranwache");
  EXPECT_EQ(Wert(neu.Einsatznummer, "STATUS"), "Erfasst");
  EXPECT_NE(Wert(neu.Einsatznummer, "LASTCHANGE"), "NULL");

  // Cleared so that back() and any later check see only the update's telegrams.
  k.telegrams.clear();
  // The update brings only the number and a keyword. The street check below shows that the columns
  // the update does not bring keep their first values.
  const TEinsatzErgebnis update = CreateEinsatz(
      k, Liste({{"INTERNE_NUMMER", std::string("4711")}, {"STICHWORT", std::string("B 3")}}));
  EXPECT_EQ(update.Einsatznummer, neu.Einsatznummer);
  EXPECT_FALSE(update.Neu);
  EXPECT_TRUE(Geloggt(
      5, "Einsatz mit der Nummer <" + neu.Einsatznummer + "> bereits im System vorhanden."));
  // The two spaces are part of the expected log text.
  EXPECT_TRUE(Geloggt(5, "Einsatz  <" + neu.Einsatznummer + "> wird aktualisiert."));
  EXPECT_EQ(k.telegrams.back(), "EINSATZ|UPDATE|" + neu.Einsatznummer);
  EXPECT_EQ(Wert(neu.Einsatznummer, "STICHWORT"), "B 3");
  EXPECT_EQ(Wert(neu.Einsatznummer, "STRASSE"), "Marktplatz");
  EXPECT_EQ(Anzahl(), 1);

  // Moves every incident's opening date back a year, so the stored one counts as last year's when
  // the duplicate search runs.
  ExecStatement(k.database, "UPDATE EINSAETZE SET EROEFF = EROEFF - INTERVAL 1 YEAR");
  const TEinsatzErgebnis naechstesJahr = CreateEinsatz(k, erste);
  EXPECT_TRUE(naechstesJahr.Neu);
  EXPECT_NE(naechstesJahr.Einsatznummer, neu.Einsatznummer);
  EXPECT_EQ(Anzahl(), 2);
}

// Only a non-empty text value of the number column starts a search for an existing incident. An
// empty text, a missing column and NULL each let the second call open its own incident. In the
// last case the first assignment is NULL and the second is "9", so the second call finds and
// updates the first incident.
TEST_F(Einsatzuebernahme, OnlyANonEmptyTextNumberLooksForAnIncident) {
  const struct {
    const char* name;
    TFeldliste liste;
    bool zweitesAktualisiert;
  } cases[] = {
      // Without the empty-number rule the second would update the first.
      {"leere Nummer", Liste({{"interne_nummer", std::string()}}), false},
      {"keine Nummer", Liste({{"STRASSE", std::string("Marktplatz")}}), false},
      {"NULL", Liste({{"interne_nummer", nullptr}}), false},
      // The first text counts, a NULL before it does not.
      {"NULL, dann Text",
       Liste({{"interne_nummer", nullptr}, {"interne_nummer", std::string("9")}}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TEinsatzErgebnis erstes = CreateEinsatz(k, c.liste);
    const TEinsatzErgebnis zweites = CreateEinsatz(k, c.liste);
    ASSERT_FALSE(erstes.Einsatznummer.empty());
    EXPECT_TRUE(erstes.Neu);
    EXPECT_EQ(zweites.Neu, !c.zweitesAktualisiert);
    // Both directions are checked: the numbers are equal exactly when the second call updated.
    EXPECT_EQ(zweites.Einsatznummer == erstes.Einsatznummer, c.zweitesAktualisiert);
  }
}

// A closed incident is refused whether Ignore is on or off. With Ignore on, an open incident is
// refused too. The third case shows that the closed check wins over Ignore, since its message is
// the closed one.
TEST_F(Einsatzuebernahme, AClosedIncidentOrIgnoreLeavesTheIncidentAlone) {
  const struct {
    const char* status;
    bool ignore;
    const char* meldung;
  } cases[] = {
      {"Geschlossen", false, "Einsatz ist bereits abgeschlossen."},
      {"Erfasst", true,
       "Vorhandene Einsätze sollen nicht aktualisiert werden. Weitere Verarbeitung findet nicht "
       "statt..."},
      {"Geschlossen", true, "Einsatz ist bereits abgeschlossen."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.status) + (c.ignore ? " Ignore" : ""));
    // Reset because the previous case may have left Ignore on. Only the second alarm of each case
    // runs with the case's setting.
    k.ini.WriteBool("Checkdoppelt", "Ignore", false);
    const std::string nr =
        CreateEinsatz(
            k, Liste({{"interne_nummer", std::string("77")}, {"STICHWORT", std::string("B 1")}}))
            .Einsatznummer;
    // A fixed old LASTCHANGE lets the later check detect any write to the row, since a touched row
    // would no longer read 01.01.2024.
    ExecStatement(k.database,
                  "UPDATE EINSAETZE SET STATUS = '" + std::string(c.status) +
                      "', LASTCHANGE = '2024-01-01 00:00:00' WHERE EINSATZNUMMER = " + nr);
    k.ini.WriteBool("Checkdoppelt", "Ignore", c.ignore);
    k.telegrams.clear();
    k.log.lines.clear();

    const TEinsatzErgebnis r = CreateEinsatz(
        k, Liste({{"interne_nummer", std::string("77")}, {"STICHWORT", std::string("B 3")}}));
    EXPECT_EQ(r.Einsatznummer, "");
    EXPECT_TRUE(Geloggt(5, "Einsatz mit der Nummer <" + nr + "> bereits im System vorhanden."));
    EXPECT_TRUE(Geloggt(5, c.meldung));
    // The refusal message must be the very last log line, so nothing is processed or logged after
    // it.
    EXPECT_EQ(k.log.lines.back(), (std::pair<int, std::string>{5, c.meldung}));
    EXPECT_TRUE(k.telegrams.empty());
    EXPECT_EQ(Wert(nr, "STICHWORT"), "B 1");
    EXPECT_EQ(Wert(nr, "LASTCHANGE"), "01.01.2024");
    EXPECT_EQ(Anzahl(), 1);
    // Emptying the table lets the next case's number 77 open a fresh incident.
    ExecStatement(k.database, "DELETE FROM EINSAETZE");
  }
}

// The decision alone (the dry run of --evaluate uses it) says what CreateEinsatz would do, and
// leaves the database as it was: no row, no change of a row, no telegram.
TEST_F(Einsatzuebernahme, TheDecisionAloneTellsWhatWouldHappenAndWritesNothing) {
  using TArt = TEinsatzEntscheidung::TArt;
  // Sets up one open incident (81) and one closed incident (82) for the decision cases below.
  const std::string offen =
      CreateEinsatz(k, Liste({{"interne_nummer", std::string("81")}})).Einsatznummer;
  const std::string zu =
      CreateEinsatz(k, Liste({{"interne_nummer", std::string("82")}})).Einsatznummer;
  ExecStatement(k.database,
                "UPDATE EINSAETZE SET STATUS = 'Geschlossen' WHERE EINSATZNUMMER = " + SqlKey(zu));
  // Dumps every field of EINSAETZE and BMA_ALARME, separated by '|' with one line per table. Any
  // inserted, deleted or changed row alters this text.
  const auto inhalt = [this] {
    std::string text;
    for (const char* tabelle : {"EINSAETZE", "BMA_ALARME"}) {
      const auto rs = OpenQuery(k.database, std::string("SELECT * FROM ") + tabelle);
      for (; !rs->Eof(); rs->Next()) {
        for (std::size_t i = 0; i < rs->FieldCount(); ++i) text += rs->Field(i).AsString() + "|";
      }
      text += "\n";
    }
    return text;
  };
  const std::string vorher = inhalt();
  k.telegrams.clear();

  // Each case gives the expected decision and the incident it names. Neu, KeinInhalt and Bma name
  // no incident, and in fire-alarm mode the existing number 81 is not looked up at all.
  const struct {
    const char* was;
    TFeldliste liste;
    bool bma, ignore;
    TArt art;
    std::string nummer;
  } cases[] = {
      {"neu", Liste({{"interne_nummer", std::string("83")}}), false, false, TArt::Neu, ""},
      {"ohne Nummer", Liste({}, {"STICHWORT='B 1'"}), false, false, TArt::Neu, ""},
      {"vorhanden", Liste({{"interne_nummer", std::string("81")}}), false, false,
       TArt::Aktualisieren, offen},
      {"Ignore", Liste({{"interne_nummer", std::string("81")}}), false, true, TArt::Ignorieren,
       offen},
      {"geschlossen", Liste({{"interne_nummer", std::string("82")}}), false, false,
       TArt::Abgeschlossen, zu},
      {"leer", TFeldliste(), false, false, TArt::KeinInhalt, ""},
      {"BMA", Liste({{"interne_nummer", std::string("81")}}), true, false, TArt::Bma, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.was);
    // Both settings are written in every case, so no case inherits the previous one's.
    k.ini.WriteBool("BMA", "Aktiv", c.bma);
    k.ini.WriteBool("Checkdoppelt", "Ignore", c.ignore);
    const TEinsatzEntscheidung e = EntscheideEinsatz(k, c.liste);
    EXPECT_EQ(e.Art, c.art);
    EXPECT_EQ(e.Einsatznummer, c.nummer);
  }
  EXPECT_EQ(inhalt(), vorher);
  EXPECT_TRUE(k.telegrams.empty());
}

// With UNWETTERMODUS set to 1, new and updated incidents get STATUS 'Unwetter' unless their
// keyword row is exempt. A keyword with no row is not exempt. With the mode off, the status stays
// 'Erfasst'.
TEST_F(Einsatzuebernahme, StormModeQueuesNewAndUpdatedIncidentsUnlessTheKeywordIsExempt) {
  const auto alarm = [](const char* nummer, const char* stichwort) {
    return Liste({{"interne_nummer", std::string(nummer)},
                  {"STICHWORT", std::string(stichwort)},
                  {"EINSATZART", std::string(stichwort).substr(0, 1)}});
  };
  const auto unwetter = [this](bool an) {
    ExecStatement(k.database, std::string("UPDATE OPTIONEN SET WERT = '") + (an ? "1" : "0") +
                                  "' WHERE NAME = 'UNWETTERMODUS'");
  };
  const struct {
    bool an;
    const char* stichwort;  // B 2 is exempt (nounwetter 1), B 1 is not, X 9 has no keyword row
    const char* status;
  } cases[] = {
      {true, "B 2", "Erfasst"},
      {true, "B 1", "Unwetter"},
      {true, "X 9", "Unwetter"},
      {false, "B 1", "Erfasst"},
  };
  // The counter gives each case fresh numbers such as "n1" and "u1", so no case updates an
  // incident from an earlier case.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stichwort) + (c.an ? " an" : " aus"));
    const std::string nummer = std::to_string(++n);
    // New incident.
    unwetter(c.an);
    const std::string neu =
        CreateEinsatz(k, alarm(("n" + nummer).c_str(), c.stichwort)).Einsatznummer;
    EXPECT_EQ(Wert(neu, "STATUS"), c.status);
    // Updated incident: opened before storm mode changed.
    unwetter(false);
    // A keyword without a row, so that its keyword text cannot bring a keyword back.
    const std::string alt = CreateEinsatz(k, alarm(("u" + nummer).c_str(), "Y 0")).Einsatznummer;
    ASSERT_EQ(Wert(alt, "STATUS"), "Erfasst");
    unwetter(c.an);
    const TEinsatzErgebnis update = CreateEinsatz(k, alarm(("u" + nummer).c_str(), c.stichwort));
    EXPECT_EQ(update.Einsatznummer, alt);
    EXPECT_FALSE(update.Neu);
    EXPECT_EQ(Wert(alt, "STATUS"), c.status);
  }
}

// ByEinsatzartStichwort fills the clear text and the priority from STICHWORT and EINSATZART.
// ByStichwortKlartext fills the keyword and the type from the clear text. For example, with both
// on, "Großbrand" gives B 3, B and priority 1. In the last two cases one completion is off, and
// the columns it would have filled hold other values.
TEST_F(Einsatzuebernahme, CompletesTheKeywordFromEitherSide) {
  const struct {
    TFeldliste liste;
    bool byEinsatzartStichwort, byKlartext;
    const char *stichwort, *einsatzart, *klartext, *prioritaet;
  } cases[] = {
      {Liste({{"STICHWORT", std::string("B 2")}, {"EINSATZART", std::string("B")}}), true, true,
       "B 2", "B", "Mittelbrand", "2"},
      {Liste({{"STICHWORT_KLARTEXT", std::string("Großbrand")}}), true, true, "B 3", "B",
       "Großbrand", "1"},
      {Liste({{"STICHWORT", std::string("B 2")}, {"EINSATZART", std::string("B")}}), false, true,
       "B 2", "B", "Nicht erfasst", "NULL"},
      {Liste({{"STICHWORT_KLARTEXT", std::string("Großbrand")}}), true, false, "0", "E",
       "Großbrand", "NULL"},
  };
  for (const auto& c : cases) {
    // Names each case in the trace by the text of its first line.
    SCOPED_TRACE(ZeilenText(c.liste.Zeilen().front()));
    k.ini.WriteBool("CompleteStichwort", "ByEinsatzartStichwort", c.byEinsatzartStichwort);
    k.ini.WriteBool("CompleteStichwort", "ByStichwortKlartext", c.byKlartext);
    const std::string nr = CreateEinsatz(k, c.liste).Einsatznummer;
    EXPECT_EQ(Wert(nr, "STICHWORT"), c.stichwort);
    EXPECT_EQ(Wert(nr, "EINSATZART"), c.einsatzart);
    EXPECT_EQ(Wert(nr, "STICHWORT_KLARTEXT"), c.klartext);
    EXPECT_EQ(Wert(nr, "prioritaet"), c.prioritaet);
  }
}

// The last word is split off only if it contains a digit and something comes before it;
// surrounding spaces, CR and LF are trimmed. A no-break space separates words like a space.
// "Hauptstraße 12 a" stays whole because its last word "a" has no digit, and "12" stays whole
// because nothing precedes it. A trailing no-break space is not trimmed and prevents the split.
TEST(Hausnummer, SplitsATrailingWordWithADigitOffTheStreet) {
  using TTeile = std::optional<std::pair<std::string, std::string>>;
  const struct {
    const char* strasse;
    TTeile teile;
  } cases[] = {
      {"Hauptstraße 12a", TTeile{{"Hauptstraße", "12a"}}},
      {"  Hauptstraße   12a \r\n", TTeile{{"Hauptstraße", "12a"}}},
      {"Hauptstraße\u00A012a", TTeile{{"Hauptstraße", "12a"}}},  // no-break space
      {"Kreisstraße 12", TTeile{{"Kreisstraße", "12"}}},
      {"Am Alten Tor 3-5", TTeile{{"Am Alten Tor", "3-5"}}},
      {"Hauptstraße 12 a", std::nullopt},  // the last word holds no digit
      {"Am Markt", std::nullopt},
      {"Hauptstraße", std::nullopt},
      {"12", std::nullopt},
      {"Villaà3", std::nullopt},  // "à" ends in the same byte as a no-break space
      {"Hauptstraße 12\u00A0", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TrenneHausnummer(c.strasse), c.teile) << c.strasse;
}

// With CheckHausnummer on, the street is split before the coordinates are looked up. The house
// number taken from the street replaces the one delivered, the split is logged as its UPDATE
// statement, and the position then comes from the house-number data.
TEST_F(Einsatzuebernahme, SplitsTheHouseNumberBeforeLookingForCoordinates) {
  k.ini.WriteBool("CheckHausnummer", "Aktiv", true);
  const auto alarm = [](const char* strasse) {
    return Liste({{"ORT", std::string("Brunnwalde")},
                  {"HAUSNUMMER", std::string("1")},
                  {"STRASSE", std::string(strasse)}});
  };
  const std::string geteilt = CreateEinsatz(k, alarm("Hauptstraße 12a")).Einsatznummer;
  EXPECT_EQ(Wert(geteilt, "STRASSE"), "Hauptstraße");
  EXPECT_EQ(Wert(geteilt, "HAUSNUMMER"), "12a");  // the old one is overwritten
  EXPECT_TRUE(Geloggt(5,
                      "UPDATE EINSAETZE SET STRASSE='Hauptstraße', HAUSNUMMER='12a' WHERE "
                      "EINSATZNUMMER=" +
                          geteilt));
  EXPECT_EQ(Wert(geteilt, "KOORD_SOURCE"), "Hausnummerdaten QAN");
  // Decimal values read back through AsString with a comma.
  EXPECT_EQ(Wert(geteilt, "KOORDX"), "10,10044");

  // This street cannot be split, so both the street and the delivered house number are stored as
  // given.
  const std::string ungeteilt = CreateEinsatz(k, alarm("Hauptstraße 12 a")).Einsatznummer;
  EXPECT_EQ(Wert(ungeteilt, "STRASSE"), "Hauptstraße 12 a");
  EXPECT_EQ(Wert(ungeteilt, "HAUSNUMMER"), "1");

  k.ini.WriteBool("CheckHausnummer", "Aktiv", false);
  const std::string aus = CreateEinsatz(k, alarm("Hauptstraße 12a")).Einsatznummer;
  EXPECT_EQ(Wert(aus, "STRASSE"), "Hauptstraße 12a");
}

// After the incident is created, sql.txt runs line by line. %einsatznummer% is replaced in any
// letter case by the incident's number, and ":name" stays plain text. The third line fails, which
// stops the file, so SCHLAGWORT stays NULL. This logs one level-0 error, and the incident is still
// announced.
TEST_F(Einsatzuebernahme, RunsSqlTxtUntilItsFirstFailure) {
  test::PutFileBytes(
      k.folder / "sql.txt",
      "update einsaetze set BEMERKUNG='aus sql.txt' where einsatznummer=%einsatznummer%\r\n"
      "UPDATE EINSAETZE SET MELDEWEG=':name bleibt' WHERE EINSATZNUMMER=%EinsatzNummer%\r\n"
      "das ist kein SQL\r\n"
      "UPDATE EINSAETZE SET SCHLAGWORT='nie' WHERE EINSATZNUMMER=%EINSATZNUMMER%\r\n");
  const TEinsatzErgebnis r = CreateEinsatz(k, Liste({{"STRASSE", std::string("Marktplatz")}}));
  const std::string& nr = r.Einsatznummer;
  EXPECT_EQ(Wert(nr, "BEMERKUNG"), "aus sql.txt");
  EXPECT_EQ(Wert(nr, "MELDEWEG"), ":name bleibt");
  EXPECT_EQ(Wert(nr, "SCHLAGWORT"), "NULL");
  EXPECT_EQ(
      Zeilen(5, "Execsql: "),
      (Strings{"Execsql: update einsaetze set BEMERKUNG='aus sql.txt' where einsatznummer=" + nr,
               "Execsql: UPDATE EINSAETZE SET MELDEWEG=':name bleibt' WHERE EINSATZNUMMER=" + nr}));
  ASSERT_EQ(Zeilen(0, "Fehler bei ExecSQL! (").size(), 1u);
  EXPECT_EQ(k.telegrams.back(), "EINSATZ|NEW|" + nr);  // the incident goes on

  // Without the file every incident logs it.
  std::filesystem::remove(k.folder / "sql.txt");
  k.log.lines.clear();
  CreateEinsatz(k, Liste({{"STRASSE", std::string("Marktplatz")}}));
  CreateEinsatz(k, Liste({{"STRASSE", std::string("Marktplatz")}}));
  // A missing sql.txt is reported once per incident, here twice for two alarms.
  EXPECT_EQ(Zeilen(0, "Fehler bei ExecSQL! (").size(), 2u);
}

// Coordinates delivered with the alarm are stored with the source 'Daten Halvoranwache' and never
// replaced by a street lookup. The only telegram is the incident's, without the map telegram that
// a looked-up position sends. With KonvertGK on, 4500000/5600000 become 11,99851164/50,535758213;
// with it off they are stored unchanged.
TEST_F(Einsatzuebernahme, DeliveredCoordinatesAreTransformedOrKeptButNeverLookedUp) {
  for (const bool konvertieren : {true, false}) {
    SCOPED_TRACE(konvertieren);
    k.ini.WriteBool("KonvertGK", "Aktiv", konvertieren);
    k.telegrams.clear();
    const std::string nr = CreateEinsatz(k, Liste({{"STRASSE", std::string("Marktplatz")},
                                                   {"ORT", std::string("Brunnwalde")},
                                                   {"ORTSTEIL", std::string("Altstadt")},
                                                   {"KOORDX", std::string("4500000")},
                                                   {"KOORDY", std::string("5600000")}}))
                               .Einsatznummer;
    EXPECT_EQ(Wert(nr, "KOORDX"), konvertieren ? "11,99851164" : "4500000");
    EXPECT_EQ(Wert(nr, "KOORDY"), konvertieren ? "50,535758213" : "5600000");
    EXPECT_EQ(Wert(nr, "KOORD_SOURCE"), "Daten Halvoranwache");
    EXPECT_EQ(k.telegrams, Strings{"EINSATZ|NEW|" + nr});
  }
}

TEST_F(Einsatzuebernahme, AnUpdateTransformsOnlyTheCoordinatesItBrings) {
  k.ini.WriteBool("KonvertGK", "Aktiv", true);
  const auto alarm = [](const char* kx, const char* fragment) {
    // The same number "GK-1" on every call makes every call after the first an update.
    TFeldliste liste = Liste({{"interne_nummer", std::string("GK-1")}});
    if (*kx != '\0')
      liste.AddZeile({{"KOORDX", std::string(kx)}, {"KOORDY", std::string("5600000")}});
    if (*fragment != '\0') liste.AddFragment(fragment);
    return liste;
  };
  const std::string nr = CreateEinsatz(k, alarm("4500000", "")).Einsatznummer;
  EXPECT_EQ(Wert(nr, "KOORDX"), "11,99851164");
  // Without coordinates of its own, the update keeps the transformed ones.
  EXPECT_FALSE(CreateEinsatz(k, alarm("", "")).Neu);
  EXPECT_EQ(Wert(nr, "KOORDX"), "11,99851164");
  EXPECT_EQ(Wert(nr, "KOORDY"), "50,535758213");
  EXPECT_EQ(Wert(nr, "KOORD_SOURCE"), "Daten Halvoranwache");
  EXPECT_TRUE(
      Geloggt(7, "Der Alarm bringt keine Koordinaten, die vorhandenen des Einsatzes bleiben."));
  // New coordinates in the update are transformed, also when only a fragment names them.
  CreateEinsatz(k, alarm("4500000.5", ""));
  EXPECT_EQ(Wert(nr, "KOORDX"), "11,998518693");
  // Coordinates named only in a fixed fragment are also transformed.
  CreateEinsatz(k, alarm("", "KOORDX='4500000',KOORDY='5600000'"));
  EXPECT_EQ(Wert(nr, "KOORDX"), "11,99851164");
  EXPECT_EQ(Wert(nr, "KOORDY"), "50,535758213");
}

// Values holding quotes, backslashes, SQL text, parameter-like names, placeholders and backticks
// must come back unchanged, with STATUS still 'Erfasst'. The other incident must keep its
// SCHLAGWORT and its NULL ORT and ORTSTEIL, which shows that no value or fragment comment widened
// a statement to other rows.
TEST_F(Einsatzuebernahme, HostileValuesAreStoredVerbatimAndRunNoSql) {
  const std::string anderer =
      CreateEinsatz(k, Liste({{"SCHLAGWORT", std::string("unberührt")}})).Einsatznummer;
  const std::vector<std::pair<std::string, std::string>> werte = {
      {"MELDENDER", "O'Brien \"der Ältere\""},        {"BEMERKUNG", "C:\\Temp\\ und \\' und \\\\"},
      {"MELDUNG", "'); DROP TABLE EINSAETZE; -- "},   {"SCHLAGWORT", "x' WHERE 1=1 OR '1'='1"},
      {"MELDEWEG", ":STRASSE ? :W1 %EINSATZNUMMER%"}, {"STATION", "` = 1, STATUS = 'Beendet"},
  };
  TFeldliste liste;
  for (const auto& [spalte, wert] : werte) liste.AddZeile({{spalte, wert}});
  // Fixed fragments are SQL as written: a ":name" in them is text, and a comment at the end
  // cannot reach the row condition.
  liste.AddFragment("MELDEWEG_TELEFON=':nummer ist kein Parameter'");
  liste.AddFragment("ORT='Brunnwalde' -- Kommentar");
  liste.AddFragment("ORTSTEIL='Altstadt' # Kommentar");
  const std::string nr = CreateEinsatz(k, liste).Einsatznummer;
  for (const auto& [spalte, wert] : werte) EXPECT_EQ(Wert(nr, spalte), wert) << spalte;
  EXPECT_EQ(Wert(nr, "MELDEWEG_TELEFON"), ":nummer ist kein Parameter");
  EXPECT_EQ(Wert(nr, "ORT"), "Brunnwalde");
  EXPECT_EQ(Wert(nr, "ORTSTEIL"), "Altstadt");
  EXPECT_EQ(Wert(nr, "STATUS"), "Erfasst");
  EXPECT_EQ(Wert(anderer, "SCHLAGWORT"), "unberührt");
  EXPECT_EQ(Wert(anderer, "ORT"), "NULL");
  EXPECT_EQ(Wert(anderer, "ORTSTEIL"), "NULL");
  EXPECT_EQ(Anzahl(), 2);
  // No assignment failed, so each value was written through the normal path.
  EXPECT_EQ(Zeilen(3, "Fehler bei UPDATE"), Strings{});
}

// A line of several assignments that fails as one UPDATE is retried one assignment at a time. Only
// the failing assignments are lost and logged: first the whole line, then KOORDX, then MELDENDER,
// in that order at level 3.
TEST_F(Einsatzuebernahme, OneBadValueDoesNotLoseTheRestOfItsLine) {
  // One line of several assignments, as the XML reader makes it: a double column given a text
  // it cannot take, and a text too long for its column.
  const std::string lang(101, 'x');
  TFeldliste liste;
  liste.AddZeile({{"STRASSE", std::string("Marktplatz")},
                  {"KOORDX", std::string("50,1")},
                  {"ORT", std::string("Brunnwalde")},
                  {"MELDENDER", lang},
                  {"ORTSTEIL", std::string("Altstadt")}});
  const TEinsatzErgebnis r = CreateEinsatz(k, liste);
  const std::string& nr = r.Einsatznummer;
  EXPECT_EQ(Wert(nr, "STRASSE"), "Marktplatz");
  EXPECT_EQ(Wert(nr, "ORT"), "Brunnwalde");
  EXPECT_EQ(Wert(nr, "ORTSTEIL"), "Altstadt");
  EXPECT_EQ(Wert(nr, "MELDENDER"), "NULL");
  // The address was written, so the street gives the position.
  EXPECT_EQ(Wert(nr, "KOORD_SOURCE"), "Straßendaten QAN");
  const Strings fehler = Zeilen(3, "Fehler bei UPDATE (");
  ASSERT_EQ(fehler.size(), 3u);
  // The first error names the whole line as ZeilenText renders it.
  EXPECT_EQ(fehler[0].rfind("Fehler bei UPDATE (" + ZeilenText(liste.Zeilen()[0]) + "): ", 0), 0u);
  EXPECT_EQ(fehler[1].rfind("Fehler bei UPDATE (KOORDX='50,1'): ", 0), 0u);
  EXPECT_EQ(fehler[2].rfind("Fehler bei UPDATE (MELDENDER='" + lang + "'): ", 0), 0u);
}

// At level 7 the field list is logged as "Daten:" with CRLF after each line: quotes are doubled,
// NULL is unquoted, and fragments follow " - ". Each line is also logged as "Execute :" when it
// runs. An empty list logs only one level-0 message and writes nothing.
TEST_F(Einsatzuebernahme, LogsTheFieldListAndRefusesAnEmptyOne) {
  const TFeldliste liste = Liste(
      {{"STRASSE", std::string("O'Brien-Weg")}, {"PATIENTENZAHL", nullptr}}, {"STICHWORT='B 1'"});
  CreateEinsatz(k, liste);
  EXPECT_TRUE(
      Geloggt(7, "Daten: STRASSE='O''Brien-Weg'\r\nPATIENTENZAHL=NULL\r\n - STICHWORT='B 1'\r\n"));
  EXPECT_EQ(Zeilen(7, "Execute :"),
            (Strings{"Execute :STRASSE='O''Brien-Weg'", "Execute :PATIENTENZAHL=NULL",
                     "Execute :STICHWORT='B 1'"}));

  k.log.lines.clear();
  k.telegrams.clear();
  const TEinsatzErgebnis leer = CreateEinsatz(k, TFeldliste());
  EXPECT_EQ(leer.Einsatznummer, "");
  EXPECT_EQ(k.log.lines, (std::vector<std::pair<int, std::string>>{
                             {0, "Kein Inhalt gefunden, es wird kein Einsatz erstellt."}}));
  EXPECT_TRUE(k.telegrams.empty());
  // Still the single incident from the first call: the empty list added no row.
  EXPECT_EQ(Anzahl(), 1);
}

// The ini names the number column. A name that is not a column of EINSAETZE, including one whose
// backticks would change a statement, turns off the duplicate search. Each call then opens a new
// incident and logs this once per call, with the name in lower case.
TEST_F(Einsatzuebernahme, AnUnknownNumberColumnFromTheIniFileBuildsNoStatement) {
  for (const char* spalte : {"interne_nr", "interne_nummer` = '' OR `STATUS"}) {
    SCOPED_TRACE(spalte);
    // Each name starts on an empty table so that the two calls are the only ones counted.
    ExecStatement(k.database, "DELETE FROM EINSAETZE");
    k.ini.WriteString("ENR_Leitstelle", "DB-Field", spalte);
    const TFeldliste liste =
        Liste({{spalte, std::string("4711")}, {"STRASSE", std::string("Marktplatz")}});
    const TEinsatzErgebnis erstes = CreateEinsatz(k, liste);
    const TEinsatzErgebnis zweites = CreateEinsatz(k, liste);
    EXPECT_TRUE(erstes.Neu && zweites.Neu);
    EXPECT_NE(erstes.Einsatznummer, zweites.Einsatznummer);
    EXPECT_EQ(Zeilen(0, "Die Spalte '" + LowerCase(spalte) +
                            "' existiert nicht in EINSAETZE (ENR_Leitstelle, DB-Field): keine "
                            "Suche nach einem vorhandenen Einsatz, es wird ein neuer erstellt.")
                  .size(),
              2u);
    k.log.lines.clear();
  }
  // The name is used in lower case and found without regard to case.
  k.ini.WriteString("ENR_Leitstelle", "DB-Field", "INTERNE_NUMMER");
  // EnrFieldName lowercases the configured name, and the column is then found, so the second call
  // below updates the first incident.
  EXPECT_EQ(EnrFieldName(k.ini), "interne_nummer");
  const TFeldliste liste = Liste({{"interne_nummer", std::string("12")}});
  const std::string nr = CreateEinsatz(k, liste).Einsatznummer;
  EXPECT_EQ(CreateEinsatz(k, liste).Einsatznummer, nr);
}

// With BMA active, the alarm is stored as a row of BMA_ALARME and no incident is made:
// STICHWORT_KLARTEXT goes to MELDUNGSTEXT and OBJEKTNAME to ANZEIGENAME. The only telegram is
// UPDATE|BMA, and the number stays empty. The three errors are the KOORDX line, the
// three-assignment line as a whole, then its HAUSNUMMER alone; STRASSE and ORT still land.
TEST_F(Einsatzuebernahme, FireAlarmModeStoresARecordInsteadOfAnIncident) {
  k.ini.WriteBool("BMA", "Aktiv", true);
  TFeldliste liste = Liste({{"STICHWORT_KLARTEXT", std::string("Brandmeldeanlage ausgelöst")},
                            {"OBJEKTNAME", std::string("Papierfabrik Brunnwalde")},
                            {"KOORDX", std::string("10,1")}},  // BMA_ALARME has no such column
                           {"MELDER='12/3'"});
  liste.AddZeile({{"STRASSE", std::string("Kalkwerkstraße")},
                  {"HAUSNUMMER", std::string(21, '9')},  // too long: only this one is lost
                  {"ORT", std::string("Brunnwalde")}});
  const TEinsatzErgebnis r = CreateEinsatz(k, liste);
  EXPECT_EQ(r.Einsatznummer, "");
  EXPECT_EQ(Anzahl(), 0);
  EXPECT_EQ(k.telegrams, Strings{"UPDATE|BMA"});
  const auto bma = OpenQuery(k.database, "SELECT * FROM BMA_ALARME");
  // Exactly one record, so the lines of the list were written into the same row.
  ASSERT_EQ(bma->RecordCount(), 1u);
  const std::string id = FieldAsStringDef(*bma, "ID", "");
  EXPECT_EQ(FieldAsStringDef(*bma, "MELDUNGSTYP", ""), "Halvoranwache");
  EXPECT_EQ(FieldAsStringDef(*bma, "MELDUNGSTEXT", ""), "Brandmeldeanlage ausgelöst");
  EXPECT_EQ(FieldAsStringDef(*bma, "ANZEIGENAME", ""), "Papierfabrik Brunnwalde");
  EXPECT_EQ(FieldAsStringDef(*bma, "MELDER", ""), "12/3");
  EXPECT_EQ(FieldAsStringDef(*bma, "STRASSE", ""), "Kalkwerkstraße");
  EXPECT_EQ(FieldAsStringDef(*bma, "ORT", ""), "Brunnwalde");
  EXPECT_TRUE(Geloggt(7, "Verarbeite Daten als BMA-Alarm..."));
  EXPECT_TRUE(Geloggt(7, "Datensatz angelegt, ID: " + id));
  EXPECT_EQ(Zeilen(3, "Fehler bei ExecuteSQL: ").size(), 3u);  // KOORDX, the line, HAUSNUMMER

  // Even an empty field list makes a record.
  k.telegrams.clear();
  EXPECT_EQ(CreateEinsatz(k, TFeldliste()).Einsatznummer, "");
  EXPECT_EQ(Anzahl("BMA_ALARME"), 2);
  EXPECT_EQ(k.telegrams, Strings{"UPDATE|BMA"});
  EXPECT_EQ(Anzahl(), 0);
}

// The intake that keeps a record of the alarm is told once, before anything is written, by every
// alarm that writes, and by no other.
TEST_F(Einsatzuebernahme, TellsTheIntakeOnceJustBeforeItsFirstWrite) {
  // COALESCE yields '' while no incident exists, so the first entry ends in an empty keyword.
  const auto stichwort = [&] {
    return OpenQuery(k.database, "SELECT COALESCE(MAX(STICHWORT), '') FROM EINSAETZE")
        ->Field(0)
        .AsString();
  };
  // Per call: incidents, fire-alarm records, the keyword stored.
  std::vector<std::string> gemeldet;
  // Records the number of incidents, the number of fire-alarm records and the keyword at the
  // moment the hook is called. This shows whether anything had been written before the call.
  k.kontext.VorDemSchreiben = [&] {
    gemeldet.push_back(std::to_string(Anzahl()) + " " + std::to_string(Anzahl("BMA_ALARME")) + " " +
                       stichwort());
  };
  const auto alarm = [&](const char* text) {
    return CreateEinsatz(
        k, Liste({{"interne_nummer", std::string("5")}, {"STICHWORT", std::string(text)}}));
  };
  ASSERT_TRUE(alarm("B 1").Neu);
  const std::string erstes = stichwort();
  alarm("B 2");  // an update: told before the keyword changes
  const std::string zweites = stichwort();
  ASSERT_NE(erstes, zweites);
  CreateEinsatz(k, TFeldliste());  // nothing to write
  ExecStatement(k.database, "UPDATE EINSAETZE SET STATUS = 'Geschlossen'");
  alarm("B 3");  // a closed incident stays as it is
  k.ini.WriteBool("BMA", "Aktiv", true);
  CreateEinsatz(k, TFeldliste());
  // The new alarm reports "0 0 ", since nothing had been written yet, and the update reports the
  // old keyword. The empty list and the closed incident add no entry. The fire-alarm call reports
  // one incident, no records yet and the second keyword.
  EXPECT_EQ(gemeldet, (Strings{"0 0 ", "1 0 " + erstes, "1 0 " + zweites}));
}

}  // namespace
}  // namespace hw
