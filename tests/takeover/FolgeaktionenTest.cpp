// The follow-up actions of an alarm against the demo data: the rule files' units and tasks, the
// proposal and its announcement, the monitor, the opening tasks and the load request, each gate
// (storm mode, AAO inactive, the ini switches) and the alarm trigger of released tasks when no
// proposal sends one.
#include "takeover/Folgeaktionen.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "takeover/QANDatenbank.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestKontext.h"

namespace hw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const TConnectionParams& Arbeitsdb() {
  static const TConnectionParams params = CreateTestDatabase("folgeaktionen", true);
  return params;
}

const std::string& Vorlage() {
  static const std::string name = CreateTestDatabase("folgeaktionen_vorlage", true).Database;
  return name;
}

// The alarm text of the tests: a fire in the old town, reported from hall 3 ("Halle" twice).
constexpr const char* kText =
    "Einsatz 2024-4711\r\nStichwort: B 2\r\nOrt: Brunnwalde, Marktplatz 5\r\nHalle 3 neben "
    "Halle 4\r\n";

class Folgeaktionen : public ::testing::Test {
 protected:
  // A Tuesday, 22:00: normally staffed, AAO time "Nacht".
  Folgeaktionen() : k(Arbeitsdb(), MakeLocalDateTime(2024, 12, 17, 22, 0)) { Neu(); }

  // The demo data as they were, and a new incident in them: "B 2" at Marktplatz 5, old town.
  void Neu() {
    RestoreAllTables(k.database, Vorlage());
    nr = std::to_string(
        k.database
            .Execute("INSERT INTO EINSAETZE (ORT, ORTSTEIL, STRASSE, HAUSNUMMER, EINSATZART, "
                     "STICHWORT, STATUS) VALUES ('Brunnwalde', 'Altstadt', 'Marktplatz', '5', "
                     "'B', 'B 2', 'Erfasst')")
            .InsertId);
    k.telegrams.clear();
    k.log.lines.clear();
  }

  void Regeln(const char* datei, const std::string& zeilen) {
    PutFileBytes(k.folder / datei, zeilen);
  }
  void Option(const std::string& name, const std::string& wert) {
    ExecStatement(k.database, "UPDATE OPTIONEN SET WERT = :w WHERE NAME = :n",
                  {{"w", wert}, {"n", name}});
  }
  // The first column of `sql`'s rows; the incident number bound as ":nr" when the text has it.
  std::vector<std::string> Spalte(const std::string& sql) {
    std::vector<std::string> werte;
    const TParams params = sql.find(":nr") == std::string::npos ? TParams{} : TParams{{"nr", nr}};
    for (const auto& zeile : Zeilen(k.database, sql, params)) werte.push_back(zeile.at(0));
    return werte;
  }
  // The incident's tasks of no unit: catalogue id, text, alarm, released, closed by.
  TZeilen Aufgaben() {
    return Zeilen(k.database,
                  "SELECT AUFGABEN_ID, TEXT, ALARM, FREE, CLOSE_USER FROM AUFGABEN WHERE "
                  "EINSATZNUMMER = :nr AND (RUFNAME IS NULL OR RUFNAME = '') ORDER BY ID",
                  {{"nr", nr}});
  }
  std::vector<std::string> Log(int level) {
    std::vector<std::string> texte;
    for (const auto& [l, text] : k.log.lines) {
      if (l == level) texte.push_back(text);
    }
    return texte;
  }
  // The texts with "<nr>" standing for the incident number and "<frei>" for the ID of its
  // release to a user role.
  std::vector<std::string> MitNummer(std::vector<std::string> texte) {
    const std::vector<std::string> frei =
        Spalte("SELECT ID FROM einsatz_freigabe WHERE EINSATZNUMMER = :nr");
    for (std::string& t : texte) {
      t = ReplaceAll(ReplaceAll(t, "<nr>", nr), "<frei>", frei.empty() ? "" : frei[0]);
    }
    return texte;
  }

  TestKontext k;
  std::string nr;
};

