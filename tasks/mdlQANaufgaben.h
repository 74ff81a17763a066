// The legacy task runner, which the file-driven dispatch and the opening tasks of a new incident
// use: free functions, each the twin of an operation of the task runner (tasks/Aufgaben.h) with
// the differences that tasks/AufgabenRegeln.h lists (kAltAufgabenRegeln). Above all, every
// telegram is sent to the central server at once, in the order of the steps, so the same
// telegram can go out more than once.
#pragma once

#include <cstdint>
#include <string>

#include "takeover/Kontext.h"
#include "takeover/ResultSet.h"

namespace hw {

// Adds and starts the opening tasks of a new incident: the standard tasks of no unit with AUTOADD
// 1 (added) or 2 (started), in the order of their IDs, each logged at level 7 ("Aufgabe: " + NAME)
// after the line "Eröffnungsaufgaben hinzufügen:". Then sends "EINSATZ|AUFGABEN|" + number, also
// when there was no task, and "ALARM|AUSLOESEN" when a started task asks for the alarm. An error
// while the tasks run is logged at level 3 ("Fehler bei AddEroeffnungsAufgaben: " + the task's
// ID + ": " + message) and ends the run; what was done before stays. An error while opening the
// task query reaches the caller (TDatabaseError).
void AddEroeffnungsAufgaben(TKontext& k, const std::string& einsatznummer);

// The twin of TQANAufgabe::DoAufgabe for the current row of `dataRS`, with an alarm switch: off,
// a started task gets ALARM 0 and a task whose value begins with "07|", "53|" or "02|" is dropped.
// Started internal tasks are carried out with the user "Dispo" and keep RESULT NULL. Without a
// call sign, AUTOADD 2 and 4 start a task (3 only adds it). `bAlarmAusloesen` is set when an alarm
// task was released, never cleared.
void InsertAufgabe(TKontext& k, const TResultSet& dataRS, const std::string& einsatznummer,
                   const std::string& rufname, bool alarmschalter, bool& bAlarmAusloesen);

// The twin of the task runner's unit tasks (see TQANAufgabe::DispoEM): the unit's standard tasks
// for its status through InsertAufgabe. Returns "" or "Fehler beim Hinzufügen der EM-Aufgaben: "
// + message.
std::string InsertEMAufgaben(TKontext& k, const std::string& rufname,
                             const std::string& einsatznummer, const std::string& status,
                             bool alarmschalter);

// The twin of TQANAufgabe::Execute, with `user` in the journal entries, reminders and releases.
// Code -12 for a release that exists already sends "EINSATZ|FREIGABE|" + number + "|"; code -15
// assigns with the service's settings (k.EMOptionen). Throws as Execute.
void ExecAufgabe(TKontext& k, const std::string& einsatznummer, const std::string& user,
                 const std::string& wert, const std::string& text, std::int32_t anst_id);

// Adds a message to the situation `lage`, numbered after its earlier messages, and sends
// "UPDATE|LF|NEWMSG|" + lage.
void InsertLageNachricht(TKontext& k, const std::string& lage, const std::string& betreff,
                         const std::string& inhalt);

// The unit's primary radio terminal number, or "".
std::string ReadISSI(TKontext& k, const std::string& rufname);

}  // namespace hw
