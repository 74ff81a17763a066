// The engine of the legacy task runner (tasks/mdlQANaufgaben.h, tasks/mdlEinsatzmittel.h): the task
// runner with the legacy rules of tasks/AufgabenRegeln.h, its inner steps open to the legacy
// functions. It collects nothing: every telegram is sent at once.
#pragma once

#include "tasks/Aufgaben.h"

namespace hw {

class TAltAufgabenlauf : public TQANAufgabe {
 public:
  // `k` must outlive the runner.
  explicit TAltAufgabenlauf(TKontext& k) : TQANAufgabe(k, kAltAufgabenRegeln) {}

  using TQANAufgabe::AddEMAufgaben;
  using TQANAufgabe::AddLageNachricht;
  using TQANAufgabe::DispoEM;
  using TQANAufgabe::DoAufgabe;
  using TQANAufgabe::GetISSI;
};

}  // namespace hw
