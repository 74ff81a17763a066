// Unit assignment by both task runners (DispoEM and its legacy twin DispoEinsatzmittel) against the
// demo units of the plant fire brigade: the refusals, the status window, the unit-incident record,
// the previous incident, the telegram order, where the settings come from, and a unit that another
// program binds between the check and the binding.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Text.h"
#include "tests/tasks/AufgabenFixture.h"

namespace hw::test {
namespace {

// Each table case runs once per runner, the current one first. The position in TRunner also
// indexes the expected texts: Aktuell is 0 and Alt is 1, as in static_cast<int>(runner) further
// down.
constexpr TRunner kBeide[] = {TRunner::Aktuell, TRunner::Alt};
// The command car whose status time is expected in STATUS1 or STATUS2 of its unit-incident record
// when the status window lets it pass.
constexpr const char* kKdoW = "Florian Kalkwerk 10-1";  // status 3 at 01.03.2024 07:15:00
constexpr const char* kMess = "Florian Kalkwerk 52-1";  // status 2, one alarm task for any status

// Fixture for the assignment tests. It adds a snapshot of everything an assignment leaves behind
// and a setter for settings rows.
class Zuteilung : public AufgabenTest {
 protected:
  // Everything an assignment writes, to compare before and after a refusal.
  TZeilen Spuren() {
    // Returns one row of six columns: the counts of records, history, tasks and journal entries;
    // each unit's binding fields joined in call-sign order; and every incident's status in number
    // order. Two snapshots differ as soon as a row is added or any binding or incident status
    // changes.
    return Zeilen(
        "SELECT (SELECT COUNT(*) FROM EM_EINSAETZE), (SELECT COUNT(*) FROM HISTORY), (SELECT "
        "COUNT(*) FROM AUFGABEN), (SELECT COUNT(*) FROM MASSNAHMEN), (SELECT "
        "GROUP_CONCAT(CONCAT_WS('/', RUFNAME, EINSATZ, EINSATZNUMMER, ABSCHNITTZEITSTEMPEL) "
        "ORDER BY RUFNAME) FROM EINSATZMITTEL), (SELECT GROUP_CONCAT(STATUS ORDER BY "
        "EINSATZNUMMER) FROM EINSAETZE)");
  }
  // Changes only a row that exists. A name missing from OPTIONEN stays missing, which is why the
  // case without DISPALLSTAT deletes the row instead.
  void Optionen(const std::string& name, const std::string& wert) {
    Exec("UPDATE OPTIONEN SET WERT = :W WHERE NAME = :N", TParams{{"W", wert}, {"N", name}});
  }
};

// One refusal: the incident's status for Einsatz, the statements that prepare the unit, the call
// sign to assign, and the expected result text of each runner.
struct AbweisungsFall {
  const char* name;
  const char* status;               // of the incident
  std::vector<std::string> vorher;  // run before, "{nr}" replaced
  const char* rufname;
  const char* aktuell;  // "{nr}" replaced
  const char* alt;
};

// Every case, for both runners, must give its refusal text, produce no telegram and leave the
// snapshot exactly as before.
TEST_F(Zuteilung, ARefusalWritesNothingAndSendsNothing) {
  const char* kGebunden =
      "Das Einsatzmittel <Florian Kalkwerk 52-1> ist bereits einem anderen "
      "Einsatz zugeteilt!";
  const char* kFenster =
      "Das Einsatzmittel <Florian Kalkwerk 52-1> kann in diesem Status nicht "
      "zugeteilt werden!";
  const char* kNichtKlar = "Das Einsatzmittel <Florian Kalkwerk 52-1> ist nicht einsatzklar!";
  // The legacy text also names the incident the unit is bound to. "{nr}" in the second text
  // becomes the new incident's number at the comparison.
  const std::string gebunden4711 = std::string(kGebunden) + " (Einsatz #4711)";
  const std::string gebundenHier = std::string(kGebunden) + " (Einsatz #{nr})";
  const std::string em = " WHERE RUFNAME = 'Florian Kalkwerk 52-1'";
  // The "not ready and bound" case expects the not-ready text from both runners, so the not-ready
  // check comes before the binding check. The last case shows that status 4 is still refused when
  // the DISPALLSTAT row is missing.
  const AbweisungsFall faelle[] = {
      {"closed incident",
       "Geschlossen",
       {},
       kMess,
       "Der Einsatz ist bereits abgeschlossen.",
       "Der Einsatz ist bereits abgeschlossen."},
      {"parked storm incident",
       "Unwetter",
       {},
       kMess,
       "Einem geparkten Unwettereinsatz kann kein EM zugewiesen werden.",
       "Einem geparkten Unwettereinsatz kann kein EM zugewiesen werden."},
      {"appointment",
       "Termin",
       {},
       kMess,
       "Einem nicht eröffneten Termineinsatz kann kein EM zugewiesen werden.",
       "Einem nicht eröffneten Termineinsatz kann kein EM zugewiesen werden."},
      {"unknown unit",
       "Erfasst",
       {},
       "Florian Nirgendwo 1",
       "Fahrzeug nicht im System gefunden!",
       "Einsatzmittel <Florian Nirgendwo 1> nicht im System gefunden!"},
      {"not ready",
       "Erfasst",
       {"UPDATE EINSATZMITTEL SET STATUS = '6'" + em},
       kMess,
       kNichtKlar,
       kNichtKlar},
      {"not ready and bound",
       "Erfasst",
       {"UPDATE EINSATZMITTEL SET STATUS = '6', EINSATZ = '4711'" + em},
       kMess,
       kNichtKlar,
       kNichtKlar},
      {"bound to another incident",
       "Erfasst",
       {"UPDATE EINSATZMITTEL SET EINSATZ = '4711'" + em},
       kMess,
       kGebunden,
       gebunden4711.c_str()},
      {"bound to this incident",
       "Erfasst",
       {"UPDATE EINSATZMITTEL SET EINSATZ = '{nr}'" + em},
       kMess,
       kGebunden,
       gebundenHier.c_str()},
      {"status 4",
       "Erfasst",
       {"UPDATE EINSATZMITTEL SET STATUS = '4'" + em},
       kMess,
       kFenster,
       kFenster},
      {"status 7",
       "Erfasst",
       {"UPDATE EINSATZMITTEL SET STATUS = '7'" + em},
       kMess,
       kFenster,
       kFenster},
      {"status 8",
       "Erfasst",
       {"UPDATE EINSATZMITTEL SET STATUS = '8'" + em},
       kMess,
       kFenster,
       kFenster},
      {"status 4 without a DISPALLSTAT row",
       "Erfasst",
       {"UPDATE EINSATZMITTEL SET STATUS = '4'" + em,
        "DELETE FROM OPTIONEN WHERE NAME = 'DISPALLSTAT'"},
       kMess,
       kFenster,
       kFenster},
  };
  for (const AbweisungsFall& f : faelle) {
    for (const TRunner runner : kBeide) {
      SCOPED_TRACE(std::string(f.name) + " / " + Name(runner));
      // Each case and runner starts from the demo state, so one case's statements never reach the
      // next.
      Demozustand();
      // The incident is made before the preparing statements, because these may refer to its
      // number through "{nr}".
      const std::string nr = Einsatz(f.status);
      for (const std::string& sql : f.vorher) Exec(Ersetzt(sql, {{"{nr}", nr}}));
      // The snapshot is taken after the preparation, so only the assignment's own writes could
      // change it.
      const TZeilen vorher = Spuren();
      const TLauf lauf = Dispo(runner, f.rufname, nr);
      EXPECT_EQ(lauf.Ergebnis, Ersetzt(runner == TRunner::Alt ? f.alt : f.aktuell, {{"{nr}", nr}}));
      EXPECT_EQ(lauf.Telegramme, std::vector<std::string>{});
      EXPECT_EQ(Spuren(), vorher);
    }
  }
}

// The legacy function returns an empty text for an empty call sign or an empty incident number,
// the same text as a success, yet it writes and sends nothing.
TEST_F(Zuteilung, TheLegacyAssignmentDoesNothingWithoutCallSignOrIncident) {
  const std::string nr = Einsatz();
  const TZeilen vorher = Spuren();
  // k.emOptionen is the settings record that the legacy function is given directly.
  EXPECT_EQ(DispoEinsatzmittel(k, "", nr, k.emOptionen), "");
  EXPECT_EQ(DispoEinsatzmittel(k, kMess, "", k.emOptionen), "");
  EXPECT_EQ(Spuren(), vorher);
  EXPECT_EQ(Gesendet(), std::vector<std::string>{});
}

// A unit that passes: its binding, its unit-incident record with the time of its status in
// STATUS1 (status 3) or STATUS2 (status 4), and its history entry.
struct FensterFall {
  const char* name;
  const char* rufname;
  const char* status;
  // The DISPALLSTAT value written to OPTIONEN for this case.
  const char* dispallstat;
  // The status order, written both to OPTIONEN and to the context's record, so both runners work
  // with the same order.
  const char* reihenfolge;
  // The expected STATUS1 as formatted text, or "NULL" when no time is expected.
  const char* status1;
  const char* status2;
};

TEST_F(Zuteilung, TheStatusWindowAndTheUnitIncidentRecord) {
  const char* kZeit = "2024-03-01 07:15:00";
  // Every case passes for both runners; only the status time column differs. With order "347812",
  // status 3 fills STATUS1 and status 4 with DISPALLSTAT 1 fills STATUS2. Statuses 7, 8, 1, 2, 9
  // and no status pass without any time. Unit 56-1 has no status time, so both columns stay NULL.
  const FensterFall faelle[] = {
      {"status 3: first of the order", kKdoW, "3", "0", "347812", kZeit, "NULL"},
      {"status 4 with DISPALLSTAT", kKdoW, "4", "1", "347812", "NULL", kZeit},
      {"status 7 with DISPALLSTAT", kKdoW, "7", "1", "347812", "NULL", "NULL"},
      {"status 8 with DISPALLSTAT", kKdoW, "8", "2", "347812", "NULL", "NULL"},
      {"status 1: last but one", kKdoW, "1", "0", "347812", "NULL", "NULL"},
      {"status 2: last", kKdoW, "2", "0", "347812", "NULL", "NULL"},
      {"status 9: outside the order", kKdoW, "9", "0", "347812", "NULL", "NULL"},
      {"no status", kKdoW, "", "0", "347812", "NULL", "NULL"},
      {"an order of two refuses nothing", kKdoW, "4", "0", "34", "NULL", kZeit},
      {"an order without status 3", kKdoW, "3", "0", "4781", kZeit, "NULL"},
      {"no status time", "Florian Kalkwerk 56-1", "3", "0", "347812", "NULL", "NULL"},
  };
  for (const FensterFall& f : faelle) {
    for (const TRunner runner : kBeide) {
      SCOPED_TRACE(std::string(f.name) + " / " + Name(runner));
      Demozustand();
      // This update has no WHERE, so every unit gets the status and the section, task and
      // pre-assignment values. The assignment must clear these three fields again.
      Exec(
          "UPDATE EINSATZMITTEL SET STATUS = :S, ABSCHNITT = 'Nord', AUFTRAG = 'Erkunden', "
          "VORDISPONIERT = '4711'",
          TParams{{"S", f.status}});
      Optionen("DISPALLSTAT", f.dispallstat);
      Optionen("STATUSREIHENFOLGE", f.reihenfolge);
      // The legacy runner reads the order from this record, while the current one reads OPTIONEN
      // (see the settings test). Setting both keeps the case the same for both runners.
      k.emOptionen.Statusreihenfolge = f.reihenfolge;
      const std::string nr = Einsatz();

      // An empty result text means the unit was assigned.
      EXPECT_EQ(Dispo(runner, f.rufname, nr).Ergebnis, "");
      const TParams einheit{{"R", f.rufname}};
      EXPECT_EQ(Zeilen("SELECT EINSATZ, EINSATZNUMMER, ABSCHNITT, AUFTRAG, VORDISPONIERT, "
                       "ABSCHNITTZEITSTEMPEL IS NOT NULL FROM EINSATZMITTEL WHERE RUFNAME = :R",
                       einheit),
                (TZeilen{{nr, nr, "NULL", "NULL", "NULL", "1"}}));
      // The record must copy the unit's crew counts and personnel. PERSONAL is read with IFNULL,
      // so a NULL on the unit is expected as an empty text in the record.
      const TZeilen besatzung = Zeilen(
          "SELECT BESATZUNG_1, BESATZUNG_2, BESATZUNG_3, BESATZUNG_GES, IFNULL(PERSONAL, '') FROM "
          "EINSATZMITTEL WHERE RUFNAME = :R",
          einheit);
      std::vector<std::string> eintrag = {f.rufname, nr, f.status1, f.status2};
      eintrag.insert(eintrag.end(), besatzung[0].begin(), besatzung[0].end());
      eintrag.push_back("1");
      // The table must hold exactly this one active row, so the demo state has no unit-incident
      // records of its own.
      EXPECT_EQ(Zeilen("SELECT RUFNAME, EINSATZNUMMER, DATE_FORMAT(STATUS1, '%Y-%m-%d %H:%i:%s'), "
                       "DATE_FORMAT(STATUS2, '%Y-%m-%d %H:%i:%s'), BESATZUNG_1, BESATZUNG_2, "
                       "BESATZUNG_3, BESATZUNG_GES, PERSONAL, AKTIV FROM EM_EINSAETZE",
                       {}),
                TZeilen{eintrag});
      // The history entry: the number followed by " +", the bare number as short text, and channel
      // "#".
      EXPECT_EQ(
          Zeilen("SELECT MELDUNG, MELDUNG_KURZ, KANAL FROM HISTORY WHERE RUFNAME = :R", einheit),
          (TZeilen{{nr + " +", nr, "#"}}));
    }
  }
}

// The current runner reads the settings at every assignment; the legacy runner takes the record
// the service loaded at its last connect, whether it assigns directly or through a task (-15).
TEST_F(Zuteilung, TheSettingsComeFromTheDatabaseOrFromTheServicesRecord) {
  struct Fall {
    const char* name;
    const char* key;
    const char* optionen;
    const char* nichtEinsatzklar;  // of the record
    const char* reihenfolge;       // of the record
    // Whether the unit is expected to be bound by the current runner and by the legacy runner.
    bool aktuellZugeteilt, altZugeteilt;
  };
  // kMess has status 2. In each case the value in one source refuses it and the value in the other
  // accepts it, so the flags show which source each runner reads.
  const Fall faelle[] = {
      {"not-ready status changed in the database", "NICHTEINSATZKLAR", "2", "6", "347812", false,
       true},
      {"not-ready status changed in the record", "NICHTEINSATZKLAR", "6", "2", "347812", true,
       false},
      {"order changed in the database", "STATUSREIHENFOLGE", "123456", "6", "347812", false, true},
      {"order changed in the record", "STATUSREIHENFOLGE", "347812", "6", "123456", true, false},
  };
  for (const Fall& f : faelle) {
    for (const TRunner runner : kBeide) {
      // Code -15 of Execute assigns the unit named in the value. The legacy runner takes the
      // service's record on that path too.
      for (const bool alsAufgabe : {false, true}) {
        SCOPED_TRACE(std::string(f.name) + " / " + Name(runner) + (alsAufgabe ? " / -15" : ""));
        Demozustand();
        Optionen(f.key, f.optionen);
        k.emOptionen.NichtEinsatzklarStatus = f.nichtEinsatzklar;
        k.emOptionen.Statusreihenfolge = f.reihenfolge;
        const std::string nr = Einsatz();  // kMess has status 2
        if (alsAufgabe) {
          Execute(runner, nr, kMess, "Messfahrzeug zuteilen", -15);
        } else {
          Dispo(runner, kMess, nr);
        }
        // Counts as bound only when the unit's EINSATZ holds the new number; the result text is
        // not checked here.
        const bool zugeteilt =
            Anzahl("SELECT COUNT(*) FROM EINSATZMITTEL WHERE RUFNAME = :R AND EINSATZ = :ENR",
                   TParams{{"R", kMess}, {"ENR", nr}}) == 1;
        EXPECT_EQ(zugeteilt, runner == TRunner::Alt ? f.altZugeteilt : f.aktuellZugeteilt);
      }
    }
  }
}

// The unit served an earlier incident and still has its record there.
struct VorherFall {
  const char* name;
  const char* status;        // of the previous incident
  bool andereEinheit;        // another unit is still active there
  const char* statusDanach;  // of the previous incident
  // Expected telegrams with "{nr}" for the new incident and "{vorher}" for the previous one.
  std::vector<std::string> telegramme;
};

TEST_F(Zuteilung, ThePreviousIncidentEndsWithItsLastUnitUnlessItIsClosed) {
  // An assignment's telegrams, compared in exactly this order.
  const std::vector<std::string> einheit = {"EINSATZ|AUFGABEN|{nr}", "ALARM|AUSLOESEN",
                                            "UPDATE|EMITTEL|Florian Kalkwerk 52-1|DISPO",
                                            "EINSATZ|UPDATE|{nr}"};
  // When the previous incident ends, its update telegram comes before all the others.
  std::vector<std::string> beendet = {"EINSATZ|UPDATE|{vorher}"};
  beendet.insert(beendet.end(), einheit.begin(), einheit.end());
  // The previous incident becomes "Beendet" only when the unit was its last active unit and it is
  // not closed. An empty status counts as open.
  const VorherFall faelle[] = {
      {"another unit still there", "Erfasst", true, "Erfasst", einheit},
      {"the last unit", "Erfasst", false, "Beendet", beendet},
      {"the last unit, no status", "", false, "Beendet", beendet},
      {"the last unit of a closed incident", "Geschlossen", false, "Geschlossen", einheit},
  };
  for (const VorherFall& f : faelle) {
    for (const TRunner runner : kBeide) {
      SCOPED_TRACE(std::string(f.name) + " / " + Name(runner));
      Demozustand();
      const std::string vorher = Einsatz(f.status);
      const TParams p{{"V", vorher}};
      // Only EINSATZNUMMER points to the previous incident. EINSATZ, which the binding check
      // reads, stays as in the demo state.
      Exec("UPDATE EINSATZMITTEL SET EINSATZNUMMER = :V WHERE RUFNAME = 'Florian Kalkwerk 52-1'",
           p);
      // No AKTIV is given, so the column default applies. The expectations show such a record as
      // active ("1").
      Exec("INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER) VALUES ('Florian Kalkwerk 52-1', :V)",
           p);
      if (f.andereEinheit) {
        Exec(
            "INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER) VALUES ('Florian Kalkwerk 56-1', "
            ":V)",
            p);
      }
      const std::string nr = Einsatz();
      const TLauf lauf = Dispo(runner, kMess, nr);
      EXPECT_EQ(lauf.Ergebnis, "");
      EXPECT_EQ(lauf.Telegramme, Ersetzt(f.telegramme, {{"{nr}", nr}, {"{vorher}", vorher}}));
      EXPECT_EQ(Zeilen("SELECT IFNULL(STATUS, '') FROM EINSAETZE WHERE EINSATZNUMMER = :V", p),
                (TZeilen{{f.statusDanach}}));
      // The unit's old record becomes inactive, another unit's record there stays active, and the
      // new record comes last by ID.
      const TZeilen eintraege = f.andereEinheit ? TZeilen{{kMess, vorher, "0"},
                                                          {"Florian Kalkwerk 56-1", vorher, "1"},
                                                          {kMess, nr, "1"}}
                                                : TZeilen{{kMess, vorher, "0"}, {kMess, nr, "1"}};
      EXPECT_EQ(Zeilen("SELECT RUFNAME, EINSATZNUMMER, AKTIV FROM EM_EINSAETZE ORDER BY ID", {}),
                eintraege);
    }
  }
}

// A unit that served this incident before and was released: the current runner assigns it again,
// the legacy runner refuses a second record.
TEST_F(Zuteilung, AUnitRecordedForTheIncidentBeforeIsAssignedAgainOnlyByTheCurrentRunner) {
  // Each runner with a record of this unit for the same incident that was already released (AKTIV
  // 0).
  const struct {
    TRunner runner;
    const char* ergebnis;
    TZeilen aktiv;
  } faelle[] = {
      {TRunner::Aktuell, "", {{"0"}, {"1"}}},
      {TRunner::Alt,
       "Das Einsatzmittel <Florian Kalkwerk 52-1> ist bereits im Einsatz vorhanden, eine "
       "eventuelle Mehrfachzuteilung erfolgt nicht!",
       {{"0"}}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(Name(f.runner));
    Demozustand();
    const std::string nr = Einsatz();
    const TParams p{{"ENR", nr}};
    Exec("UPDATE EINSATZMITTEL SET EINSATZNUMMER = :ENR WHERE RUFNAME = 'Florian Kalkwerk 52-1'",
         p);
    Exec(
        "INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER, AKTIV) VALUES ('Florian Kalkwerk "
        "52-1', :ENR, 0)",
        p);
    // The current runner adds a second, active record; the legacy runner refuses and leaves the
    // single inactive one.
    EXPECT_EQ(Dispo(f.runner, kMess, nr).Ergebnis, f.ergebnis);
    EXPECT_EQ(Zeilen("SELECT AKTIV FROM EM_EINSAETZE WHERE EINSATZNUMMER = :ENR ORDER BY ID", p),
              f.aktiv);
    // Neither runner changes the incident's status.
    EXPECT_EQ(Zeilen("SELECT STATUS FROM EINSAETZE WHERE EINSATZNUMMER = :ENR", p),
              (TZeilen{{"Erfasst"}}));
  }
}

// Replaces OPTIONEN by a view whose DISPALLSTAT value binds unit 10-1 to incident 4711 when it is
// read: as if another program bound the unit after the assignment checked it and before it binds
// it. Put back at the end of the scope.
class BindetBeimLesen {
 public:
  // The table is renamed first, so the view can take its name.
  explicit BindetBeimLesen(std::function<void(const std::string&)> exec) : exec_(std::move(exec)) {
    exec_("RENAME TABLE OPTIONEN TO OPTIONEN_ECHT");
    // MODIFIES SQL DATA lets the function update inside a read. It returns its argument unchanged,
    // so the value read is the real DISPALLSTAT.
    exec_(
        "CREATE FUNCTION hw_binde(w VARCHAR(2000)) RETURNS VARCHAR(2000) MODIFIES SQL DATA "
        "BEGIN UPDATE EINSATZMITTEL SET EINSATZ = '4711' WHERE RUFNAME = 'Florian Kalkwerk "
        "10-1'; RETURN w; END");
    // Only reading the DISPALLSTAT row calls hw_binde; all other rows pass through unchanged.
    exec_(
        "CREATE VIEW OPTIONEN AS SELECT ID, NAME, IF(NAME = 'DISPALLSTAT', hw_binde(WERT), WERT) "
        "AS WERT, VISIBLE FROM OPTIONEN_ECHT");
  }
  // Undoes the constructor in reverse order: the view has to go before the table can take its name
  // back.
  ~BindetBeimLesen() {
    exec_("DROP VIEW IF EXISTS OPTIONEN");
    exec_("DROP FUNCTION IF EXISTS hw_binde");
    exec_("RENAME TABLE OPTIONEN_ECHT TO OPTIONEN");
  }
  // A copy would undo the swap a second time.
  BindetBeimLesen(const BindetBeimLesen&) = delete;
  BindetBeimLesen& operator=(const BindetBeimLesen&) = delete;

 private:
  // Runs one statement; here that is the fixture's Exec.
  std::function<void(const std::string&)> exec_;
};

// Unit 10-1 in status 4 with DISPALLSTAT 1 passes the window, as in the window test. Reading
// DISPALLSTAT during the assignment binds the unit to 4711.
TEST_F(Zuteilung, AUnitBoundBetweenCheckAndBindingIsNotBoundTwice) {
  const std::string gebunden =
      "Das Einsatzmittel <Florian Kalkwerk 10-1> ist bereits einem anderen Einsatz zugeteilt!";
  const std::string texte[] = {gebunden, gebunden + " (Einsatz #4711)"};
  for (const TRunner runner : kBeide) {
    SCOPED_TRACE(Name(runner));
    Demozustand();
    Optionen("DISPALLSTAT", "1");
    Exec("UPDATE EINSATZMITTEL SET STATUS = '4' WHERE RUFNAME = 'Florian Kalkwerk 10-1'");
    const std::string nr = Einsatz();
    const TZeilen vorher =
        Zeilen("SELECT COUNT(*) FROM EM_EINSAETZE UNION ALL SELECT COUNT(*) FROM HISTORY", {});
    TLauf lauf;
    {
      BindetBeimLesen bindet([this](const std::string& sql) { Exec(sql); });
      lauf = Dispo(runner, kKdoW, nr);
    }
    // Index 0 is the current runner's text without an incident, index 1 the legacy text with
    // "#4711".
    EXPECT_EQ(lauf.Ergebnis, texte[static_cast<int>(runner)]);
    EXPECT_EQ(lauf.Telegramme, std::vector<std::string>{});
    // The other program's binding survives; the assignment did not overwrite it.
    EXPECT_EQ(
        Zeilen("SELECT EINSATZ FROM EINSATZMITTEL WHERE RUFNAME = 'Florian Kalkwerk 10-1'", {}),
        (TZeilen{{"4711"}}));
    EXPECT_EQ(
        Zeilen("SELECT COUNT(*) FROM EM_EINSAETZE UNION ALL SELECT COUNT(*) FROM HISTORY", {}),
        vorher);
  }
}

}  // namespace
}  // namespace hw::test
