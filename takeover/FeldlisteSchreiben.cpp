// One UPDATE per line of the field list. A line's statement text depends only on its columns, so
// the prepared statement serves every alarm that writes the same columns.
#include "takeover/FeldlisteSchreiben.h"

#include <exception>

#include "takeover/QANDatenbank.h"

namespace hw {
namespace {

TValue Parameterwert(const TWert& wert) {
  if (const bool* b = std::get_if<bool>(&wert)) return *b;
  if (const std::string* text = std::get_if<std::string>(&wert)) return *text;
  return std::monostate{};
}

void Zuweisen(TKontext& k, const TZielzeile& ziel, const TZuweisungszeile& zeile) {
  std::string sql = "UPDATE " + std::string(ziel.Tabelle) + " SET ";
  TParams params;
  for (std::size_t i = 0; i < zeile.size(); ++i) {
    const std::string name = "W" + std::to_string(i + 1);
    if (i > 0) sql += ",";
    sql += QuoteIdentifier(zeile[i].Spalte) + "=:" + name;
    params.Set(name, Parameterwert(zeile[i].Wert));
  }
  sql += " WHERE " + std::string(ziel.Schluessel) + "=:" + std::string(ziel.Schluessel);
  params.Set(ziel.Schluessel, ziel.Wert);
  ExecStatement(k.Database, sql, params);
}

// Runs `schreiben`; a failure goes to `fehler` with `text`. False when it failed.
template <typename F>
bool Versuche(const std::string& text, const TZeilenfehler& fehler, F&& schreiben) {
  try {
    schreiben();
    return true;
  } catch (const std::exception& e) {
    fehler(text, e.what());
    return false;
  }
}

}  // namespace

void SchreibeFeldliste(TKontext& k, const TZielzeile& ziel, const TFeldliste& feldliste,
                       const TZeilenfehler& fehler) {
  const std::string bedingung = "\nWHERE " + std::string(ziel.Schluessel) + "=" + SqlKey(ziel.Wert);
  for (const TZuweisungszeile& zeile : feldliste.Zeilen()) {
    const std::string text = ZeilenText(zeile);
    k.Log.Add(7, "Execute :" + text);
    if (Versuche(text, fehler, [&] { Zuweisen(k, ziel, zeile); }) || zeile.size() < 2) continue;
    for (const TZuweisung& zuweisung : zeile) {
      const TZuweisungszeile einzeln{zuweisung};
      Versuche(ZeilenText(einzeln), fehler, [&] { Zuweisen(k, ziel, einzeln); });
    }
  }
  for (const std::string& fragment : feldliste.Fragmente()) {
    k.Log.Add(7, "Execute :" + fragment);
    Versuche(fragment, fehler, [&] {
      ExecStatement(k.Database,
                    "UPDATE " + std::string(ziel.Tabelle) + " SET " + fragment + bedingung);
    });
  }
}

}  // namespace hw
