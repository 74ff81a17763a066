// The unit assignment of the task runner: checks the incident and the unit, binds the unit, opens
// its unit-incident record, ends the unit's previous incident when it was that incident's last
// active unit, and adds the unit's standard tasks.
#include <string>
#include <string_view>

#include "takeover/QANDatenbank.h"
#include "tasks/Aufgaben.h"

namespace hw {
namespace {

// When a unit counts as free. The check and the binding use the same condition, so that a unit
// that another program binds between the two is never bound to a second incident.
constexpr std::string_view kFrei = "(EINSATZ IS NULL OR EINSATZ = '')";
const std::string kEinheitLesen =
    "SELECT STATUS, EINSATZ, EINSATZNUMMER, ZEITSTEMPEL, PERSONAL, BESATZUNG_1, BESATZUNG_2, "
    "BESATZUNG_3, BESATZUNG_GES, " +
    std::string(kFrei) + " AS FREI FROM EINSATZMITTEL WHERE RUFNAME = :RUFNAME";
const std::string kEinheitBinden =
    "UPDATE EINSATZMITTEL SET EINSATZ = :ENR, EINSATZNUMMER = :ENR, ABSCHNITT = NULL, AUFTRAG = "
    "NULL, VORDISPONIERT = NULL, ABSCHNITTZEITSTEMPEL = CURRENT_TIMESTAMP WHERE RUFNAME = "
    ":RUFNAME AND " +
    std::string(kFrei);

// The statuses in the order of an incident, whose first two mark the times of the unit-incident
// record (STATUS1, STATUS2), whatever order the settings give.
constexpr std::string_view kStatusfolge = "347812";

// Where `status` stands in `reihenfolge`, counted from 1; 0 when it does not occur. The empty text
// is no status and stands nowhere.
std::size_t Position(std::string_view status, std::string_view reihenfolge) {
  if (status.empty()) return 0;
  const std::size_t p = reihenfolge.find(status);
  return p == std::string_view::npos ? 0 : p + 1;
}

// Incident statuses to which no unit is assigned, with the refusal.
struct TEinsatzAbweisung {
  std::string_view Status, Text;
};
constexpr TEinsatzAbweisung kEinsatzAbweisungen[] = {
    {"Geschlossen", "Der Einsatz ist bereits abgeschlossen."},
    {"Unwetter", "Einem geparkten Unwettereinsatz kann kein EM zugewiesen werden."},
    {"Termin", "Einem nicht eröffneten Termineinsatz kann kein EM zugewiesen werden."},
};

constexpr const char* kEmEinsatzStatus1 =
    "INSERT INTO EM_EINSAETZE (RUFNAME,EINSATZNUMMER,STATUS1,BESATZUNG_1,BESATZUNG_2,BESATZUNG_3,"
    "BESATZUNG_GES,PERSONAL) VALUES (:RUFNAME, :EINSATZNUMMER, :STATUS1, :BESATZUNG_1, "
    ":BESATZUNG_2, :BESATZUNG_3, :BESATZUNG_GES, :PERSONAL) RETURNING ID";
constexpr const char* kEmEinsatzStatus2 =
    "INSERT INTO EM_EINSAETZE (RUFNAME,EINSATZNUMMER,STATUS2,BESATZUNG_1,BESATZUNG_2,BESATZUNG_3,"
    "BESATZUNG_GES,PERSONAL) VALUES (:RUFNAME, :EINSATZNUMMER, :STATUS2, :BESATZUNG_1, "
    ":BESATZUNG_2, :BESATZUNG_3, :BESATZUNG_GES, :PERSONAL) RETURNING ID";
constexpr const char* kEmEinsatz =
    "INSERT INTO EM_EINSAETZE (RUFNAME,EINSATZNUMMER,BESATZUNG_1,BESATZUNG_2,BESATZUNG_3,"
    "BESATZUNG_GES,PERSONAL) VALUES (:RUFNAME, :EINSATZNUMMER, :BESATZUNG_1, :BESATZUNG_2, "
    ":BESATZUNG_3, :BESATZUNG_GES, :PERSONAL) RETURNING ID";

}  // namespace

std::string TQANAufgabe::DispoEM(const std::string& rufname, const std::string& einsatznummer) {
  return DispoEM(rufname, einsatznummer, regeln_.Einsatzmitteloptionen(k_));
}

std::string TQANAufgabe::DispoEM(const std::string& rufname, const std::string& nr,
                                 const TEinsatzmittelOptionen& optionen) {
  TDatabase& db = k_.Database;
  if (regeln_.LeereAngabenUebergehen && (rufname.empty() || nr.empty())) return "";

  const TParams beide{{"ENR", nr}, {"RUFNAME", rufname}};
  {
    const auto rs = OpenQuery(db, "SELECT STATUS FROM EINSAETZE WHERE EINSATZNUMMER = :ENR",
                              TParams{{"ENR", nr}});
    const std::string einsatzstatus = rs->Eof() ? "" : rs->Field(0).AsString();
    for (const TEinsatzAbweisung& a : kEinsatzAbweisungen) {
      if (einsatzstatus == a.Status) return std::string(a.Text);
    }
  }
  if (regeln_.MehrfachzuteilungAbweisen &&
      !OpenQuery(db,
                 "SELECT 1 FROM EM_EINSAETZE WHERE EINSATZNUMMER = :ENR AND RUFNAME = :RUFNAME "
                 "LIMIT 1",
                 beide)
           ->Eof()) {
    return "Das Einsatzmittel <" + rufname +
           "> ist bereits im Einsatz vorhanden, eine eventuelle Mehrfachzuteilung erfolgt nicht!";
  }

  const auto em = OpenQuery(db, kEinheitLesen, TParams{{"RUFNAME", rufname}});
  if (em->Eof()) return regeln_.TextUnbekannt(rufname);
  const std::string status = FieldAsStringDef(*em, "STATUS", "");
  const std::string vorher = FieldAsStringDef(*em, "EINSATZNUMMER", "");
  if (status == optionen.NichtEinsatzklarStatus) {
    return "Das Einsatzmittel <" + rufname + "> ist nicht einsatzklar!";
  }
  if (!FieldAsBooleanDef(*em, "FREI", false)) {
    return regeln_.TextZugeteilt(rufname, FieldAsStringDef(*em, "EINSATZ", ""));
  }
  const std::size_t p = Position(status, optionen.Statusreihenfolge);
  if (p > 1 && p + 1 < optionen.Statusreihenfolge.size() &&
      GetOption(db, "DISPALLSTAT", "0") == "0") {
    return "Das Einsatzmittel <" + rufname + "> kann in diesem Status nicht zugeteilt werden!";
  }

  if (ExecStatement(db, kEinheitBinden, beide) == 0) {
    return Zugeteilt(rufname);  // bound by another program since the check
  }

  // A unit without a status time is recorded without one (NULL).
  TValue statuszeit;
  if (!FieldIsNull(*em, "ZEITSTEMPEL")) statuszeit = em->FieldByName("ZEITSTEMPEL").AsDateTime();
  TParams eintrag{{"RUFNAME", rufname},
                  {"EINSATZNUMMER", nr},
                  {"BESATZUNG_1", FieldAsIntegerDef(*em, "BESATZUNG_1", 0)},
                  {"BESATZUNG_2", FieldAsIntegerDef(*em, "BESATZUNG_2", 0)},
                  {"BESATZUNG_3", FieldAsIntegerDef(*em, "BESATZUNG_3", 0)},
                  {"BESATZUNG_GES", FieldAsIntegerDef(*em, "BESATZUNG_GES", 0)},
                  {"PERSONAL", FieldAsStringDef(*em, "PERSONAL", "")}};
  const char* insert = kEmEinsatz;
  switch (Position(status, kStatusfolge)) {
    case 1:
      insert = kEmEinsatzStatus1;
      eintrag.Set("STATUS1", statuszeit);
      break;
    case 2:
      insert = kEmEinsatzStatus2;
      eintrag.Set("STATUS2", statuszeit);
      break;
    default:
      break;
  }
  const std::string id = OpenQuery(db, insert, eintrag)->Field(0).AsString();

  ExecStatement(db,
                "INSERT INTO HISTORY (RUFNAME, MELDUNG, MELDUNG_KURZ, KANAL) VALUES (:RUFNAME, "
                ":MELDUNG, :ENR, '#')",
                TParams{{"RUFNAME", rufname}, {"MELDUNG", nr + " +"}, {"ENR", nr}});

  if (!vorher.empty()) {
    const TParams alt{{"ALT", vorher}, {"RUFNAME", rufname}, {"ID", id}};
    ExecStatement(db,
                  "UPDATE EM_EINSAETZE SET AKTIV = 0 WHERE EINSATZNUMMER = :ALT AND RUFNAME = "
                  ":RUFNAME AND ID <> :ID",
                  alt);
    const bool letztes =
        OpenQuery(db, "SELECT COUNT(*) FROM EM_EINSAETZE WHERE EINSATZNUMMER = :ALT AND AKTIV = 1",
                  TParams{{"ALT", vorher}})
            ->Field(0)
            .AsInt64() == 0;
    // A closed incident stays closed: ending it would open it to journal entries again.
    if (letztes && ExecStatement(db,
                                 "UPDATE EINSAETZE SET STATUS = 'Beendet' WHERE EINSATZNUMMER = "
                                 ":ALT AND (STATUS IS NULL OR STATUS <> 'Geschlossen')",
                                 TParams{{"ALT", vorher}}) > 0) {
      AddTelegramm("EINSATZ|UPDATE|" + vorher);
    }
  }

  const std::string ergebnis = AddEMAufgaben(rufname, nr, status, true);
  AddTelegramm("UPDATE|EMITTEL|" + rufname + "|DISPO");
  AddTelegramm("EINSATZ|UPDATE|" + nr);
  return ergebnis;
}

std::string TQANAufgabe::Zugeteilt(const std::string& rufname) {
  const auto rs =
      OpenQuery(k_.Database, "SELECT EINSATZ FROM EINSATZMITTEL WHERE RUFNAME = :RUFNAME",
                TParams{{"RUFNAME", rufname}});
  return regeln_.TextZugeteilt(rufname, FieldAsStringDef(*rs, "EINSATZ", ""));
}

}  // namespace hw
