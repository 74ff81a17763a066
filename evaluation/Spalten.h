// The column metadata of EINSAETZE: name, type, declared length and character width of every
// column, against which extracted values are converted. Read once per alarm from the result of
// "SELECT * FROM EINSAETZE LIMIT 1" (the row itself is not used; an empty table serves as well);
// the rules and the duplicate search of incident creation both use it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "takeover/Database.h"
#include "takeover/ResultSet.h"

namespace hw {

class TSpalten {
 public:
  // Reads the metadata on `db`. Throws TDatabaseError when the query fails.
  explicit TSpalten(TDatabase& db);
  explicit TSpalten(std::vector<TColumn> columns) : aSpalten(std::move(columns)) {}
  TSpalten(const TSpalten&) = delete;
  TSpalten& operator=(const TSpalten&) = delete;

  // The column named `name` without regard to ASCII letter case. Throws std::runtime_error
  // saying that the column does not exist in EINSAETZE.
  const TColumn& Spalte(std::string_view name) const;
  // The column named `name` (as Spalte) quoted as an SQL identifier in the metadata's spelling,
  // for a column name that comes from a settings file: only a column that exists ever reaches a
  // statement text. Throws as Spalte for an unknown name.
  std::string Bezeichner(std::string_view name) const;

  const std::vector<TColumn>& Alle() const { return aSpalten; }

 private:
  std::vector<TColumn> aSpalten;
};

}  // namespace hw
