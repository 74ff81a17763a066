// The task runner: carries out the internal tasks of an incident (control code -2 or lower) at
// once, decides for a standard task what happens when a unit is assigned (added, released for the
// alarm component, or carried out), and assigns units with their status checks. It collects its
// notification telegrams for its creator, who forwards them after the work; it keeps no other
// state between calls. Everything is written in auto-commit mode, so an error in the middle of a
// task leaves the statements before it in place.
//
// The legacy task runner (tasks/mdlQANaufgaben.h, tasks/mdlEinsatzmittel.h) is this class with
// the rules of tasks/AufgabenRegeln.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "takeover/Kontext.h"
#include "takeover/ResultSet.h"
#include "tasks/AufgabenRegeln.h"
#include "tasks/EinsatzmittelOptionen.h"

namespace hw {

class TQANAufgabe {
 public:
  // Opens nothing; every statement goes to k.Database. `k` must outlive the runner.
  explicit TQANAufgabe(TKontext& k) : TQANAufgabe(k, kAufgabenRegeln) {}
  TQANAufgabe(const TQANAufgabe&) = delete;
  TQANAufgabe& operator=(const TQANAufgabe&) = delete;

  // Written into the ADD_USER columns of journal entries, reminders and releases.
  const std::string& Username() const { return sUsername; }
  void SetUsername(std::string username) { sUsername = std::move(username); }
  // The telegrams collected so far, in the order of their first addition, each text once
  // (compared without regard to letter case).
  const std::vector<std::string>& Telegramme() const { return slTelegramme; }

  // Carries out one internal task of the incident: first the journal entry "Ausgeführt: " + text
  // (whatever the incident's status, no telegram), then by control code:
  // -2 shows the incident on the monitor `wert`; -6 opens the template `wert` filled for the
  // incident with the desktop's opener; -7 and -8 hand the incident to the user `wert`; -9 adds a
  // patient; -12 releases the incident to the user role `wert` (once); -13 posts the protocol
  // named `wert` to every active permanent situation; -14 creates a reminder due in `wert`
  // minutes; -15 assigns the unit `wert` (its refusal text is dropped). Other codes write only the
  // journal entry. Throws after the rows written so far: TDatabaseError, the protocol engine's
  // errors (-6, -13), std::invalid_argument for an incident number that is no integer (-6, -13)
  // or minutes that are no integer (-14). A program that cannot be started for -6 is logged at
  // level 3 and does not throw.
  void Execute(const std::string& einsatznummer, const std::string& wert, const std::string& text,
               std::int32_t anst_id);

  // Handles the standard task in the current row of `dataRS` (a STANDARD_AUFGABEN row) for the
  // incident, for the unit `rufname` or for no unit (empty). Unless its SQL_FILTER (run with
  // :EINSATZNUMMER bound) returns no row, the task is added pending, or started: an internal task
  // is written as done and carried out (Execute), an alarm task is released and sets
  // `bAlarmAusloesen`. A filter that fails, or that has no parameter :EINSATZNUMMER, lets the task
  // apply. Other errors reach the caller.
  void DoAufgabe(const TResultSet& dataRS, const std::string& einsatznummer,
                 const std::string& rufname, bool& bAlarmAusloesen);

  // Assigns the unit to the incident with the assignment settings as OPTIONEN holds them now.
  // Returns "" when it was assigned and its tasks were added, a refusal text when the incident or
  // the unit does not allow it (nothing written, no telegram), or "Fehler beim Hinzufügen der
  // EM-Aufgaben: " + message when the unit was assigned but its tasks failed. Telegrams: the
  // previous incident's "EINSATZ|UPDATE|" when it was ended, the unit's tasks, "UPDATE|EMITTEL|" +
  // call sign + "|DISPO", "EINSATZ|UPDATE|" + number. Throws TDatabaseError.
  std::string DispoEM(const std::string& rufname, const std::string& einsatznummer);

 protected:
  // A runner with the given rules (kAufgabenRegeln or kAltAufgabenRegeln); `regeln` must outlive
  // it.
  TQANAufgabe(TKontext& k, const TAufgabenRegeln& regeln) : k_(k), regeln_(regeln) {}

  // DoAufgabe with an alarm switch: off, a started task gets ALARM 0 and a task whose value
  // begins with "07|", "53|" or "02|" is dropped. `bAlarmAusloesen` is only ever set, never
  // cleared, so that it tells whether any started task asks for the alarm.
  void DoAufgabe(const TResultSet& dataRS, const std::string& einsatznummer,
                 const std::string& rufname, bool alarmschalter, bool& bAlarmAusloesen);
  // The unit's standard tasks that apply in `status` (the unit's status before the assignment;
  // the empty status matches only the tasks that name no status), each through DoAufgabe; then
  // "EINSATZ|AUFGABEN|" + number when there was one, and "ALARM|AUSLOESEN" when a started task
  // asks for it. Returns "" or "Fehler beim Hinzufügen der EM-Aufgaben: " + message; what was
  // done before an error stays.
  std::string AddEMAufgaben(const std::string& rufname, const std::string& einsatznummer,
                            const std::string& status, bool alarmschalter);
  // DispoEM with the given settings.
  std::string DispoEM(const std::string& rufname, const std::string& einsatznummer,
                      const TEinsatzmittelOptionen& optionen);
  // Adds a message to the situation `lage`, numbered after the situation's earlier messages, and
  // "UPDATE|LF|NEWMSG|" + lage.
  void AddLageNachricht(const std::string& lage, const std::string& betreff,
                        const std::string& inhalt);
  // The unit's primary radio terminal number, or "".
  std::string GetISSI(const std::string& rufname);

 private:
  // Execute with the user of its journal entry, reminder and release.
  void Ausfuehren(const std::string& einsatznummer, const std::string& wert,
                  const std::string& text, std::int32_t anst_id, const std::string& user);
  void AddTelegramm(const std::string& text);
  void Oeffnen(const std::string& ziel);
  std::string Zugeteilt(const std::string& rufname);

  TKontext& k_;
  const TAufgabenRegeln& regeln_;
  std::vector<std::string> slTelegramme;
  std::string sUsername = "AAO-Thread";
};

}  // namespace hw
