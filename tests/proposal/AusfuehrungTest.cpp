// Execution of proposals against the demo data: a whole proposal for a fire in the old town checked
// by independent queries, the same alarm a second time, and each block of the execution on its
// own: the units' tasks by status, the radio terminal numbers, the release of alarm tasks, the
// internal tasks, the stored messages, and the errors of every step.
#include <string>
#include <vector>

#include "platform/Text.h"
#include "tests/proposal/VorschlagFixture.h"

namespace hw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class Ausfuehrung : public VorschlagTest {
 protected:
  // A Tuesday, 22:00: normally staffed, AAO time "Nacht".
  Ausfuehrung() : VorschlagTest(MakeLocalDateTime(2024, 12, 17, 22, 0)) {}

  // A record as the base data would leave it for the incident `nr` without AAO.
  static TQANVorschlag Vorschlag(const std::string& nr) {
    TQANVorschlag v;
    v.Init(nr);
    return v;
  }
  // Adds a task row of the incident as the proposal's steps write them; its ID.
  std::string Aufgabe(const std::string& nr, const char* text, int anst, const char* wert,
                      const char* daten, const char* rufname = nullptr) {
    return std::to_string(
        k.database
            .Execute("INSERT INTO AUFGABEN (EINSATZNUMMER, TEXT, ANST_ID, WERT, DATEN, RUFNAME, "
                     "AUFGABEN_ID, ALARM, ADD_TIME, ADD_USER) VALUES (:nr, :text, :anst, :wert, "
                     ":daten, :rufname, -1, 1, CURRENT_TIMESTAMP, 'Vorschlag')",
                     {{"nr", nr},
                      {"text", text},
                      {"anst", anst},
                      {"wert", wert},
                      {"daten", daten},
                      {"rufname", rufname ? TValue(std::string(rufname)) : TValue()}})
            .InsertId);
  }
  // The incident's tasks (without the stored messages): text, control code, unit, value, catalogue
  // id, alarm, released, result, closed by, added by, start mode; in text order.
  TZeilen Aufgaben(const std::string& nr) {
    return Zeilen(
        "SELECT TEXT, ANST_ID, RUFNAME, WERT, AUFGABEN_ID, ALARM, FREE, RESULT, CLOSE_USER, "
        "ADD_USER, DATEN FROM AUFGABEN WHERE EINSATZNUMMER = :nr AND ANST_ID <> -20 ORDER BY TEXT",
        {{"nr", nr}});
  }
  std::vector<std::string> Journal(const std::string& nr) {
    return Spalte("SELECT EINTRAG FROM MASSNAHMEN WHERE EINSATZNUMMER = :nr ORDER BY ID",
                  {{"nr", nr}});
  }
  std::vector<std::string> Meldungsaufgaben(const std::string& nr) {
    return Spalte(
        "SELECT TEXT FROM AUFGABEN WHERE EINSATZNUMMER = :nr AND ANST_ID = -20 AND "
        "ALARM = -1 AND ADD_USER = 'Vorschlag' AND ADD_TIME IS NOT NULL ORDER BY ID",
        {{"nr", nr}});
  }
  // Each unit's unit-incident records of the incident, in the order they were written.
  TZeilen Einsatzeintraege(const std::string& nr) {
    return Zeilen(
        "SELECT RUFNAME, COUNT(*) FROM EM_EINSAETZE WHERE EINSATZNUMMER = :nr GROUP BY "
        "RUFNAME ORDER BY MIN(ID)",
        {{"nr", nr}});
  }
};

