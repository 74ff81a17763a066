// What sets the two task runners apart: TQANAufgabe (tasks/Aufgaben.h), which the dispatch
// proposal uses, and the legacy runner of tasks/mdlQANaufgaben.h and tasks/mdlEinsatzmittel.h,
// which the file-driven dispatch and the opening tasks of a new incident use. Everything not in
// this record is the same code. One more difference lies in the callers' hands: only the legacy
// runner takes an alarm switch (off: started tasks get ALARM 0, and tasks whose value begins
// with "07|", "53|" or "02|" are dropped); TQANAufgabe always runs with the switch on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "takeover/Kontext.h"
#include "tasks/EinsatzmittelOptionen.h"
#include "tasks/QANReportEngineSimple.h"
#include "tasks/mdlReportEngine.h"

namespace hw {

struct TAufgabenRegeln {
  // Telegrams: collected for the creator, each text once whatever its letter case (false), or
  // sent to the central server at once, every time (true).
  bool TelegrammeSofort;
  // AUTOADD values under which a task without a call sign starts at once; with a call sign it is
  // "1" for both.
  std::string_view StartOhneRufname;
  // The user of the journal entries, reminders and releases of the tasks DoAufgabe starts: the
  // runner's user name when empty.
  std::string_view StartUser;
  // RESULT of an internal task that DoAufgabe starts: "1", or NULL when false.
  bool StartResultEins;
  // Code -12 when the release exists already: "EINSATZ|FREIGABE|" + number + "|" is sent anyway.
  bool FreigabeOhneIdMelden;
  // The protocol engine (TQANReportEngineSimple or TReportEngine): the protocol `name` of code
  // -13, and the template `text` of code -6, filled for the incident.
  std::string (*Protokoll)(TKontext& k, std::string_view name, std::int32_t einsatznummer);
  std::string (*Vorlage)(TKontext& k, std::string_view text, std::int32_t einsatznummer);
  // The unit status settings of an assignment (code -15): read now, or the service's record.
  TEinsatzmittelOptionen (*Einsatzmitteloptionen)(TKontext& k);
  // Unit assignment: an empty call sign or incident number does nothing and gives "".
  bool LeereAngabenUebergehen;
  // Unit assignment: a unit that already has an EM_EINSAETZE record for the incident (active or
  // not) is refused instead of being assigned again.
  bool MehrfachzuteilungAbweisen;
  // Refusal texts of the unit assignment for an unknown unit and for a bound one (`einsatz` is
  // the incident the unit is bound to).
  std::string (*TextUnbekannt)(std::string_view rufname);
  std::string (*TextZugeteilt)(std::string_view rufname, std::string_view einsatz);
};

inline constexpr TAufgabenRegeln kAufgabenRegeln{
    .TelegrammeSofort = false,
    .StartOhneRufname = "234",
    .StartUser = "",
    .StartResultEins = true,
    .FreigabeOhneIdMelden = false,
    .Protokoll =
        [](TKontext& k, std::string_view name, std::int32_t nr) {
          return TQANReportEngineSimple(k).GenerateProtokoll(name, nr);
        },
    .Vorlage = [](TKontext& k, std::string_view text,
                  std::int32_t nr) { return TQANReportEngineSimple(k).ReplaceTagsStd(text, nr); },
    .Einsatzmitteloptionen = [](TKontext& k) { return LoadEinsatzmittelOptionen(k.Database); },
    .LeereAngabenUebergehen = false,
    .MehrfachzuteilungAbweisen = false,
    .TextUnbekannt = [](std::string_view) -> std::string {
      return "Fahrzeug nicht im System gefunden!";
    },
    .TextZugeteilt =
        [](std::string_view rufname, std::string_view) {
          return "Das Einsatzmittel <" + std::string(rufname) +
                 "> ist bereits einem anderen Einsatz zugeteilt!";
        },
};

inline constexpr TAufgabenRegeln kAltAufgabenRegeln{
    .TelegrammeSofort = true,
    .StartOhneRufname = "24",
    .StartUser = "Dispo",
    .StartResultEins = false,
    .FreigabeOhneIdMelden = true,
    .Protokoll = [](TKontext& k, std::string_view name,
                    std::int32_t nr) { return TReportEngine(k).GenerateProtokoll(name, nr); },
    .Vorlage = [](TKontext& k, std::string_view text,
                  std::int32_t nr) { return TReportEngine(k).ReplaceTagsStd(text, nr); },
    .Einsatzmitteloptionen = [](TKontext& k) { return k.EMOptionen; },
    .LeereAngabenUebergehen = true,
    .MehrfachzuteilungAbweisen = true,
    .TextUnbekannt =
        [](std::string_view rufname) {
          return "Einsatzmittel <" + std::string(rufname) + "> nicht im System gefunden!";
        },
    .TextZugeteilt =
        [](std::string_view rufname, std::string_view einsatz) {
          return "Das Einsatzmittel <" + std::string(rufname) +
                 "> ist bereits einem anderen Einsatz zugeteilt! (Einsatz #" +
                 std::string(einsatz) + ")";
        },
};

}  // namespace hw
