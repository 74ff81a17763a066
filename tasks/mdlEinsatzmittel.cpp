// The legacy unit assignment: the task runner's assignment with the legacy rules.
#include "tasks/mdlEinsatzmittel.h"

#include "tasks/AltAufgabenlauf.h"

namespace hw {

std::string DispoEinsatzmittel(TKontext& k, const std::string& rufname,
                               const std::string& einsatznummer,
                               const TEinsatzmittelOptionen& optionen) {
  return TAltAufgabenlauf(k).DispoEM(rufname, einsatznummer, optionen);
}

}  // namespace hw