// The place's B 2 rules and the old town's AAO (with the demo's tasks for it), at night: two HLF
// and the ladder by type, the ladder again and the tank fire engine (not ready, no substitute) by
// name, the night's special AAOs with the HLF of Nordheide, a crew transporter by type and a manual
// task.
TEST_F(Ausfuehrung, AFireInTheOldTownAndTheSameAlarmAgain) {
  const std::string nr = Einsatz(kMarktplatz);
  const TQANVorschlag v = engine.MakeAndExecVorschlag(nr);

  EXPECT_EQ(v.AAOtime, "Nacht");
  std::vector<std::string> vorgeschlagen;
  for (const TEinsatzmittelVorschlag& em : v.Einsatzmittel) vorgeschlagen.push_back(em.Rufname);
  const std::vector<std::string> einheiten{kDlk, kHlfMitte1, kHlfMitte2, kMtw, kHlfNordheide};
  EXPECT_THAT(vorgeschlagen, ::testing::UnorderedElementsAreArray(einheiten));
  EXPECT_THAT(v.Meldungen, ElementsAre(Meldung(0, "EM Florian Brunnwalde 1/24-1 nicht verfügbar")));

  // The units are in the incident, pre-assigned no longer, each with one record that carries its
  // crew: first those the AAO does not name, by call sign, then the AAO's in its order.
  EXPECT_EQ(ImEinsatz(nr), einheiten);
  EXPECT_EQ(Spalte("SELECT COUNT(*) FROM EINSATZMITTEL WHERE VORDISPONIERT = :nr OR (EINSATZ = "
                   ":nr AND NOT EINSATZNUMMER <=> :nr)",
                   {{"nr", nr}}),
            std::vector<std::string>{"0"});
  const TZeilen eintraege{
      {kHlfMitte1, "1"}, {kHlfMitte2, "1"}, {kMtw, "1"}, {kHlfNordheide, "1"}, {kDlk, "1"}};
  EXPECT_EQ(Einsatzeintraege(nr), eintraege);
  EXPECT_EQ(Spalte("SELECT COUNT(*) FROM EM_EINSAETZE e JOIN EINSATZMITTEL m USING (RUFNAME) "
                   "WHERE e.EINSATZNUMMER = :nr AND e.BESATZUNG_1 <=> m.BESATZUNG_1 AND "
                   "e.BESATZUNG_2 <=> m.BESATZUNG_2 AND e.BESATZUNG_3 <=> m.BESATZUNG_3 AND "
                   "e.BESATZUNG_GES <=> m.BESATZUNG_GES AND e.PERSONAL <=> m.PERSONAL AND "
                   "e.BESATZUNG_PA <=> m.BESATZUNG_PA",
                   {{"nr", nr}}),
            std::vector<std::string>{"5"});

  // Alarm tasks released, internal ones done, the HLF's alarm with its terminal number, the
  // status query of the Nordheide HLF (only added) with its number too, manual tasks left open.
  const TZeilen aufgaben{
      {"An Wachleitung übergeben", "-7", "NULL", "wachleitung", "-1", "1", "1", "1", "Vorschlag",
       "Vorschlag", "4"},
      {"Bereitschaft Nordheide besetzen", "-10", "NULL", "NULL", "NULL", "0", "NULL", "NULL",
       "NULL", "Vorschlag", "NULL"},
      {"Digitaler Alarm HLF", "0", kHlfMitte1, "7311461", "10", "1", "1", "NULL", "NULL",
       "Vorschlag", "1"},
      {"Einsatz auf Monitor Wache Mitte zeigen", "-2", "NULL", "Mitte", "-1", "1", "1", "1",
       "Vorschlag", "Vorschlag", "4"},
      {"Engstelle Kirchgasse beachten", "-1", "NULL", "NULL", "-1", "0", "NULL", "NULL", "NULL",
       "NULL", "NULL"},
      {"Sammelruf Feuerwehr Brunnwalde", "0", "NULL", "05|SR-BRW", "-1", "1", "1", "NULL", "NULL",
       "Vorschlag", "4"},
      {"Sirenenalarm Altstadt", "1", "NULL", "07|SIR-BRW-02", "-1", "1", "1", "NULL", "NULL",
       "Vorschlag", "4"},
      {"Statusabfrage", "-1", kHlfNordheide, "7312461", "12", "1", "NULL", "NULL", "NULL",
       "Vorschlag", "0"},
  };
  EXPECT_EQ(Aufgaben(nr), aufgaben);
  const std::vector<std::string> journal{"Ausgeführt: Einsatz auf Monitor Wache Mitte zeigen",
                                         "Ausgeführt: An Wachleitung übergeben",
                                         "Einsatz per DAZaruvidu an wachleitung gesendet."};
  EXPECT_EQ(Journal(nr), journal);
  EXPECT_EQ(Spalte("SELECT WERT FROM OPTIONEN WHERE NAME = 'EINSATZANZEIGEMitte'"),
            std::vector<std::string>{nr});
  EXPECT_EQ(v.Telegramme,
            (std::vector<std::string>{"UPDATE|ANZEIGE", "EINSATZ|MASSN|" + nr, "EINSATZ|ROVI|" + nr,
                                      "EINSATZ|QANCNEW|" + nr}));
  EXPECT_THAT(k.telegrams, IsEmpty());  // the caller sends them
  EXPECT_EQ(Meldungsaufgaben(nr),
            std::vector<std::string>{"EM Florian Brunnwalde 1/24-1 nicht verfügbar"});

  // The same alarm again: the units are counted as there, no task is added, released or run
  // again; only the new messages are stored.
  const TQANVorschlag w = engine.MakeAndExecVorschlag(nr);
  EXPECT_THAT(w.Einsatzmittel, IsEmpty());
  EXPECT_THAT(w.Telegramme, IsEmpty());
  EXPECT_EQ(Aufgaben(nr), aufgaben);
  EXPECT_EQ(Journal(nr), journal);
  EXPECT_EQ(Einsatzeintraege(nr), eintraege);
  EXPECT_EQ(Meldungsaufgaben(nr),
            (std::vector<std::string>{"EM Florian Brunnwalde 1/24-1 nicht verfügbar",
                                      "EM-Typ \"HLF%\" bereits 3 im Einsatz aktiv, SOLL: 2",
                                      "EM-Typ \"DLK%\" bereits 1 im Einsatz aktiv, SOLL: 1",
                                      "EM Florian Brunnwalde 1/24-1 nicht verfügbar",
                                      "EM-Typ \"MTW\" bereits 1 im Einsatz aktiv, SOLL: 1"}));
}

