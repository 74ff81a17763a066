// The tasks a proposal adds to the incident: the object's catalogue tasks, the AAO's manual and
// catalogue tasks, and those of a special AAO. Catalogue tasks are copied with their start mode
// (DATEN), which execution uses to release or carry them out; manual tasks (control codes -1 and
// -10) are left to the operators.
#include <string>

#include "proposal/Vorschlag.h"
#include "takeover/QANDatenbank.h"
#include "tasks/GleicheAufgabe.h"

namespace hw {
namespace {

// Keeps a task out that the incident has already (GleicheAufgabeImEinsatz).
std::string NeueAufgabe(std::string_view ansteuerung, std::string_view text) {
  return " AND NOT " + GleicheAufgabeImEinsatz(ansteuerung, text);
}

// The catalogue tasks that `quelle` (the join of STANDARD_AUFGABEN ANST with the table of the
// elements V, and the condition) selects. Tasks are added in the order of their elements, so that
// the internal ones run in that order.
std::string KatalogAufgaben(std::string_view quelle) {
  return "INSERT INTO aufgaben (EINSATZNUMMER, WERT, TEXT, ANST_ID, AUFGABEN_ID, "
         "ALARM,ADD_TIME,ADD_USER,DATEN) SELECT :enr, ANST.Daten, NAME, ANST.ANSTEUERUNG_ID, -1, "
         "1,CURRENT_TIMESTAMP,'Vorschlag' AS ADD_USER, ANST.AUTOADD from STANDARD_AUFGABEN ANST "
         "INNER JOIN " +
         std::string(quelle) + NeueAufgabe("ANST.ANSTEUERUNG_ID", "ANST.NAME") + " ORDER BY V.ID;";
}

// Tasks of control code -10 are never alarmed.
constexpr std::string_view kOhneAlarm =
    "UPDATE AUFGABEN SET ALARM=0 WHERE ANST_ID=-10 AND EINSATZNUMMER=:enr;";

}  // namespace

void TQANAlarmvorschlag::AddAufgaben() {
  TQANVorschlag& rec = recAktuellerEinsatz;
  TDatabase& db = k_.Database;
  if (rec.iObjektID >= 0) {
    Schritt(rec.Meldungen, "Objektaufgaben konnten nicht hinzugefügt werden: ", [&] {
      static const std::string kObjekt = KatalogAufgaben(
          "OBJEKTAUFGABEN V ON (V.AUFGABENID = ANST.ID) where (V.OBJEKTID = :objektid)");
      ExecStatement(db, kObjekt, {{"enr", rec.ENR}, {"objektid", rec.iObjektID}});
      ExecStatement(db, kOhneAlarm, {{"enr", rec.ENR}});
    });
  }
  if (rec.idAAO < 0) return;
  Schritt(rec.Meldungen, "Manuelle Aufgaben konnten nicht hinzugefügt werden: ", [&] {
    static const std::string kManuell =
        "INSERT INTO aufgaben (EINSATZNUMMER, TEXT, ANST_ID, AUFGABEN_ID, ALARM) SELECT :enr, "
        "v.wert, -1, -1, 0 from em_vorschlag V where (V.vorschlagid = :aaoid) AND (V.typ = "
        "'MAN')" +
        NeueAufgabe("-1", "V.wert") + " ORDER BY V.ID;";
    ExecStatement(db, kManuell, {{"enr", rec.ENR}, {"aaoid", rec.idAAO}});
  });
  Schritt(rec.Meldungen, "Automatisierte Aufgaben konnten nicht hinzugefügt werden: ", [&] {
    static const std::string kKatalog = KatalogAufgaben(
        "em_vorschlag V ON (V.AUFGABEN_ID = ANST.ID) where (V.vorschlagid = :aaoid) AND (V.typ = "
        "'ANST') and (V.nur_unterbesetzt = :unterbesetzt or v.nur_unterbesetzt=0 or "
        "v.nur_unterbesetzt is null)");
    ExecStatement(db, kKatalog,
                  {{"enr", rec.ENR}, {"aaoid", rec.idAAO}, {"unterbesetzt", rec.iUnterbesetzt}});
    ExecStatement(db, kOhneAlarm, {{"enr", rec.ENR}});
  });
}

void TQANAlarmvorschlag::AddSonderAAOAufgaben(std::int32_t aaoId) {
  TDatabase& db = k_.Database;
  const TParams params{{"enr", recAktuellerEinsatz.ENR}, {"aaoid", aaoId}};
  static const std::string kKatalog = KatalogAufgaben(
      "AAO_ELEMENTE V ON (V.AUFGABEN_ID = ANST.ID) where (V.AAO_ID = :aaoid) AND (V.typ = "
      "'ANST')");
  static const std::string kManuell =
      "INSERT INTO aufgaben (EINSATZNUMMER, TEXT, ANST_ID, ALARM,ADD_TIME,ADD_USER) SELECT :enr, "
      "WERT, -10, 0,CURRENT_TIMESTAMP,'Vorschlag' AS ADD_USER from  AAO_ELEMENTE V  where "
      "(V.AAO_ID = :aaoid) AND (V.typ = 'MAN')" +
      NeueAufgabe("-10", "V.WERT") + " ORDER BY V.ID;";
  ExecStatement(db, kKatalog, params);
  ExecStatement(db, kOhneAlarm, {{"enr", recAktuellerEinsatz.ENR}});
  ExecStatement(db, kManuell, params);
}

}  // namespace hw
