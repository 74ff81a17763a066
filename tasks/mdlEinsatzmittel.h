// The legacy unit assignment, which the file-driven dispatch and the legacy task runner use, and
// the service's unit status settings it assigns with (tasks/EinsatzmittelOptionen.h).
#pragma once

#include <string>

#include "takeover/Kontext.h"
#include "tasks/EinsatzmittelOptionen.h"

namespace hw {

// The twin of TQANAufgabe::DispoEM with the settings `optionen` (the service passes its record
// k.EMOptionen); only DISPALLSTAT is read at the time. Differs as kAltAufgabenRegeln says: an
// empty call sign or incident number does nothing and gives ""; a unit that has any EM_EINSAETZE
// record of the incident is refused ("Das Einsatzmittel <R> ist bereits im Einsatz vorhanden,
// eine eventuelle Mehrfachzuteilung erfolgt nicht!"); an unknown unit gives "Einsatzmittel <R>
// nicht im System gefunden!", a bound one "... zugeteilt! (Einsatz #N)"; telegrams are sent at
// once. Throws TDatabaseError.
std::string DispoEinsatzmittel(TKontext& k, const std::string& rufname,
                               const std::string& einsatznummer,
                               const TEinsatzmittelOptionen& optionen);

}  // namespace hw