// A unit that the AAO lists twice is committed once, at its first element.
TEST_F(Ausfuehrung, AUnitListedTwiceIsCommittedOnce) {
  Exec(
      "INSERT INTO em_vorschlag (vorschlagid, typ, rufname, nur_unterbesetzt) VALUES (2, 'EM', "
      ":elw, 0), (2, 'EM', :dlk, 0)",
      {{"elw", kElw}, {"dlk", kDlk}});
  k.clock.Set(MakeLocalDateTime(2024, 12, 18, 8, 0));  // no special AAO
  const std::string nr = Einsatz(kMarktplatz);
  engine.MakeAndExecVorschlag(nr);
  EXPECT_EQ(Einsatzeintraege(nr),
            (TZeilen{{kHlfMitte1, "1"}, {kHlfMitte2, "1"}, {kDlk, "1"}, {kElw, "1"}}));
}

// The unit tasks of the plant's command car (tasks for statuses 3, 34, 2 and any status) and of
// its measuring vehicle (one task for every status, no primary radio terminal), pre-assigned by
// hand in different statuses.
TEST_F(Ausfuehrung, UnitTasksByStatusWithTheirTerminalNumbers) {
  const struct {
    const char* kdowStatus;
    const char* messStatus;
    TZeilen aufgaben;  // text, unit, value, released, done
    const char* erinnerungen;
  } faelle[] = {
      {"3",
       "2",
       {{"Alarmierung Kommandowagen Kalkwerk", kKdoW, "7319101;7319101", "1", "NULL"},
        {"Alarmierung Messfahrzeug Kalkwerk", kMess, "SDS ", "1", "NULL"},
        {"Lage Kalkwerk nachfragen", kKdoW, "30", "1", "1"},
        {"Werkleitung informieren", kKdoW, "Werkleitung 0 55 99/77 10", "NULL", "NULL"}},
       "1"},
      {"4",
       "7",
       {{"Alarmierung Messfahrzeug Kalkwerk", kMess, "SDS ", "1", "NULL"},
        {"Lage Kalkwerk nachfragen", kKdoW, "30", "1", "1"},
        {"Werkleitung informieren", kKdoW, "Werkleitung 0 55 99/77 10", "NULL", "NULL"}},
       "1"},
      {"2",
       "1",
       {{"Alarmierung Messfahrzeug Kalkwerk", kMess, "SDS ", "1", "NULL"},
        {"Statusabfrage Kommandowagen", kKdoW, "SDS 7319101", "1", "NULL"},
        {"Werkleitung informieren", kKdoW, "Werkleitung 0 55 99/77 10", "NULL", "NULL"}},
       "0"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::string("status ") + f.kdowStatus);
    Demozustand();
    Exec("UPDATE STANDARD_AUFGABEN SET DATEN = 'SDS ISSI' WHERE ID = 105");
    const std::string nr = Einsatz(kKreisstrasse);
    Exec(
        "UPDATE EINSATZMITTEL SET VORDISPONIERT = :nr, STATUS = IF(RUFNAME = :kdow, :s1, :s2) "
        "WHERE RUFNAME IN (:kdow, :mess)",
        {{"nr", nr}, {"kdow", kKdoW}, {"mess", kMess}, {"s1", f.kdowStatus}, {"s2", f.messStatus}});
    TQANVorschlag v = Vorschlag(nr);
    engine.ExcuteVorschlag(v);
    EXPECT_EQ(Zeilen("SELECT TEXT, RUFNAME, WERT, FREE, RESULT FROM AUFGABEN WHERE EINSATZNUMMER "
                     "= :nr ORDER BY TEXT",
                     {{"nr", nr}}),
              f.aufgaben);
    EXPECT_EQ(Spalte("SELECT COUNT(*) FROM ERINNERUNGEN WHERE EINSATZNUMMER = :nr", {{"nr", nr}}),
              std::vector<std::string>{f.erinnerungen});
    EXPECT_EQ(ImEinsatz(nr), (std::vector<std::string>{kKdoW, kMess}));
    EXPECT_THAT(v.Meldungen, IsEmpty());
  }
}