TEST_F(Folgeaktionen, TheRuleFilesAssignUnitsAndAddTasksWhoseKeysOccurInTheText) {
  Regeln("emdispo.txt",
         "B 2:=Florian Kalkwerk 52-1\r\n"              // applies
         "Halle:=Florian Kalkwerk 56-1\r\n"            // twice in the text, assigned once
         "b 2:=Rotkreuz Brunnwalde 1/83-2\r\n"         // letter case counts
         "B 2 :=Rotkreuz Brunnwalde 1/85-1\r\n"        // the key is not trimmed
         ":=Rotkreuz Brunnwalde 1/82-1\r\n"            // an empty key never applies
         "Marktplatz Rotkreuz Brunnwalde 1/83-1\r\n"   // neither does a line without ":="
         "Brunnwalde, Markt:=Florian Nirgendwo\r\n");  // unknown unit
  Regeln("aufgaben.txt",
         "Stichwort: B 2:=111\r\n"  // alarm task, started: released
         "Halle 4:=110\r\n"         // alarm task, only added (start mode 3)
         "Halle 3:=999\r\n"         // no such standard task
         "Einsatz 2024:=7\r\n");    // internal task, started: done
  EXPECT_TRUE(DispoandAufgaben(k, nr, kText));

  EXPECT_THAT(Spalte("SELECT RUFNAME FROM EINSATZMITTEL WHERE EINSATZ = :nr ORDER BY RUFNAME"),
              ElementsAre("Florian Kalkwerk 52-1", "Florian Kalkwerk 56-1"));
  // The assignments' telegrams at once, the unit's alarm task with them; the tasks send nothing.
  EXPECT_EQ(k.telegrams,
            MitNummer({"EINSATZ|AUFGABEN|<nr>", "ALARM|AUSLOESEN",
                       "UPDATE|EMITTEL|Florian Kalkwerk 52-1|DISPO", "EINSATZ|UPDATE|<nr>",
                       "UPDATE|EMITTEL|Florian Kalkwerk 56-1|DISPO", "EINSATZ|UPDATE|<nr>"}));
  EXPECT_EQ(Aufgaben(), (TZeilen{{"111", "Sammelruf Werkfeuerwehr", "1", "1", "NULL"},
                                 {"110", "Werksirene Kalkwerk", "1", "NULL", "NULL"},
                                 {"7", "Rückmeldung prüfen", "1", "1", "Dispo"}}));
  EXPECT_EQ(Log(6), (std::vector<std::string>{"EM Florian Kalkwerk 52-1 zuteilen.",
                                              "EM Florian Kalkwerk 56-1 zuteilen.",
                                              "EM Florian Nirgendwo zuteilen."}));
  EXPECT_EQ(Log(5), MitNummer({"Einsatzmittel <Florian Nirgendwo> nicht im System gefunden!",
                               "Aufgabe hinzufügen: 111|<nr>", "Aufgabe hinzufügen: 110|<nr>",
                               "Aufgabe hinzufügen: 7|<nr>"}));
  EXPECT_EQ(Log(3), MitNummer({"Aufgabe 999|<nr> nicht hinzugefügt: keine Standardaufgabe mit "
                               "dieser ID."}));

  // The same alarm again: no unit assigned twice, no task added twice, nothing released.
  k.telegrams.clear();
  k.log.lines.clear();
  EXPECT_FALSE(DispoandAufgaben(k, nr, kText));
  EXPECT_THAT(k.telegrams, IsEmpty());
  EXPECT_EQ(Aufgaben().size(), 3u);
  EXPECT_EQ(Spalte("SELECT COUNT(*) FROM EM_EINSAETZE WHERE EINSATZNUMMER = :nr"),
            std::vector<std::string>{"2"});
  EXPECT_EQ(Log(5), MitNummer({"Das Einsatzmittel <Florian Kalkwerk 52-1> ist bereits im Einsatz "
                               "vorhanden, eine eventuelle Mehrfachzuteilung erfolgt nicht!",
                               "Das Einsatzmittel <Florian Kalkwerk 56-1> ist bereits im Einsatz "
                               "vorhanden, eine eventuelle Mehrfachzuteilung erfolgt nicht!",
                               "Einsatzmittel <Florian Nirgendwo> nicht im System gefunden!",
                               "Aufgabe 111|<nr> nicht hinzugefügt: im Einsatz bereits vorhanden.",
                               "Aufgabe 110|<nr> nicht hinzugefügt: im Einsatz bereits vorhanden.",
                               "Aufgabe 7|<nr> nicht hinzugefügt: im Einsatz bereits vorhanden."}));
}

