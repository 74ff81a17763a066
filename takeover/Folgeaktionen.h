// The follow-up actions of an alarm that created or updated an incident: the units and standard
// tasks that the rule files emdispo.txt and aufgaben.txt name for the alarm text, then the dispatch
// proposal with its announcement, the incident monitor, the opening tasks of a new incident and the
// request to load the incident at a workstation. None of them throws; each logs its own failure.
//
// Telegrams of one alarm after the incident's own: the emdispo.txt assignments' at once (the
// unit's tasks, "UPDATE|EMITTEL|" + call sign + "|DISPO", "EINSATZ|UPDATE|" + number); after a
// proposal "EINSATZ|AUFGABEN|" + number, "ALARM|AUSLOESEN", "UPDATE|ANZEIGE", "UPDATE|EMITTEL|" +
// call sign + "|DISPO" per proposed unit and the proposal's collected telegrams; "UPDATE|ANZEIGE"
// for the monitor; the opening tasks' ("EINSATZ|AUFGABEN|" + number, and "ALARM|AUSLOESEN" when
// one asks for it); "EINSATZ|LOAD|" + number + "|" + workstation.
#pragma once

#include <string>

#include "takeover/Kontext.h"

namespace hw {

// DispoandAufgaben, then VorschlagAndStartAufgaben: what the alarm entry points run for every
// incident (the context's seam Folgeaktionen). `text` is the alarm text after its replacements
// (the XML document as received for XML alarms).
void Folgeaktionen(TKontext& k, const std::string& einsatznummer, const std::string& text,
                   bool neu);

// Units and tasks from the rule files of the program folder (read through k.RuleFiles; a missing
// file is skipped). Each line is KEY:=VALUE, split at the first ":=", nothing trimmed; a line
// whose KEY (not empty) occurs anywhere in `text` (letter case counts) applies, in file order:
//  - emdispo.txt: VALUE is a call sign; logs "EM <call sign> zuteilen." (level 6), assigns the
//    unit with the legacy assignment and the service's EMOptionen, and logs a refusal at level 5;
//  - aufgaben.txt: VALUE is the ID of a standard task; logs "Aufgabe hinzufügen: VALUE|number"
//    (level 5) and adds the task with the legacy runner (no unit, alarm switch on), which sends
//    nothing. An ID that names no standard task adds nothing (level 3), and a task the incident
//    has already (GleicheAufgabeImEinsatz) is not added again (level 5).
// The first error ends both files (level 3, "Fehler bei DispoandAufgaben: " + message). Returns
// whether an added task was released for alarming, also after an error: its "ALARM|AUSLOESEN" is
// still to be sent.
bool DispoandAufgaben(TKontext& k, const std::string& einsatznummer, const std::string& text);

// Unless OPTIONEN says storm mode ("UNWETTERMODUS" is "1"; level-5 line): the dispatch proposal
// (Vorschlag/Aktiv), the monitor entry ("EINSATZANZEIGE" = number, "UPDATE|ANZEIGE";
// Vorschlag/Monitor), the opening tasks of a new incident (an updated one gets a level-5 line
// instead) and "EINSATZ|LOAD|" + number + "|" + Vorschlag/Platz (Vorschlag/Load).
// `alarmOffen`: tasks were released for alarming before (DispoandAufgaben); when no proposal
// announced an alarm since (storm mode, proposal off, AAO inactive, proposal failed),
// "ALARM|AUSLOESEN" is sent for them where the proposal's would have gone. The first error ends
// the rest (level 3, "Fehler bei VorschlagAndStartAufgaben: " + message).
void VorschlagAndStartAufgaben(TKontext& k, const std::string& einsatznummer, bool neu,
                               bool alarmOffen);

// The dispatch proposal for the incident (unless OPTIONEN's AAOTIME is "AAO inaktiv"; level-5
// line): the engine with assignable statuses 1 and 2, the understaffed period from
// BEGINN_UNTERBESETZT to ENDE_UNTERBESETZT (times of day, default 07:00 and 17:00) and the
// extended proposal, made and executed; its AAO, messages and units logged at level 5; the
// telegrams "EINSATZ|AUFGABEN|" + number, "ALARM|AUSLOESEN", "UPDATE|ANZEIGE"; a HISTORY row
// per proposed unit (RUFNAME, MELDUNG number + " +", MELDUNG_KURZ number, KANAL "#");
// "UPDATE|EMITTEL|" + call sign + "|DISPO" per proposed unit; the proposal's telegrams. The first
// error ends the rest (level 3, "Fehler bei Vorschlag: " + message), also a time that is no time
// of day, which ends it before the proposal. Returns whether "ALARM|AUSLOESEN" was sent.
bool RunVorschlag(TKontext& k, const std::string& einsatznummer);

}  // namespace hw
