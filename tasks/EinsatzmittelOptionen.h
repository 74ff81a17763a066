// The unit status settings of the dispatch system (OPTIONEN): which statuses a unit passes during
// an incident and which one means "not ready", as the unit assignment checks them, and the status
// texts and colours of the dispatch system's display conventions. The task runner reads the
// assignment settings afresh at every assignment; the service keeps one record, reloaded after
// every database connect, for the legacy task runner.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/Log.h"
#include "takeover/Database.h"

namespace hw {

// Every field starts at the dispatch system's default, which also applies when OPTIONEN has no
// row for its key.
struct TEinsatzmittelOptionen {
  // Assignment settings (keys STATUSREIHENFOLGE, UNTERDRSTATUS, DARGESTELLTERSTATUS, SPRECHWUNSCH,
  // NICHTEINSATZKLAR). The assignment uses the order and the not-ready status; the other three
  // are loaded for the display conventions only.
  std::string Statusreihenfolge = "347812";  // the statuses in the order a unit passes them
  std::string UnterdrStatus;                 // suppressed statuses
  std::string DargestellterStatus = "1234678";
  std::string SprechwunschStatus = "5";      // a call request
  std::string NichtEinsatzklarStatus = "6";  // not ready for duty

  // Display conventions (keys STATUS0KLARTEXT ... STATUS9KLARTEXT, STATUS0FARBE ...
  // STATUS9FARBE, EINSATZKLARCOLOR, DISPONIERTCOLOR, UNDISPONIERTCOLOR, AUSSERDIENSTCOLOR,
  // VORDISPOC); colours are colour values stored as decimal integers.
  std::array<std::string, 10> statusklartext{"Notruf",
                                             "Einsatzbereit auf Funk",
                                             "Einsatzbereit auf Wache",
                                             "Auftrag übernommen",
                                             "An der Einsatzstelle",
                                             "Sprechwunsch",
                                             "Nicht einsatzbereit",
                                             "Richtung Transportziel",
                                             "Am Transportziel",
                                             "Handquittung"};
  std::array<std::int32_t, 10> statusfarben{8388863,  4259584,  5681492,  1441791,  8421631,
                                            16711808, 16777215, 16777088, 12615680, 16744703};
  std::int32_t einsatzklarcolor = 12710086;
  std::int32_t disponiertcolor = 10223615;
  std::int32_t undisponiertcolor = 11786207;
  std::int32_t nichteinsatzklarcolor = 16777215;
  std::int32_t vordispocolor = 16777215;

  // Reloads every field with GetOption. A colour that is not an integer is logged at level 3 and
  // gets its default, so that a display setting never stops a connect. Throws TDatabaseError when
  // a read fails; the record then stays as it was.
  void LoadFromDatabase(TDatabase& db, TLog& log);
};

// A record with the five assignment settings read from OPTIONEN now, the rest at the defaults.
// Throws TDatabaseError when a read fails.
TEinsatzmittelOptionen LoadEinsatzmittelOptionen(TDatabase& db);

}  // namespace hw
