// Execution of a proposal: the pre-assigned units' own tasks, the commitment of the units to the
// incident, the radio terminal numbers in the tasks, the release of the alarm tasks for the
// dispatch system's alarm component, the internal tasks carried out by a task runner, and the
// proposal's messages stored as task rows for the operators. Each block records its own error as
// a message, and the next block runs.
#include <algorithm>
#include <optional>
#include <string>

#include "platform/Text.h"
#include "proposal/Vorschlag.h"
#include "takeover/QANDatenbank.h"
#include "tasks/Aufgaben.h"

namespace hw {
namespace {

// The internal tasks that are started: every one with start mode 4, those with start mode 1 when
// they belong to a unit; not yet done.
constexpr std::string_view kInterneGestartet =
    "((daten = '4') OR (daten='1' and rufname is not null)) and (anst_id<-1) AND (einsatznummer = "
    ":enr) AND (free IS NULL)";

void EinheitenAufgaben(TDatabase& db, const TParams& enr) {
  ExecStatement(
      db,
      "INSERT INTO aufgaben  (EINSATZNUMMER, TEXT, ANST_ID, AUFGABEN_ID, ALARM, "
      "RUFNAME,WERT,ADD_TIME,ADD_USER,DATEN) SELECT :enr, NAME, ANST.ANSTEUERUNG_ID, ANST.ID, 1, "
      "em.rufname,ANST.DATEN,CURRENT_TIMESTAMP,'Vorschlag' AS ADD_USER, ANST.AUTOADD from "
      "STANDARD_AUFGABEN ANST INNER JOIN einsatzmittel EM ON (ANST.rufname = EM.rufname) where "
      "((locate(EM.status, ANST.in_status) > 0) OR (anst.in_status IS NULL) OR (anst.in_status = "
      "'')) AND (EM.vordisponiert = :enr);",
      enr);
}

// One em_einsaetze row per unit, in the order of the AAO's elements; a unit that the AAO lists
// twice comes at its first element. Units that the AAO does not name (by type, substitutes,
// special AAO) come first, by call sign.
void EinheitenEinsetzen(TDatabase& db, const std::string& enr, std::int32_t idAAO) {
  ExecStatement(
      db,
      " INSERT INTO em_einsaetze (rufname, einsatznummer, besatzung_1, "
      "besatzung_2,besatzung_3,besatzung_ges,personal,besatzung_pa) SELECT EM.rufname, "
      "EM.vordisponiert, EM.besatzung_1, EM.besatzung_2, EM.besatzung_3, EM.besatzung_ges, "
      "EM.personal, EM.besatzung_pa FROM einsatzmittel EM left join (SELECT rufname, MIN(id) AS "
      "id FROM em_vorschlag WHERE vorschlagid=:vid GROUP BY rufname) v on em.rufname=v.rufname "
      "WHERE (EM.vordisponiert = :enr) AND ((EM.einsatz IS NULL) OR (EM.einsatz = '')) order by "
      "v.id, EM.rufname;",
      {{"enr", enr}, {"vid", idAAO}});
  ExecStatement(db,
                "UPDATE Einsatzmittel EM SET EM.einsatz = EM.vordisponiert, EM.Einsatznummer = "
                "EM.vordisponiert, EM.vordisponiert = NULL WHERE(EM.vordisponiert = :enr) AND "
                "((EM.einsatz IS NULL) OR (EM.einsatz = ''));",
                {{"enr", enr}});
}

// Every ISSI in the value of a task not yet released becomes the primary terminal number of the
// task's unit (its first, by ID), or the empty text when there is none.
void TerminalnummernEinsetzen(TDatabase& db, const TParams& enr) {
  ExecStatement(db,
                "UPDATE aufgaben a SET a.wert = REPLACE(a.wert, 'ISSI', COALESCE((SELECT t.issi "
                "FROM tetra_endgeraete t WHERE (t.rufname = a.rufname) AND (t.PRIMAER = 1) ORDER "
                "BY t.ID LIMIT 1), '')) WHERE (a.einsatznummer = :enr) AND (a.free IS NULL) AND "
                "(a.wert LIKE '%ISSI%')",
                enr);
}

void AlarmaufgabenFreigeben(TDatabase& db, const TParams& enr, bool keinAlarm) {
  static constexpr std::string_view kFreigabe =
      "UPDATE aufgaben a SET free = 1 WHERE ((A.daten = '4') OR (A.daten='1' and a.rufname is not "
      "null)) and (a.anst_id>-2) AND (a.einsatznummer = :enr) AND (a.free IS NULL)";
  static const std::string kOhneAlarmcodes =
      std::string(kFreigabe) +
      " AND (WERT NOT LIKE '07|%' AND WERT NOT LIKE '53|%' AND WERT NOT LIKE '02|%')";
  ExecStatement(db, keinAlarm ? kOhneAlarmcodes : std::string(kFreigabe), enr);
}

// Carries out the started internal tasks in the order they were added. Each is closed as soon as
// it has run, and the runner's telegrams are taken over also when a later task fails, so that
// the next proposal for the incident runs none of them again and no telegram of a done task is
// lost.
void InterneAufgabenAusfuehren(TKontext& k, TQANVorschlag& v) {
  TQANAufgabe aufgabe(k);
  aufgabe.SetUsername("QANVorschlag");
  try {
    const auto rs = OpenQuery(k.Database,
                              "SELECT ID, ANST_ID,WERT,TEXT FROM AUFGABEN WHERE " +
                                  std::string(kInterneGestartet) + " ORDER BY ID",
                              {{"enr", v.ENR}});
    for (; !rs->Eof(); rs->Next()) {
      aufgabe.Execute(v.ENR, FieldAsStringDef(*rs, "WERT", ""), FieldAsStringDef(*rs, "TEXT", ""),
                      FieldAsIntegerDef(*rs, "ANST_ID", 0));
      ExecStatement(k.Database,
                    "UPDATE AUFGABEN SET FREE=1,RESULT=1,CLOSE_TIME=CURRENT_TIMESTAMP,CLOSE_USER="
                    "'Vorschlag' WHERE (ID = :id) AND (free IS NULL)",
                    {{"id", FieldAsIntegerDef(*rs, "ID", 0)}});
    }
  } catch (...) {
    v.AddTelegrammeStrings(aufgabe.Telegramme());
    throw;
  }
  v.AddTelegrammeStrings(aufgabe.Telegramme());
}

// The messages below severity 9, from the first not yet stored on, as task rows for the
// operators. A database error carries the statement's text, so a message may be longer than the
// task's text column: when the server refuses it as too long, it is stored again cut to the
// column's width, so that it and the messages after it still reach the operators (the record
// keeps it whole for the log). The width is read only then, so that messages that fit cost no
// further statement.
void MeldungenSpeichern(TDatabase& db, const TQANVorschlag& v) {
  constexpr unsigned kDataTooLong = 1406;  // the server's ER_DATA_TOO_LONG
  const auto speichern = [&](const std::string& text) {
    ExecStatement(db,
                  "INSERT INTO AUFGABEN (ALARM,EINSATZNUMMER, TEXT, ANST_ID,ADD_TIME,ADD_USER) "
                  "VALUES (-1,:enr,:meldung,-20,CURRENT_TIMESTAMP,'Vorschlag')",
                  {{"enr", v.ENR}, {"meldung", text}});
  };
  std::optional<TColumn> spalte;
  for (std::size_t i = static_cast<std::size_t>(std::max(v.iMeldungenAdded, 0));
       i < v.Meldungen.size(); ++i) {
    if (v.Meldungen[i].Severity >= kMeldungVerlauf) continue;
    const std::string& text = v.Meldungen[i].Meldung;
    try {
      speichern(text);
    } catch (const TDatabaseError& e) {
      if (e.Code() != kDataTooLong) throw;
      if (!spalte) {
        spalte =
            OpenQuery(db, "SELECT TEXT FROM AUFGABEN LIMIT 0", {}, {.Repeatable = true})->Column(0);
      }
      if (spalte->Type != TColumnType::VarChar && spalte->Type != TColumnType::FixedChar) throw;
      speichern(FirstCharacters(text, static_cast<std::size_t>(spalte->Length)));
    }
  }
}

}  // namespace

void TQANAlarmvorschlag::ExcuteVorschlag(TQANVorschlag& Vorschlag) {
  TDatabase& db = k_.Database;
  std::vector<TMeldung>& meldungen = Vorschlag.Meldungen;
  const TParams enr{{"enr", Vorschlag.ENR}};
  static constexpr std::string_view kEinheitenFehler =
      "Einsatzmittelbezogenen Aufgaben konnten nicht hinzugefügt werden: ";
  Schritt(meldungen, kEinheitenFehler, [&] { EinheitenAufgaben(db, enr); });
  Schritt(meldungen, kEinheitenFehler,
          [&] { EinheitenEinsetzen(db, Vorschlag.ENR, Vorschlag.idAAO); });
  Schritt(meldungen, "ISSIs konnten Aufgaben nicht zugewiesen werden: ", [&] {
    TerminalnummernEinsetzen(db, enr);
  });
  Schritt(meldungen, "Aufgaben konnten nicht gestartet werden: ", [&] {
    AlarmaufgabenFreigeben(db, enr, Vorschlag.bkeinAlarm);
  });
  Schritt(meldungen, "Fehler beim Starten der systeminternen Aufgaben: ", [&] {
    InterneAufgabenAusfuehren(k_, Vorschlag);
  });
  Schritt(meldungen,
          "Fehler beim Hinzufügen der Meldungen: ", [&] { MeldungenSpeichern(db, Vorschlag); });
}

}  // namespace hw
