// The fixture of the incident takeover tests: the binary's own database with the demo master
// data, emptied of incidents and fire-alarm records before each test, a test context on it, and
// small helpers to build field lists and read what was stored.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "evaluation/Feldliste.h"
#include "takeover/QANDatenbank.h"
#include "takeover/mdleinsatzuebernahme.h"
#include "tests/support/TestKontext.h"

namespace hw::test {

inline const TConnectionParams& EinsatzDb() {
  static const TConnectionParams params = CreateTestDatabase("einsatzuebernahme", true);
  return params;
}

// A field list of one-assignment lines, as the tag rules make them, and fixed-text fragments.
inline TFeldliste Liste(std::initializer_list<TZuweisung> zuweisungen,
                        std::initializer_list<std::string> fragmente = {}) {
  TFeldliste liste;
  for (const TZuweisung& z : zuweisungen) liste.AddZeile({z});
  for (const std::string& f : fragmente) liste.AddFragment(f);
  return liste;
}

class EinsatzTest : public ::testing::Test {
 protected:
  explicit EinsatzTest(const TConnectionParams& db = EinsatzDb()) : k(db) {
    for (const char* sql :
         {"DELETE FROM EINSAETZE", "DELETE FROM BMA_ALARME", "DROP TRIGGER IF EXISTS einsatz_test",
          "UPDATE OPTIONEN SET WERT = '0' WHERE NAME = 'UNWETTERMODUS'"}) {
      ExecStatement(k.database, sql);
    }
  }

  // A column of the incident as text (a NULL as "NULL", so that it differs from the empty text).
  std::string Wert(const std::string& nr, const std::string& spalte) {
    const auto rs =
        OpenQuery(k.database, "SELECT " + QuoteIdentifier(spalte) +
                                  " FROM EINSAETZE WHERE EINSATZNUMMER = " + SqlKey(nr));
    if (rs->Eof()) return "(kein Einsatz)";
    return rs->Field(0).IsNull() ? "NULL" : rs->Field(0).AsString();
  }

  std::int64_t Anzahl(const std::string& tabelle = "EINSAETZE") {
    return OpenQuery(k.database, "SELECT COUNT(*) FROM " + tabelle)->Field(0).AsInt64();
  }

  bool Geloggt(int level, const std::string& text) const {
    for (const auto& line : k.log.lines) {
      if (line.first == level && line.second == text) return true;
    }
    return false;
  }
  // The logged lines at `level` that begin with `prefix`.
  std::vector<std::string> Zeilen(int level, const std::string& prefix) const {
    std::vector<std::string> zeilen;
    for (const auto& line : k.log.lines) {
      if (line.first == level && line.second.rfind(prefix, 0) == 0) zeilen.push_back(line.second);
    }
    return zeilen;
  }

  // A trigger on EINSAETZE that refuses the statement when `bedingung` holds.
  void Trigger(const std::string& wann, const std::string& bedingung) {
    ExecStatement(k.database, "CREATE TRIGGER einsatz_test " + wann +
                                  " ON EINSAETZE FOR EACH ROW BEGIN IF " + bedingung +
                                  " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                                  "'vom Test abgewiesen'; END IF; END");
  }

  TestKontext k;
};

}  // namespace hw::test
