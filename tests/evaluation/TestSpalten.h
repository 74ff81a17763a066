// Column metadata as the stand-in EINSAETZE reports it, for the rule tests that need no server.
#pragma once

#include <vector>

#include "evaluation/Spalten.h"

namespace hw::test {

// Builds column metadata with no server; the Spalten test checks each entry here against the
// server, so a change must follow the server's table.
inline TSpalten EinsatzSpalten() {
  using enum TColumnType;
  // Each entry gives name, type, length and the wide flag; non-text columns have length 0, and
  // names keep the server's case, such as "prioritaet".
  return TSpalten(std::vector<TColumn>{
      {"EINSATZNUMMER", Integer, 0, false},
      {"MELDUNGSEINGANG", DateTime, 0, false},
      {"STICHWORT", VarChar, 30, true},
      {"STICHWORT_KLARTEXT", VarChar, 100, true},
      {"prioritaet", Integer, 0, false},
      {"ORT", VarChar, 60, true},
      {"ORTSTEIL", VarChar, 60, true},
      {"STRASSE", VarChar, 100, true},
      {"HAUSNUMMER", VarChar, 20, true},
      {"OBJEKTNAME", VarChar, 100, true},
      {"KOORDX", Double, 0, false},
      {"KOORDY", Double, 0, false},
      {"interne_nummer", VarChar, 30, true},
      {"MELDEWEG", VarChar, 30, true},
      {"MELDENDER", VarChar, 100, true},
      {"MELDEWEG_TELEFON", VarChar, 30, true},
      {"STATION", VarChar, 50, true},
      {"BEMERKUNG", VarChar, 250, false},
      {"MELDUNG", Text, 0, true},
      {"SCHLAGWORT", VarChar, 100, true},
  });
}

}  // namespace hw::test