// Which tasks of the incident are released for the alarm component, with and without the alarm
// codes 07, 53 and 02.
TEST_F(Ausfuehrung, AlarmTasksReleasedWithAndWithoutAlarm) {
  const struct {
    const char* text;
    int anst;
    const char* wert;
    const char* daten;
    const char* rufname;
    const char* mitAlarm;
    const char* ohneAlarm;
  } faelle[] = {
      {"start mode 4", 0, "05|SR-BRW", "4", nullptr, "1", "1"},
      {"code -1", -1, "Leitstelle", "4", nullptr, "1", "1"},
      {"siren 07", 1, "07|SIR", "4", nullptr, "1", "NULL"},
      {"group call 53", 0, "53|GR", "4", nullptr, "1", "NULL"},
      {"unit alarm 02", 0, "02|7311461", "1", kHlfMitte1, "1", "NULL"},
      {"unit, start mode 1", 0, "05|7311461", "1", kHlfMitte1, "1", "1"},
      {"start mode 1 without unit", 0, "05|X", "1", nullptr, "NULL", "NULL"},
      {"start mode 2", 0, "05|Y", "2", nullptr, "NULL", "NULL"},
      {"07 not at the start", 0, "05|07|Z", "4", nullptr, "1", "1"},
  };
  for (const bool keinAlarm : {false, true}) {
    SCOPED_TRACE(keinAlarm ? "without alarm" : "with alarm");
    const std::string nr = Einsatz(kKreisstrasse);
    const std::string andere = Einsatz(kKreisstrasse);
    for (const auto& f : faelle) Aufgabe(nr, f.text, f.anst, f.wert, f.daten, f.rufname);
    Aufgabe(andere, "another incident", 0, "05|A", "4");
    TQANVorschlag v = Vorschlag(nr);
    v.bkeinAlarm = keinAlarm;
    engine.ExcuteVorschlag(v);
    for (const auto& f : faelle) {
      EXPECT_EQ(Spalte("SELECT FREE FROM AUFGABEN WHERE EINSATZNUMMER = :nr AND TEXT = :t",
                       {{"nr", nr}, {"t", f.text}}),
                std::vector<std::string>{keinAlarm ? f.ohneAlarm : f.mitAlarm})
          << f.text;
    }
    EXPECT_EQ(Spalte("SELECT FREE FROM AUFGABEN WHERE EINSATZNUMMER = :nr", {{"nr", andere}}),
              std::vector<std::string>{"NULL"});
    EXPECT_THAT(v.Meldungen, IsEmpty());
  }
}

