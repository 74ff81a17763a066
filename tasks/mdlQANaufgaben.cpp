// The legacy task runner: each function runs the task runner's code with the legacy rules.
#include "tasks/mdlQANaufgaben.h"

#include <exception>

#include "takeover/QANDatenbank.h"
#include "tasks/AltAufgabenlauf.h"

namespace hw {

// One runner and one alarm flag serve every row. If several started tasks ask for the alarm, a
// single "ALARM|AUSLOESEN" still goes out, after the task notice.
void AddEroeffnungsAufgaben(TKontext& k, const std::string& einsatznummer) {
  k.Log.Add(7, "Eröffnungsaufgaben hinzufügen:");
  // In the order of their IDs, which their telegrams follow.
  const auto rs = OpenQuery(k.Database,
                            "SELECT * FROM STANDARD_AUFGABEN WHERE (AUTOADD=1 OR AUTOADD=2) AND "
                            "RUFNAME IS NULL ORDER BY ID");
  TAltAufgabenlauf lauf(k);
  // Starts false. DoAufgabe only ever sets it, so it reports whether any row released an alarm.
  bool alarm = false;
  try {
    for (; !rs->Eof(); rs->Next()) {
      k.Log.Add(7, "Aufgabe: " + FieldAsStringDef(*rs, "NAME", ""));
      // Passes an empty call sign, so AUTOADD decides whether the task is only added or also
      // started. The alarm switch is on, so a started task keeps its alarm.
      lauf.DoAufgabe(*rs, einsatznummer, "", true, alarm);
    }
    // This stays inside the try, so an error in any row skips both notices. The rows before it
    // remain stored.
    NotifyServer(k, "EINSATZ|AUFGABEN|" + einsatznummer);
    if (alarm) NotifyServer(k, "ALARM|AUSLOESEN");
  } catch (const std::exception& e) {
    // The result set is left on the row whose step threw, so its ID names the failing task.
    k.Log.Add(3, "Fehler bei AddEroeffnungsAufgaben: %s: %s",
              {FieldAsStringDef(*rs, "ID", ""), e.what()});
  }
}

void InsertAufgabe(TKontext& k, const TResultSet& dataRS, const std::string& einsatznummer,
                   const std::string& rufname, bool alarmschalter, bool& bAlarmAusloesen) {
  // Uses a fresh runner for each call. The caller's flag is passed straight through, so a flag
  // that is already true stays true.
  TAltAufgabenlauf(k).DoAufgabe(dataRS, einsatznummer, rufname, alarmschalter, bAlarmAusloesen);
}

std::string InsertEMAufgaben(TKontext& k, const std::string& rufname,
                             const std::string& einsatznummer, const std::string& status,
                             bool alarmschalter) {
  return TAltAufgabenlauf(k).AddEMAufgaben(rufname, einsatznummer, status, alarmschalter);
}

void ExecAufgabe(TKontext& k, const std::string& einsatznummer, const std::string& user,
                 const std::string& wert, const std::string& text, std::int32_t anst_id) {
  TAltAufgabenlauf lauf(k);
  // Must come before Execute, which writes this name into the journal entries, reminders and
  // releases it makes.
  lauf.SetUsername(user);
  lauf.Execute(einsatznummer, wert, text, anst_id);
}

void InsertLageNachricht(TKontext& k, const std::string& lage, const std::string& betreff,
                         const std::string& inhalt) {
  TAltAufgabenlauf(k).AddLageNachricht(lage, betreff, inhalt);
}

std::string ReadISSI(TKontext& k, const std::string& rufname) {
  return TAltAufgabenlauf(k).GetISSI(rufname);
}

}  // namespace hw
