// Loading the unit status settings from OPTIONEN; each key's default is the field's initial value.
#include "tasks/EinsatzmittelOptionen.h"

#include <string_view>

#include "platform/IniFile.h"
#include "platform/Text.h"
#include "takeover/QANDatenbank.h"

namespace hw {
namespace {

// Pairs an OPTIONEN key with a pointer to the string member it fills, so that one loop can read
// every assignment setting.
struct TTextOption {
  std::string_view Key;
  std::string TEinsatzmittelOptionen::*Feld;
};

// The assignment settings, in the order in which they are read.
constexpr TTextOption kZuteilung[] = {
    {"STATUSREIHENFOLGE", &TEinsatzmittelOptionen::Statusreihenfolge},
    {"UNTERDRSTATUS", &TEinsatzmittelOptionen::UnterdrStatus},
    {"DARGESTELLTERSTATUS", &TEinsatzmittelOptionen::DargestellterStatus},
    {"SPRECHWUNSCH", &TEinsatzmittelOptionen::SprechwunschStatus},
    {"NICHTEINSATZKLAR", &TEinsatzmittelOptionen::NichtEinsatzklarStatus},
};

void LoadZuteilung(TDatabase& db, TEinsatzmittelOptionen& o) {
  for (const TTextOption& option : kZuteilung) {
    // The field's present value is passed as the default, so a key that OPTIONEN lacks leaves the
    // field as it was: the initial value in a fresh record.
    o.*option.Feld = GetOption(db, option.Key, o.*option.Feld);
  }
}

// `farbe` holds the default when called.
void LoadFarbe(TDatabase& db, TLog& log, const std::string& key, std::int32_t& farbe) {
  // The default goes in as decimal text, so a missing key gives back the default's own digits,
  // which parse to the same number.
  const std::string text = GetOption(db, key, std::to_string(farbe));
  int wert = 0;
  // Blanks around the number are allowed, e.g. " 255 " gives 255; on failure `farbe` is left
  // alone, so the logged %d is the default.
  if (TryParseInt(Trim(text), wert)) {
    farbe = wert;
  } else {
    log.Add(3, "Einstellung %s ist keine ganze Zahl (\"%s\"), es gilt der Standardwert %d.",
            {key, text, farbe});
  }
}

}  // namespace

void TEinsatzmittelOptionen::LoadFromDatabase(TDatabase& db, TLog& log) {
  // Everything is read into a fresh record and moved over *this only at the end, so a throwing
  // read leaves this record unchanged, and the defaults are always the initial values rather than
  // earlier loaded ones.
  TEinsatzmittelOptionen neu;
  for (std::size_t i = 0; i < neu.statusklartext.size(); ++i) {
    // Keys run STATUS0KLARTEXT to STATUS9KLARTEXT, the digit being the array index.
    const std::string key = "STATUS" + std::to_string(i) + "KLARTEXT";
    neu.statusklartext[i] = GetOption(db, key, neu.statusklartext[i]);
  }
  LoadZuteilung(db, neu);
  for (std::size_t i = 0; i < neu.statusfarben.size(); ++i) {
    LoadFarbe(db, log, "STATUS" + std::to_string(i) + "FARBE", neu.statusfarben[i]);
  }
  LoadFarbe(db, log, "EINSATZKLARCOLOR", neu.einsatzklarcolor);
  LoadFarbe(db, log, "DISPONIERTCOLOR", neu.disponiertcolor);
  LoadFarbe(db, log, "UNDISPONIERTCOLOR", neu.undisponiertcolor);
  // The key AUSSERDIENSTCOLOR fills the field nichteinsatzklarcolor.
  LoadFarbe(db, log, "AUSSERDIENSTCOLOR", neu.nichteinsatzklarcolor);
  LoadFarbe(db, log, "VORDISPOC", neu.vordispocolor);
  *this = std::move(neu);
}

// Only the assignment settings are read; no colour is parsed, so no log is needed.
TEinsatzmittelOptionen LoadEinsatzmittelOptionen(TDatabase& db) {
  TEinsatzmittelOptionen o;
  LoadZuteilung(db, o);
  return o;
}

}  // namespace hw