// Three internal tasks, the second of which fails: the first is done and its telegram kept, the
// others stay open. Once the second is mended, the next execution runs the open ones only.
TEST_F(Ausfuehrung, AnInternalTaskThatRanIsNotRunAgain) {
  const std::string nr = Einsatz(kKreisstrasse);
  Aufgabe(nr, "Monitor", -2, "Mitte", "4");
  const std::string erinnerung = Aufgabe(nr, "Erinnerung", -14, "bald", "4");
  Aufgabe(nr, "Patient", -9, "", "4");
  Aufgabe(nr, "nicht gestartet", -9, "", "2");
  const auto zustand = [&] {
    return Zeilen(
        "SELECT TEXT, FREE, RESULT, CLOSE_USER, CLOSE_TIME IS NOT NULL FROM AUFGABEN "
        "WHERE EINSATZNUMMER = :nr AND ANST_ID <> -20 ORDER BY ID",
        {{"nr", nr}});
  };

  TQANVorschlag v = Vorschlag(nr);
  engine.ExcuteVorschlag(v);
  const std::string fehler =
      "Fehler beim Starten der systeminternen Aufgaben: 'bald' ist kein gültiger Integerwert";
  EXPECT_THAT(v.Meldungen, ElementsAre(Meldung(0, fehler)));
  EXPECT_EQ(v.Telegramme, std::vector<std::string>{"UPDATE|ANZEIGE"});
  EXPECT_EQ(zustand(), (TZeilen{{"Monitor", "1", "1", "Vorschlag", "1"},
                                {"Erinnerung", "NULL", "NULL", "NULL", "0"},
                                {"Patient", "NULL", "NULL", "NULL", "0"},
                                {"nicht gestartet", "NULL", "NULL", "NULL", "0"}}));
  EXPECT_EQ(Meldungsaufgaben(nr), std::vector<std::string>{fehler});

  Exec("UPDATE AUFGABEN SET WERT = '15' WHERE ID = :id", {{"id", erinnerung}});
  TQANVorschlag w = Vorschlag(nr);
  engine.ExcuteVorschlag(w);
  EXPECT_THAT(w.Meldungen, IsEmpty());
  EXPECT_EQ(w.Telegramme, std::vector<std::string>{"EINSATZ|PAT|" + nr});
  EXPECT_EQ(zustand(), (TZeilen{{"Monitor", "1", "1", "Vorschlag", "1"},
                                {"Erinnerung", "1", "1", "Vorschlag", "1"},
                                {"Patient", "1", "1", "Vorschlag", "1"},
                                {"nicht gestartet", "NULL", "NULL", "NULL", "0"}}));
  EXPECT_EQ(Journal(nr),
            (std::vector<std::string>{"Ausgeführt: Monitor", "Ausgeführt: Erinnerung",
                                      "Ausgeführt: Erinnerung", "Ausgeführt: Patient"}));
}