TEST_F(Folgeaktionen, MissingRuleFilesAreNoErrorAndAnUnreadableOneEndsBoth) {
  EXPECT_FALSE(DispoandAufgaben(k, nr, kText));
  EXPECT_THAT(k.telegrams, IsEmpty());
  EXPECT_THAT(k.log.lines, IsEmpty());

  // emdispo.txt cannot be read: no unit, and aufgaben.txt is not read either.
  std::filesystem::create_directory(k.folder / "emdispo.txt");
  Regeln("aufgaben.txt", "B 2:=7\r\n");
  EXPECT_FALSE(DispoandAufgaben(k, nr, kText));
  ASSERT_EQ(Log(3).size(), 1u);
  EXPECT_TRUE(Log(3)[0].starts_with("Fehler bei DispoandAufgaben: ")) << Log(3)[0];
  EXPECT_THAT(Aufgaben(), IsEmpty());
}

// The whole announcement of a proposal for a new incident, then the monitor, the opening tasks and
// the load request: the old town's AAO for "B 2" at night (see the proposal's tests).
TEST_F(Folgeaktionen, AProposalIsAnnouncedAndEachProposedUnitGetsAHistoryRow) {
  k.ini.WriteString("Vorschlag", "Platz", "Platz 3");
  VorschlagAndStartAufgaben(k, nr, true, false);

  const std::vector<std::string> einheiten{"Florian Brunnwalde 1/33-1", "Florian Brunnwalde 1/46-1",
                                           "Florian Brunnwalde 1/46-2", "Florian Brunnwalde 2/19-1",
                                           "Florian Brunnwalde 2/46-1"};
  EXPECT_EQ(Spalte("SELECT RUFNAME FROM EINSATZMITTEL WHERE EINSATZ = :nr ORDER BY RUFNAME"),
            einheiten);
  std::vector<std::string> log5 = Log(5);
  std::vector<std::string> erwartet{"Vorschlag ausgeführt. ID: 2",
                                    "Meldung: EM Florian Brunnwalde 1/24-1 nicht verfügbar"};
  for (const std::string& em : einheiten) erwartet.push_back("EM: " + em);
  log5.resize(std::min(log5.size(), erwartet.size()));
  EXPECT_EQ(log5, erwartet);

  TZeilen history;
  for (const std::string& em : einheiten) history.push_back({em, nr + " +", nr, "#"});
  EXPECT_EQ(Zeilen(k.database,
                   "SELECT RUFNAME, MELDUNG, MELDUNG_KURZ, KANAL FROM HISTORY WHERE "
                   "MELDUNG_KURZ = :nr ORDER BY ID",
                   {{"nr", nr}}),
            history);
  EXPECT_EQ(Spalte("SELECT WERT FROM OPTIONEN WHERE NAME = 'EINSATZANZEIGE' AND VISIBLE = 0"),
            std::vector<std::string>{nr});

  // The proposal's own, its units', those its tasks collected (the station monitor, the hand-over
  // to the watch leader with its journal entry), the monitor's, the opening tasks', the load
  // request.
  std::vector<std::string> telegramme{"EINSATZ|AUFGABEN|<nr>", "ALARM|AUSLOESEN", "UPDATE|ANZEIGE"};
  for (const std::string& em : einheiten) telegramme.push_back("UPDATE|EMITTEL|" + em + "|DISPO");
  for (const char* t : {"UPDATE|ANZEIGE", "EINSATZ|MASSN|<nr>", "EINSATZ|ROVI|<nr>",
                        "EINSATZ|QANCNEW|<nr>", "UPDATE|ANZEIGE", "UPDATE|ANZEIGE",
                        "UPDATE|LF|NEWMSG|1", "UPDATE|LF|NEWMSG|3", "EINSATZ|FREIGABE|<nr>|<frei>",
                        "EINSATZ|AUFGABEN|<nr>", "ALARM|AUSLOESEN", "EINSATZ|LOAD|<nr>|Platz 3"}) {
    telegramme.push_back(t);
  }
  EXPECT_EQ(k.telegrams, MitNummer(telegramme));
}

