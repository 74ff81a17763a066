// When an incident has a task already: the one rule by which a second alarm for an incident, and
// a second source of tasks within one alarm (the task file of the follow-up actions, the dispatch
// proposal), neither doubles a task nor releases or runs it twice.
#pragma once

#include <string>
#include <string_view>

namespace hw {

// An SQL condition, true when the incident bound as ":enr" has a task of no unit with the control
// code `ansteuerung` and the text `text` (two SQL expressions of the statement around it, NULL
// equal to NULL) that is open or released, or was done; a task closed with another result (failed
// or called off) does not count.
inline std::string GleicheAufgabeImEinsatz(std::string_view ansteuerung, std::string_view text) {
  return "EXISTS (SELECT 1 FROM aufgaben A WHERE (A.EINSATZNUMMER = :enr) AND ((A.RUFNAME IS "
         "NULL) OR (A.RUFNAME = '')) AND (A.ANST_ID <=> " +
         std::string(ansteuerung) + ") AND (A.TEXT <=> " + std::string(text) +
         ") AND ((A.CLOSE_TIME IS NULL) OR (A.RESULT IS NULL) OR (A.RESULT = '1')))";
}

}  // namespace hw