TEST_F(Ausfuehrung, MessagesBelowSeverityNineAreStoredFromTheFirstNotYetAdded) {
  // Messages that fit the task text column cost their inserts and nothing else.
  int breiteGelesen = 0;
  k.database.SetStatementObserver([&](std::string_view sql, const TParams&, TExec) {
    breiteGelesen += sql == "SELECT TEXT FROM AUFGABEN LIMIT 0" ? 1 : 0;
  });
  const struct {
    int ab;
    std::vector<std::string> gespeichert;
  } faelle[] = {
      {0, {"Fehler", "Hinweis"}},
      {1, {"Hinweis"}},
      {3, {}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.ab);
    const std::string nr = Einsatz(kKreisstrasse);
    TQANVorschlag v = Vorschlag(nr);
    AddMeldung(v.Meldungen, 0, "Fehler");
    AddMeldung(v.Meldungen, 4, "Hinweis");
    AddMeldung(v.Meldungen, 9, "Verlauf");
    v.iMeldungenAdded = f.ab;
    engine.ExcuteVorschlag(v);
    EXPECT_EQ(Meldungsaufgaben(nr), f.gespeichert);
    EXPECT_EQ(v.Meldungen.size(), 3u);
  }
  EXPECT_EQ(breiteGelesen, 0);
  k.database.SetStatementObserver({});
}

// A message longer than the task text column (a database error with its statement) is stored cut
// to the column's width in characters, and the messages after it are stored too.
TEST_F(Ausfuehrung, ALongMessageIsStoredCutToTheColumn) {
  std::string lang;
  for (int i = 0; i < 300; ++i) lang += "ü";
  const std::string nr = Einsatz(kKreisstrasse);
  TQANVorschlag v = Vorschlag(nr);
  AddMeldung(v.Meldungen, 0, lang);
  AddMeldung(v.Meldungen, 0, "danach");
  engine.ExcuteVorschlag(v);
  const std::string breite =
      Spalte(
          "SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
          "DATABASE() AND TABLE_NAME = 'AUFGABEN' AND COLUMN_NAME = 'TEXT'")
          .at(0);
  ASSERT_LT(std::stoul(breite), 300u);
  EXPECT_EQ(Meldungsaufgaben(nr),
            (std::vector<std::string>{FirstCharacters(lang, std::stoul(breite)), "danach"}));
  EXPECT_EQ(v.Meldungen.size(), 2u);
  EXPECT_EQ(v.Meldungen[0].Meldung, lang);
}

