// Column metadata of EINSAETZE, copied out of the query result so the result can go at once.
#include "evaluation/Spalten.h"

#include <stdexcept>

#include "platform/Text.h"
#include "takeover/QANDatenbank.h"

namespace hw {

TSpalten::TSpalten(TDatabase& db) {
  const std::unique_ptr<TResultSet> rs =
      OpenQuery(db, "SELECT * FROM EINSAETZE LIMIT 1", {}, TExec{.Repeatable = true});
  db.ResolveColumns(*rs);  // the cut to length depends on narrow or wide text
  aSpalten.reserve(rs->FieldCount());
  for (std::size_t i = 0; i < rs->FieldCount(); ++i) aSpalten.push_back(rs->Column(i));
}

const TColumn& TSpalten::Spalte(std::string_view name) const {
  for (const TColumn& c : aSpalten) {
    if (SameText(c.Name, name)) return c;
  }
  throw std::runtime_error("Die Spalte '" + std::string(name) + "' existiert nicht in EINSAETZE");
}

std::string TSpalten::Bezeichner(std::string_view name) const {
  return QuoteIdentifier(Spalte(name).Name);
}

}  // namespace hw
