// Standard tasks started by both task runners (DoAufgabe and its legacy twin InsertAufgabe):
// added pending or started by start mode and call sign, the filter query, the radio terminal
// number, the alarm switch; a unit's tasks when it is assigned; and the opening tasks of a new
// incident.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Text.h"
#include "tests/tasks/AufgabenFixture.h"

namespace hw::test {
namespace {

// Runs each scenario under both task runners, TRunner::Aktuell and TRunner::Alt, then reads back
// the AUFGABEN, ERINNERUNGEN and MASSNAHMEN rows, the telegrams and the log. Starte adds one
// standard task to a fresh incident and reports the alarm flag. Dispo assigns a unit, while
// InsertEMAufgaben and AddEroeffnungsAufgaben are called directly for legacy unit tasks and
// opening tasks. Cases that change standard tasks call Demozustand first and then apply their own
// UPDATE. Expected rows are compared column by column as text, with NULL written as "NULL".
constexpr TRunner kBeide[] = {TRunner::Aktuell, TRunner::Alt};
constexpr const char* kKdoW = "Florian Kalkwerk 10-1";  // primary terminal 7319101, status 3

// Adds the two queries that every start case checks: the written rows and the columns copied from
// the standard task.
class Standardaufgaben : public AufgabenTest {
 protected:
  // The incident's task rows: AUFGABEN_ID, ALARM, WERT, FREE, CLOSE_USER, RESULT, and whether
  // the closing time is set.
  TZeilen Aufgaben(const std::string& nr) {
    // CLOSE_TIME IS NOT NULL yields 1 or 0. Ordering by ID keeps rows in the order they were
    // written.
    return Zeilen(
        "SELECT AUFGABEN_ID, ALARM, WERT, FREE, CLOSE_USER, RESULT, CLOSE_TIME IS NOT NULL FROM "
        "AUFGABEN WHERE EINSATZNUMMER = :ENR ORDER BY ID",
        TParams{{"ENR", nr}});
  }
  // Task rows whose other columns are not those of their standard task and the call sign.
  std::int64_t FalscheKopien(const std::string& nr, const std::string& rufname) {
    // The <=> operator is MySQL's null-safe equality, so NULL on both sides counts as equal. Any
    // row whose call sign, text, control id, adding user or add time differs is counted, and the
    // tests expect 0.
    return Anzahl(
        "SELECT COUNT(*) FROM AUFGABEN a JOIN STANDARD_AUFGABEN s ON s.ID = a.AUFGABEN_ID WHERE "
        "a.EINSATZNUMMER = :ENR AND NOT (a.RUFNAME <=> :RUFNAME AND a.TEXT <=> s.NAME AND "
        "a.ANST_ID <=> s.ANSTEUERUNG_ID AND a.ADD_USER = 'EM-Dispo' AND a.ADD_TIME IS NOT NULL)",
        TParams{{"ENR", nr}, {"RUFNAME", rufname}});
  }
};

// One standard task started for an incident: the row written by each runner and the alarm flag
// afterwards (false going in). An empty expectation means nothing is written.
struct StartFall {
  const char* name;
  int id;
  std::string vorher;  // changes the standard task, or empty
  const char* rufname;
  bool schalter;  // the alarm switch; off only for the legacy runner
  // Expected rows per runner. The aktuell fields of switch-off cases are never read.
  TZeilen aktuell, alt;
  bool alarmAktuell, alarmAlt;
};

// Standard tasks 110 (alarm code 1, value 07|SIR-KW-01, AUTOADD 3), 111 (alarm code 0, value
// 05|SR-KW, AUTOADD 4), 102 (reminder -14 of 30 minutes, AUTOADD 1) and 103 (-5, AUTOADD 0).
TEST_F(Standardaufgaben, StartModeCallSignAndSwitchDecideWhatIsWritten) {
  // FREE NULL marks a pending task and FREE 1 a started one. The last column reports whether the
  // task is closed.
  const TZeilen pending = {{"110", "1", "07|SIR-KW-01", "NULL", "NULL", "NULL", "0"}};
  const TZeilen released = {{"110", "1", "07|SIR-KW-01", "1", "NULL", "NULL", "0"}};
  const TZeilen sammelruf = {{"111", "1", "05|SR-KW", "1", "NULL", "NULL", "0"}};
  const TZeilen werkleitung0 = {
      {"103", "0", "Werkleitung 0 55 99/77 10", "NULL", "NULL", "NULL", "0"}};
  const TZeilen werkleitung1 = {
      {"103", "1", "Werkleitung 0 55 99/77 10", "NULL", "NULL", "NULL", "0"}};
  const std::string autoadd = "UPDATE STANDARD_AUFGABEN SET AUTOADD = ";
  const std::string sammelrufDaten = "UPDATE STANDARD_AUFGABEN SET DATEN = ";
  // Without a unit, AUTOADD 2, 3 and 4 start the task, except that the legacy runner leaves
  // AUTOADD 3 pending. With a unit, AUTOADD 1 starts it and 2 does not. NULL or empty AUTOADD
  // always leaves it pending. Control id -7 sets ALARM 1, while -5 and -10 give ALARM 0. The alarm
  // flag turns true only when a started task has ALARM 1, or when the legacy switch-off case
  // releases the task with ALARM 0.
  const StartFall faelle[] = {
      {"AUTOADD 3 without a unit", 110, "", "", true, released, pending, true, false},
      {"AUTOADD 4 without a unit", 111, "", "", true, sammelruf, sammelruf, true, true},
      {"AUTOADD 2 without a unit", 110, autoadd + "'2' WHERE ID = 110", "", true, released,
       released, true, true},
      {"AUTOADD 1 without a unit", 110, autoadd + "'1' WHERE ID = 110", "", true, pending, pending,
       false, false},
      {"AUTOADD 1 with a unit", 110, autoadd + "'1' WHERE ID = 110", kKdoW, true, released,
       released, true, true},
      {"AUTOADD 2 with a unit", 110, autoadd + "'2' WHERE ID = 110", kKdoW, true, pending, pending,
       false, false},
      {"no AUTOADD", 110, autoadd + "NULL WHERE ID = 110", "", true, pending, pending, false,
       false},
      {"empty AUTOADD", 110, autoadd + "'' WHERE ID = 110", "", true, pending, pending, false,
       false},
      {"pending -5", 103, "", kKdoW, true, werkleitung0, werkleitung0, false, false},
      {"pending -10", 103, "UPDATE STANDARD_AUFGABEN SET ANSTEUERUNG_ID = -10 WHERE ID = 103",
       kKdoW, true, werkleitung0, werkleitung0, false, false},
      {"pending -7", 103, "UPDATE STANDARD_AUFGABEN SET ANSTEUERUNG_ID = -7 WHERE ID = 103", kKdoW,
       true, werkleitung1, werkleitung1, false, false},
      {"internal task: done, without RESULT in the legacy runner",
       102,
       "",
       kKdoW,
       true,
       {{"102", "1", "30", "1", "Dispo", "1", "1"}},
       {{"102", "1", "30", "1", "Dispo", "NULL", "1"}},
       false,
       false},
      // the alarm switch of the legacy runner
      {"switch off: alarm code 07 dropped",
       111,
       sammelrufDaten + "'07|SR-KW' WHERE ID = 111",
       "",
       false,
       {},
       {},
       false,
       false},
      {"switch off: alarm code 53 dropped",
       111,
       sammelrufDaten + "'53|SR-KW' WHERE ID = 111",
       "",
       false,
       {},
       {},
       false,
       false},
      {"switch off: alarm code 02 dropped",
       111,
       sammelrufDaten + "'02|SR-KW' WHERE ID = 111",
       "",
       false,
       {},
       {},
       false,
       false},
      {"switch off: other codes released with ALARM 0",
       111,
       "",
       "",
       false,
       {},
       {{"111", "0", "05|SR-KW", "1", "NULL", "NULL", "0"}},
       false,
       true},
      {"switch off: internal task done with ALARM 0",
       102,
       "",
       kKdoW,
       false,
       {},
       {{"102", "0", "30", "1", "Dispo", "NULL", "1"}},
       false,
       false},
      {"switch off: pending task as with the switch on",
       110,
       "",
       "",
       false,
       {},
       pending,
       false,
       false},
  };
  for (const StartFall& f : faelle) {
    for (const TRunner runner : kBeide) {
      // Switch-off cases are checked only against the legacy runner.
      if (!f.schalter && runner == TRunner::Aktuell) continue;
      SCOPED_TRACE(std::string(f.name) + " / " + Name(runner));
      // Runs first in each iteration, before the case's own change to a standard task.
      Demozustand();
      if (!f.vorher.empty()) Exec(f.vorher);
      const std::string nr = Einsatz();
      bool alarm = false;
      const TLauf lauf = Starte(runner, f.id, nr, f.rufname, alarm, f.schalter);
      const bool alt = runner == TRunner::Alt;
      EXPECT_EQ(Aufgaben(nr), alt ? f.alt : f.aktuell);
      EXPECT_EQ(FalscheKopien(nr, f.rufname), 0);
      EXPECT_EQ(alarm, alt ? f.alarmAlt : f.alarmAktuell);
      // Starting a single task sends no telegram in any case.
      EXPECT_EQ(lauf.Telegramme, std::vector<std::string>{});
    }
  }
}

// A started internal task is carried out with the runner's user, or "Dispo" in the legacy runner;
// it never clears the alarm flag that an earlier alarm task set.
TEST_F(Standardaufgaben, AStartedInternalTaskRunsAndLeavesTheAlarmFlagSet) {
  // Indexed by the runner's enum value, so this order must follow TRunner's.
  const char* user[] = {"QANVorschlag", "Dispo"};
  for (const TRunner runner : kBeide) {
    SCOPED_TRACE(Name(runner));
    const std::string nr = Einsatz();
    // Starts true, to show that the internal task does not reset the flag.
    bool alarm = true;
    Starte(runner, 102, nr, kKdoW, alarm);
    EXPECT_TRUE(alarm);
    // The reminder falls due 30 minutes after it is added, the value stored in task 102's data.
    EXPECT_EQ(Zeilen("SELECT ADD_USER, BETREFF, TIMESTAMPDIFF(MINUTE, ADD_TIMESTAMP, FAELLIGKEIT) "
                     "FROM ERINNERUNGEN WHERE EINSATZNUMMER = :ENR",
                     TParams{{"ENR", nr}}),
              (TZeilen{{user[static_cast<int>(runner)], "Lage Kalkwerk nachfragen", "30"}}));
    EXPECT_EQ(Zeilen("SELECT ADD_USER, EINTRAG FROM MASSNAHMEN WHERE EINSATZNUMMER = :ENR",
                     TParams{{"ENR", nr}}),
              (TZeilen{{user[static_cast<int>(runner)], "Ausgeführt: Lage Kalkwerk nachfragen"}}));
  }
}

TEST_F(Standardaufgaben, OnlyTheFirstIssiBecomesThePrimaryTerminalNumber) {
  struct Fall {
    const char* daten;
    const char* rufname;
    const char* wert;
  };
  // Only the first upper-case ISSI is replaced by the unit's primary terminal number. A unit
  // without one gets an empty string in its place, and lower-case issi is left alone.
  const Fall faelle[] = {
      {"ISSI;ISSI", kKdoW, "7319101;ISSI"},
      {"SDS ISSI", kKdoW, "SDS 7319101"},
      {"ISSI;ISSI", "Florian Kalkwerk 52-1", ";ISSI"},  // no primary terminal
      {"issi", kKdoW, "issi"},
  };
  for (const Fall& f : faelle) {
    for (const TRunner runner : kBeide) {
      SCOPED_TRACE(std::string(f.daten) + " " + f.rufname + " / " + Name(runner));
      Exec("UPDATE STANDARD_AUFGABEN SET DATEN = :DATEN WHERE ID = 101",
           TParams{{"DATEN", f.daten}});
      const std::string nr = Einsatz();
      bool alarm = false;
      Starte(runner, 101, nr, f.rufname, alarm);
      EXPECT_EQ(
          Zeilen("SELECT WERT FROM AUFGABEN WHERE EINSATZNUMMER = :ENR", TParams{{"ENR", nr}}),
          (TZeilen{{f.wert}}));
    }
  }
  // Cross-checks the terminal numbers the replacement relied on.
  EXPECT_EQ(ReadISSI(k, kKdoW), "7319101");
  EXPECT_EQ(ReadISSI(k, "Florian Kalkwerk 52-1"), "");
}

// Standard task 111 starts without a unit; its filter decides whether it applies.
TEST_F(Standardaufgaben, TheFilterDecidesAndAFilterThatFailsLetsTheTaskApply) {
  struct Fall {
    const char* name;
    const char* filter;
    bool gilt;
  };
  const Fall faelle[] = {
      {"no filter", nullptr, true},
      {"empty filter", "", true},
      {"a row",
       "SELECT 1 FROM EINSAETZE WHERE EINSATZNUMMER = :EINSATZNUMMER AND ORT = 'Brunnwalde'", true},
      {"no row", "SELECT 1 FROM EINSAETZE WHERE EINSATZNUMMER = :EINSATZNUMMER AND ORT = 'Hausen'",
       false},
      {"syntax error", "SELEKT 1 FROM EINSAETZE WHERE EINSATZNUMMER = :EINSATZNUMMER", true},
      {"unknown table", "SELECT 1 FROM ALARMPLAN WHERE EINSATZNUMMER = :EINSATZNUMMER", true},
      {"without the parameter", "SELECT 1 FROM EINSAETZE WHERE 1 = 0", true},
      {"with another parameter", "SELECT 1 FROM EINSAETZE WHERE EINSATZNUMMER = :NR AND 1 = 0",
       true},
  };
  for (const Fall& f : faelle) {
    for (const TRunner runner : kBeide) {
      SCOPED_TRACE(std::string(f.name) + " / " + Name(runner));
      // A null pointer is stored as SQL NULL, which keeps the no-filter case apart from the empty
      // string.
      Exec("UPDATE STANDARD_AUFGABEN SET SQL_FILTER = :F WHERE ID = 111",
           TParams{{"F", f.filter ? TValue{std::string(f.filter)} : TValue{}}});
      const std::string nr = Einsatz();
      bool alarm = false;
      Starte(runner, 111, nr, "", alarm);
      EXPECT_EQ(
          Anzahl("SELECT COUNT(*) FROM AUFGABEN WHERE EINSATZNUMMER = :ENR", TParams{{"ENR", nr}}),
          f.gilt ? 1 : 0);
      // Task 111 is an alarm task that starts without a unit, so the flag is set exactly when the
      // task was added.
      EXPECT_EQ(alarm, f.gilt);
    }
  }
}

// Unit tasks when a unit is assigned (through the assignment of both runners): the tasks that
// apply in the unit's status before the assignment, the alarm trigger when any started task asks
// for it, and the unit's telegrams after the task telegrams.
TEST_F(Standardaufgaben, AUnitsTasksFollowItsStatusAndAnyAlarmTaskTriggersTheAlarm) {
  struct Fall {
    const char* name;
    const char* rufname;
    const char* status;
    TZeilen aufgaben;  // AUFGABEN_ID, ALARM, WERT, FREE
    std::vector<std::string> telegramme;
  };
  const std::vector<std::string> einheit = {"UPDATE|EMITTEL|Florian Kalkwerk 10-1|DISPO",
                                            "EINSATZ|UPDATE|{nr}"};
  // The unit's status before assignment selects its tasks: 3 gives 101 to 103, 4 gives 102 and
  // 103, 2 gives 103 and 104, and no status gives only 103. The telegram for the incident's tasks
  // comes first, then ALARM|AUSLOESEN when a started task asks for an alarm, then the unit's own
  // telegrams.
  const Fall faelle[] = {
      {"alarm task followed by an internal one",
       kKdoW,
       "3",
       {{"101", "1", "7319101;ISSI", "1"},
        {"102", "1", "30", "1"},
        {"103", "0", "Werkleitung 0 55 99/77 10", "NULL"}},
       {"EINSATZ|AUFGABEN|{nr}", "ALARM|AUSLOESEN", einheit[0], einheit[1]}},
      {"internal task only",
       kKdoW,
       "4",
       {{"102", "1", "30", "1"}, {"103", "0", "Werkleitung 0 55 99/77 10", "NULL"}},
       {"EINSATZ|AUFGABEN|{nr}", einheit[0], einheit[1]}},
      {"another status",
       kKdoW,
       "2",
       {{"103", "0", "Werkleitung 0 55 99/77 10", "NULL"}, {"104", "1", "SDS 7319101", "1"}},
       {"EINSATZ|AUFGABEN|{nr}", "ALARM|AUSLOESEN", einheit[0], einheit[1]}},
      {"no status: only the tasks for every status",
       kKdoW,
       "",
       {{"103", "0", "Werkleitung 0 55 99/77 10", "NULL"}},
       {"EINSATZ|AUFGABEN|{nr}", einheit[0], einheit[1]}},
      {"a unit without tasks",
       "Florian Kalkwerk 56-1",
       "1",
       {},
       {"UPDATE|EMITTEL|Florian Kalkwerk 56-1|DISPO", "EINSATZ|UPDATE|{nr}"}},
  };
  Exec("UPDATE OPTIONEN SET WERT = '1' WHERE NAME = 'DISPALLSTAT'");  // status 4 may be assigned
  for (const Fall& f : faelle) {
    for (const TRunner runner : kBeide) {
      SCOPED_TRACE(std::string(f.name) + " / " + Name(runner));
      // Each case sets the status under test and detaches the unit, so the assignment starts from
      // an unassigned unit.
      Exec(
          "UPDATE EINSATZMITTEL SET STATUS = :S, EINSATZ = NULL, EINSATZNUMMER = NULL WHERE "
          "RUFNAME = :R",
          TParams{{"S", f.status}, {"R", f.rufname}});
      const std::string nr = Einsatz();
      const TLauf lauf = Dispo(runner, f.rufname, nr);
      EXPECT_EQ(lauf.Ergebnis, "");
      EXPECT_EQ(Zeilen("SELECT AUFGABEN_ID, ALARM, WERT, FREE FROM AUFGABEN WHERE EINSATZNUMMER "
                       "= :ENR ORDER BY AUFGABEN_ID",
                       TParams{{"ENR", nr}}),
                f.aufgaben);
      // Ersetzt fills the {nr} placeholder with this incident's number.
      EXPECT_EQ(lauf.Telegramme, Ersetzt(f.telegramme, {{"{nr}", nr}}));
    }
  }
}

TEST_F(Standardaufgaben, AFailingUnitTaskIsTheAssignmentsResultAndTheUnitStaysAssigned) {
  // Task 102's data is not an integer, so adding it fails during the assignment.
  Exec("UPDATE STANDARD_AUFGABEN SET DATEN = 'bald' WHERE ID = 102");
  for (const TRunner runner : kBeide) {
    SCOPED_TRACE(Name(runner));
    // Detaches every unit, so the unit is unassigned again for the second runner.
    Exec("UPDATE EINSATZMITTEL SET EINSATZ = NULL, EINSATZNUMMER = NULL");
    const std::string nr = Einsatz();
    const TLauf lauf = Dispo(runner, kKdoW, nr);
    EXPECT_EQ(lauf.Ergebnis,
              "Fehler beim Hinzufügen der EM-Aufgaben: 'bald' ist kein gültiger Integerwert");
    EXPECT_EQ(Zeilen("SELECT EINSATZ FROM EINSATZMITTEL WHERE RUFNAME = :R", TParams{{"R", kKdoW}}),
              (TZeilen{{nr}}));
    // Rows for 101 and 102 are already written when the failure occurs, and 103 is not. No task or
    // alarm telegram is sent.
    EXPECT_EQ(Zeilen("SELECT AUFGABEN_ID FROM AUFGABEN WHERE EINSATZNUMMER = :ENR ORDER BY ID",
                     TParams{{"ENR", nr}}),
              (TZeilen{{"101"}, {"102"}}));
    EXPECT_EQ(lauf.Telegramme,
              Ersetzt(std::vector<std::string>{"UPDATE|EMITTEL|Florian Kalkwerk 10-1|DISPO",
                                               "EINSATZ|UPDATE|{nr}"},
                      {{"{nr}", nr}}));
  }
}

TEST_F(Standardaufgaben, TheLegacyUnitTasksPassTheirAlarmSwitchToEachTask) {
  Exec("UPDATE STANDARD_AUFGABEN SET DATEN = '02|ISSI' WHERE ID = 101");
  const std::string nr = Einsatz();
  // Switch off with status 3. Task 101, now carrying code 02, writes no row, while 102 is done and
  // 103 stays pending, both with ALARM 0. Only the task telegram is sent, with no alarm.
  EXPECT_EQ(InsertEMAufgaben(k, kKdoW, nr, "3", false), "");
  EXPECT_EQ(Zeilen("SELECT AUFGABEN_ID, ALARM, FREE FROM AUFGABEN WHERE EINSATZNUMMER = :ENR "
                   "ORDER BY AUFGABEN_ID",
                   TParams{{"ENR", nr}}),
            (TZeilen{{"102", "0", "1"}, {"103", "0", "NULL"}}));
  EXPECT_EQ(Gesendet(), std::vector<std::string>{"EINSATZ|AUFGABEN|" + nr});
}

// The opening tasks of a new incident (legacy runner) on the demo data: standard tasks 1 (monitor,
// AUTOADD 2), 2 (situation message, 2), 5 (patient, 2, only for RD incidents), 6 (release, 2),
// 7 (reminder, 2) and 9 (siren, alarm task, 2).
TEST_F(Standardaufgaben, OpeningTasksStartAndAnnounceThemselvesAtOnce) {
  const std::string nr = Einsatz();
  AddEroeffnungsAufgaben(k, nr);
  // The release row written during the run. Its ID is part of one expected telegram.
  const std::string freigabe =
      Zeilen("SELECT ID FROM einsatz_freigabe WHERE EINSATZNUMMER = :ENR", TParams{{"ENR", nr}})
          .at(0)
          .at(0);
  const std::vector<std::string> telegramme = {
      "UPDATE|ANZEIGE",        "UPDATE|LF|NEWMSG|1",
      "UPDATE|LF|NEWMSG|3",    "EINSATZ|FREIGABE|{nr}|{id}",
      "EINSATZ|AUFGABEN|{nr}", "ALARM|AUSLOESEN"};
  EXPECT_EQ(Gesendet(), Ersetzt(telegramme, {{"{nr}", nr}, {"{id}", freigabe}}));
  // Tasks 1, 2, 6 and 7 are carried out and closed by Dispo. Task 9 is started but stays open, and
  // task 5 writes no row.
  EXPECT_EQ(Aufgaben(nr), (TZeilen{{"1", "1", "1", "1", "Dispo", "NULL", "1"},
                                   {"2", "1", "Lagemeldung", "1", "Dispo", "NULL", "1"},
                                   {"6", "1", "Rettungsdienst", "1", "Dispo", "NULL", "1"},
                                   {"7", "1", "15", "1", "Dispo", "NULL", "1"},
                                   {"9", "1", "SIR-BRW-01", "1", "NULL", "NULL", "0"}}));
  // One entry per carried-out task: 1, 2, 6 and 7.
  EXPECT_EQ(Anzahl("SELECT COUNT(*) FROM MASSNAHMEN WHERE EINSATZNUMMER = :ENR AND ADD_USER = "
                   "'Dispo'",
                   TParams{{"ENR", nr}}),
            4);
  // The log names six tasks, task 5 among them, even though AUFGABEN has only five rows.
  const std::vector<std::pair<int, std::string>> log = {
      {7, "Eröffnungsaufgaben hinzufügen:"},
      {7, "Aufgabe: Einsatz auf Monitor Leitstelle zeigen"},
      {7, "Aufgabe: Lagemeldung an Dauerlage"},
      {7, "Aufgabe: Patient anlegen"},
      {7, "Aufgabe: Freigabe Rettungsdienst"},
      {7, "Aufgabe: Rückmeldung prüfen"},
      {7, "Aufgabe: Sirene Brunnwalde-Mitte"}};
  EXPECT_EQ(k.log.lines, log);
}

TEST_F(Standardaufgaben, OpeningTasksOfTwoKindsAndNoneAtAll) {
  struct Fall {
    const char* name;
    const char* vorher;
    TZeilen aufgaben;
    std::vector<std::string> telegramme;
  };
  // For tasks without a call sign, AUTOADD 2 starts task 7, AUTOADD 1 adds task 13 pending, and 0
  // adds nothing. Even when no task applies, the incident's task telegram is still sent.
  const Fall faelle[] = {
      {"a reminder started and a task added",
       "UPDATE STANDARD_AUFGABEN SET AUTOADD = IF(ID = 7, '2', IF(ID = 13, '1', '0')) WHERE "
       "RUFNAME IS NULL",
       {{"7", "1", "15", "1", "Dispo", "NULL", "1"},
        {"13", "0", "Polizeirevier Brunnwalde", "NULL", "NULL", "NULL", "0"}},
       {"EINSATZ|AUFGABEN|{nr}"}},
      {"no opening task",
       "UPDATE STANDARD_AUFGABEN SET AUTOADD = '3'",
       {},
       {"EINSATZ|AUFGABEN|{nr}"}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    Demozustand();
    Exec(f.vorher);
    const std::string nr = Einsatz();
    AddEroeffnungsAufgaben(k, nr);
    EXPECT_EQ(Aufgaben(nr), f.aufgaben);
    EXPECT_EQ(Gesendet(), Ersetzt(f.telegramme, {{"{nr}", nr}}));
  }
}

TEST_F(Standardaufgaben, AFailingOpeningTaskEndsTheRunWithItsId) {
  // Task 7's data is not an integer, so the run stops when it reaches task 7.
  Exec("UPDATE STANDARD_AUFGABEN SET DATEN = 'sofort' WHERE ID = 7");
  const std::string nr = Einsatz();
  AddEroeffnungsAufgaben(k, nr);
  ASSERT_FALSE(k.log.lines.empty());
  // Level 3 error line naming the failing task's id.
  EXPECT_EQ(
      k.log.lines.back(),
      (std::pair<int, std::string>{
          3, "Fehler bei AddEroeffnungsAufgaben: 7: 'sofort' ist kein gültiger Integerwert"}));
  // Task 7's row exists, so it is written before the failure, while task 9 after it is missing.
  EXPECT_EQ(Zeilen("SELECT AUFGABEN_ID FROM AUFGABEN WHERE EINSATZNUMMER = :ENR ORDER BY ID",
                   TParams{{"ENR", nr}}),
            (TZeilen{{"1"}, {"2"}, {"6"}, {"7"}}));
  const std::vector<std::string> gesendet = Gesendet();
  ASSERT_FALSE(gesendet.empty());
  // The last telegram is task 6's release, so neither the task telegram nor the alarm follows a
  // failed run.
  EXPECT_TRUE(gesendet.back().starts_with("EINSATZ|FREIGABE|")) << gesendet.back();
}

}  // namespace
}  // namespace hw::test
