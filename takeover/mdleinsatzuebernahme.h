// Incident creation and update: turns an evaluated alarm (a field list) into an incident of the
// dispatch database. An alarm whose control-centre number names an incident opened this year
// updates that incident; any other alarm opens a new one. The incident is then filled from the
// field list, its keyword completed, put into the storm queue when storm mode is on, its house
// number split off the street when configured, the administrator's sql.txt run for it, and its
// coordinates transformed or looked up, before the central server hears of it. With the
// fire-alarm-system mode on, the field list becomes a BMA_ALARME record instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "evaluation/Feldliste.h"
#include "evaluation/Spalten.h"
#include "platform/IniFile.h"
#include "takeover/Kontext.h"

namespace hw {

struct TEinsatzErgebnis {
  std::string Einsatznummer;  // empty when no incident was created or updated
  bool Neu = false;           // the incident was created by this alarm; only with a number
};

// What the field list of an alarm leads to, decided before anything is written.
struct TEinsatzEntscheidung {
  enum class TArt {
    Bma,            // the fire-alarm-system mode is on: a BMA_ALARME record instead of an incident
    KeinInhalt,     // both parts of the field list are empty: nothing
    Neu,            // a new incident
    Aktualisieren,  // the incident `Einsatznummer` is updated
    Abgeschlossen,  // the incident `Einsatznummer` is closed: nothing
    Ignorieren,     // the incident `Einsatznummer` exists and Checkdoppelt/Ignore is set: nothing
  };
  TArt Art = TArt::KeinInhalt;
  // The incident of this year with the alarm's control-centre number; empty for Bma, KeinInhalt
  // and Neu.
  std::string Einsatznummer;
};

// The decision of CreateEinsatz, and nothing else: it only reads (the ini file, the column
// metadata, the duplicate search) and writes no row, no file and no telegram. It logs the
// decision's lines as CreateEinsatz does (the field list's text form at level 7, the empty list,
// the incident found, closed, ignored or to be updated, and a control-centre column that
// EINSAETZE lacks). `spalten`: the column metadata of EINSAETZE when the caller has read it for
// this alarm already; without it, the duplicate search reads it. Throws when the duplicate search
// fails.
TEinsatzEntscheidung EntscheideEinsatz(TKontext& k, const TFeldliste& feldliste,
                                       const TSpalten* spalten = nullptr);

// Creates or updates the incident of `feldliste` and announces it with "EINSATZ|NEW|" or
// "EINSATZ|UPDATE|" and the number. Logs every step and every failure itself and never throws:
// a failure before the incident number is known gives the empty number, one after it still gives
// the number (the rest of the filling is skipped then, and no telegram is sent). `spalten` as for
// EntscheideEinsatz.
TEinsatzErgebnis CreateEinsatz(TKontext& k, const TFeldliste& feldliste,
                               const TSpalten* spalten = nullptr);

// The EINSAETZE column that holds the control-centre number: ENR_Leitstelle/DB-Field, lower-cased.
// It comes from the ini file, so a statement may name it only after TSpalten::Bezeichner.
std::string EnrFieldName(const TIniFile& ini);

// Splits a trailing house number off the incident's street: the last word of the trimmed STRASSE
// (after a blank or a no-break space) becomes HAUSNUMMER when it holds a digit, and the rest the
// street. Logs the update at level 5. Throws on a database error.
void SplitHausnummer(TKontext& k, const std::string& einsatznummer);
// The split itself: street and house number, or nothing when the street has no such last word.
std::optional<std::pair<std::string, std::string>> TrenneHausnummer(std::string_view strasse);

// Stores the field list as one BMA_ALARME record and sends "UPDATE|BMA". Logs its failures and
// never throws.
void IncommingBMA(TKontext& k, const TFeldliste& feldliste);

// Runs the administrator's statements of sql.txt in the program folder, one per line, for the
// incident ("%EINSATZNUMMER%" in any letter case stands for the number). The first failure (a
// missing file too) ends the run with a level-0 line; never throws.
void RunSqlFile(TKontext& k, const std::string& einsatznummer);

}  // namespace hw