// Every step records its own error and the steps after it still run; the proposal in the old
// town at night reaches every step.
TEST_F(Ausfuehrung, EachStepRecordsItsErrorAndTheNextRuns) {
  const std::vector<std::string> kFehlertexte{
      "FEHLER beim Hinzufügen der Fahrzeugtypen: ",
      "FEHLER beim Hinzufügen der Fahrzeugvertretung: ",
      "FEHLER Einsatzmittel nach Stichwort: ",
      "FEHLER Einsatzmittel nach Rufname: ",
      "FEHLER Einsatzmittel nach Rufname Prüfung: ",
      "Objektaufgaben konnten nicht hinzugefügt werden: ",
      "Manuelle Aufgaben konnten nicht hinzugefügt werden: ",
      "Automatisierte Aufgaben konnten nicht hinzugefügt werden: ",
      "Fehler beim Ermitteln der Sonder-AAO: ",
      "FEHLER Sonder-AAO Einsatzmittel nach Rufname: ",
      "FEHLER Sonder-AAO Einsatzmittel nach Rufname Prüfung: ",
      "FEHLER Sonder-AAO Einsatzmittel nach Typ: ",
      "Sonder-AAO: Automatisierte Aufgaben konnten nicht hinzugefügt werden: ",
      "Einsatzmittelbezogenen Aufgaben konnten nicht hinzugefügt werden: ",
      "ISSIs konnten Aufgaben nicht zugewiesen werden: ",
      "Aufgaben konnten nicht gestartet werden: ",
      "Fehler beim Starten der systeminternen Aufgaben: ",
      "Fehler beim Hinzufügen der Meldungen: ",
  };
  const TEinsatzort papierfabrik{.ortsteil = "Am Kalkwerk",
                                 .strasse = "Kalkwerkstraße",
                                 .hausnummer = "1",
                                 .stichwort = "B BMA",
                                 .objekt = "Papierfabrik Brunnwalde"};
  const struct {
    const char* tabelle;
    TEinsatzort ort;
    std::vector<std::string> fehler;  // the texts, in order, without the error messages
    bool eingesetzt;                  // whether the units reach the incident
  } faelle[] = {
      {"EM_STICHWORT", kMarktplatz, {"FEHLER Einsatzmittel nach Stichwort: "}, true},
      {"aao_vertretung", kMarktplatz, {"FEHLER beim Hinzufügen der Fahrzeugvertretung: "}, true},
      {"em_vorschlag",
       kMarktplatz,
       {"FEHLER Einsatzmittel nach Rufname: ", "FEHLER Einsatzmittel nach Rufname Prüfung: ",
        "Manuelle Aufgaben konnten nicht hinzugefügt werden: ",
        "Automatisierte Aufgaben konnten nicht hinzugefügt werden: ",
        "Einsatzmittelbezogenen Aufgaben konnten nicht hinzugefügt werden: "},
       false},
      {"OBJEKTAUFGABEN", papierfabrik, {"Objektaufgaben konnten nicht hinzugefügt werden: "}, true},
      {"AAO_ZEITEN", kMarktplatz, {"Fehler beim Ermitteln der Sonder-AAO: "}, true},
      {"AAO_ELEMENTE",
       kMarktplatz,
       {"FEHLER Sonder-AAO Einsatzmittel nach Rufname: ",
        "FEHLER Sonder-AAO Einsatzmittel nach Rufname Prüfung: ",
        "FEHLER Sonder-AAO Einsatzmittel nach Typ: ",
        "Sonder-AAO: Automatisierte Aufgaben konnten nicht hinzugefügt werden: ",
        "FEHLER Sonder-AAO Einsatzmittel nach Rufname: ",
        "FEHLER Sonder-AAO Einsatzmittel nach Rufname Prüfung: ",
        "FEHLER Sonder-AAO Einsatzmittel nach Typ: ",
        "Sonder-AAO: Automatisierte Aufgaben konnten nicht hinzugefügt werden: "},
       true},
      {"TETRA_ENDGERAETE", kMarktplatz, {"ISSIs konnten Aufgaben nicht zugewiesen werden: "}, true},
      {"MASSNAHMEN", kMarktplatz, {"Fehler beim Starten der systeminternen Aufgaben: "}, true},
      {"EM_EINSAETZE",
       kMarktplatz,
       {"Einsatzmittelbezogenen Aufgaben konnten nicht hinzugefügt werden: "},
       false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.tabelle);
    Demozustand();
    const std::string nr = Einsatz(f.ort);
    TQANVorschlag v;
    {
      const Verborgen verborgen(k.database, f.tabelle);
      v = engine.MakeAndExecVorschlag(nr);
    }
    std::vector<std::string> fehler;
    for (const TMeldung& m : v.Meldungen) {
      for (const std::string& text : kFehlertexte) {
        if (m.Meldung.starts_with(text)) {
          EXPECT_EQ(m.Severity, 0) << m.Meldung;
          EXPECT_GT(m.Meldung.size(), text.size()) << "the error message follows";
          fehler.push_back(text);
        }
      }
    }
    EXPECT_EQ(fehler, f.fehler);
    EXPECT_EQ(ImEinsatz(nr).empty(), !f.eingesetzt);
    // The messages reach the operators, the failures among them.
    EXPECT_EQ(Meldungsaufgaben(nr).size(), v.Meldungen.size());
  }

  // Without a task table nothing can be stored, and the last step's error is only in the record.
  Demozustand();
  const std::string nr = Einsatz(kMarktplatz);
  TQANVorschlag v;
  {
    const Verborgen verborgen(k.database, "AUFGABEN");
    v = engine.MakeAndExecVorschlag(nr);
  }
  ASSERT_FALSE(v.Meldungen.empty());
  EXPECT_THAT(v.Meldungen.back().Meldung, StartsWith("Fehler beim Hinzufügen der Meldungen: "));
  EXPECT_EQ(ImEinsatz(nr).size(), 5u);
}

}  // namespace
}  // namespace hw::test