// Released tasks of the rule file wait for the alarm component's trigger. When no proposal sends
// it, the follow-up actions do, where the proposal's would have gone; and what follows the
// proposal follows, unless storm mode stops it all.
TEST_F(Folgeaktionen, WithoutAProposalTheTriggerStillFollowsTheReleasedTasks) {
  struct Fall {
    const char* was;
    const char* option;
    const char* wert;
    bool aktiv;
    std::vector<std::string> telegramme;
    ::testing::Matcher<const std::vector<std::string>&> zeilen;  // of levels 3 and 5
  };
  using ::testing::Contains;
  using ::testing::StartsWith;
  const std::vector<std::string> ohneVorschlag{"ALARM|AUSLOESEN", "UPDATE|ANZEIGE",
                                               "EINSATZ|LOAD|<nr>|"};
  const Fall faelle[] = {
      {"storm mode",
       "UNWETTERMODUS",
       "1",
       true,
       {"ALARM|AUSLOESEN"},
       Contains("Unwettermodus aktiv, zu diesem Einsatz wird kein Vorschlag ausgeführt.")},
      {"AAO inactive", "AAOTIME", "AAO inaktiv", true, ohneVorschlag,
       Contains("Die AAO ist derzeit inaktiv.")},
      // The night's AAO would propose units: switched off, the proposal does not run at all.
      {"proposal off", "AAOTIME", "Nacht", false, ohneVorschlag,
       ::testing::Not(Contains(StartsWith("Vorschlag ausgeführt")))},
      {"unreadable time", "BEGINN_UNTERBESETZT", "7 Uhr", true, ohneVorschlag,
       Contains("Fehler bei Vorschlag: '7 Uhr' ist keine gültige Zeit")},
  };
  Regeln("aufgaben.txt", "B 2:=111\r\n");
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    Neu();
    Option(f.option, f.wert);
    k.ini.WriteString("Vorschlag", "Aktiv", f.aktiv ? "1" : "0");
    // An updated incident, whose opening tasks (which trigger on their own) are not added.
    hw::Folgeaktionen(k, nr, kText, false);
    EXPECT_EQ(k.telegrams, MitNummer(f.telegramme));
    std::vector<std::string> zeilen = Log(5);
    for (const std::string& z : Log(3)) zeilen.push_back(z);
    EXPECT_THAT(zeilen, f.zeilen);
    EXPECT_THAT(Spalte("SELECT RUFNAME FROM EINSATZMITTEL WHERE EINSATZ = :nr"), IsEmpty());
    EXPECT_EQ(Spalte("SELECT FREE FROM AUFGABEN WHERE EINSATZNUMMER = :nr AND AUFGABEN_ID = 111"),
              std::vector<std::string>{"1"});
  }
}

// The steps after the proposal, each switched by its setting; storm mode stops them all, and the
// opening tasks come only for a new incident.
TEST_F(Folgeaktionen, MonitorOpeningTasksAndLoadRequestFollowTheirSettings) {
  struct Fall {
    const char* was;
    const char* monitor;
    const char* load;
    bool sturm;
    bool neu;
    std::vector<std::string> telegramme;
    std::vector<std::string> anzeige;
  };
  // The demo's opening tasks: the control room's monitor, a message to both permanent
  // situations, the release to the ambulance service, a reminder (no telegram), the siren.
  const std::vector<std::string> eroeffnung{"UPDATE|ANZEIGE",        "UPDATE|LF|NEWMSG|1",
                                            "UPDATE|LF|NEWMSG|3",    "EINSATZ|FREIGABE|<nr>|<frei>",
                                            "EINSATZ|AUFGABEN|<nr>", "ALARM|AUSLOESEN"};
  std::vector<std::string> alles{"UPDATE|ANZEIGE"};
  alles.insert(alles.end(), eroeffnung.begin(), eroeffnung.end());
  alles.push_back("EINSATZ|LOAD|<nr>|");
  const Fall faelle[] = {
      {"all on, new", "1", "1", false, true, alles, {"<nr>"}},
      {"monitor and load off, new", "0", "0", false, true, eroeffnung, {}},
      {"updated", "1", "1", false, false, {"UPDATE|ANZEIGE", "EINSATZ|LOAD|<nr>|"}, {"<nr>"}},
      {"storm mode", "1", "1", true, true, {}, {}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    Neu();
    Option("AAOTIME", "AAO inaktiv");
    Option("UNWETTERMODUS", f.sturm ? "1" : "0");
    k.ini.WriteString("Vorschlag", "Monitor", f.monitor);
    k.ini.WriteString("Vorschlag", "Load", f.load);
    VorschlagAndStartAufgaben(k, nr, f.neu, false);
    EXPECT_EQ(k.telegrams, MitNummer(f.telegramme));
    EXPECT_EQ(Spalte("SELECT WERT FROM OPTIONEN WHERE NAME = 'EINSATZANZEIGE'"),
              MitNummer(f.anzeige));
  }
}

}  // namespace
}  // namespace hw::test
