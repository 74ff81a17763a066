// Writes the lines of a field list into one row: an incident of EINSAETZE or a fire-alarm-system
// record of BMA_ALARME. Values from the alarm are bound parameters; fragments of the fixed-text
// files are the administrator's SQL and go to the server as they stand.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "evaluation/Feldliste.h"
#include "takeover/Kontext.h"

namespace hw {

// The row a field list is written into: the table and its key column (fixed texts of the code)
// and the key's value (digits only).
struct TZielzeile {
  std::string_view Tabelle;
  std::string_view Schluessel;
  std::string Wert;
};

// Told of every update that failed: the text form of what was written, and the error message.
using TZeilenfehler = std::function<void(const std::string& text, const std::string& meldung)>;

// Writes every line of `feldliste` into the row, the tag part's lines first, then the fixed
// part's fragments, each in its own UPDATE, so that a later line overrides an earlier one. Logs
// "Execute :" and the line's text form at level 7 before each. A line that fails is reported to
// `fehler` and the next line follows. A failing line of several assignments is reported once as
// a whole and then written one assignment at a time, each one that fails again reported on its
// own, so one bad value does not lose the others. A fragment is the body of the SET clause,
// followed by a line break so that a comment at its end cannot swallow the row condition.
// Never throws for a failed update; throws std::invalid_argument for a key that is not a number.
void SchreibeFeldliste(TKontext& k, const TZielzeile& ziel, const TFeldliste& feldliste,
                       const TZeilenfehler& fehler);

}  // namespace hw
