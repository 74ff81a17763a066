// Column metadata of the stand-in EINSAETZE and the conversion of extracted values against it,
// including whether the server takes the converted values.
#include "evaluation/Spalten.h"

#include <gtest/gtest.h>

#include "evaluation/Datenverarbeitung.h"
#include "takeover/QANDatenbank.h"
#include "tests/evaluation/TestSpalten.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TestDb.h"

namespace hw {
namespace {

// The connection parameters are a function-local static, so the test database is set up on the
// first call only; each call still opens its own connection on the test clock.
std::unique_ptr<TDatabase> Connect() {
  static const TConnectionParams params = test::CreateTestDatabase("evaluation");
  auto db = std::make_unique<TDatabase>(params, test::TestClock());
  db->Connect();
  return db;
}

// Joins n copies of s; an n of zero or less gives an empty string.
std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Spalten, LooksColumnsUpWithoutRegardToCase) {
  auto db = Connect();
  db->Execute("DELETE FROM EINSAETZE");
  // The lookups run once on an empty table and once with a row, so they must come from the column
  // metadata and not from any row.
  for (const bool withRow : {false, true}) {
    if (withRow) db->Execute("INSERT INTO EINSAETZE (STICHWORT) VALUES ('F2')");
    const TSpalten spalten(*db);
    EXPECT_EQ(spalten.Spalte("stichwort").Name, "STICHWORT");
    // A column is reported in the spelling the server stores, here lower case, and an upper-case
    // query still finds it.
    EXPECT_EQ(spalten.Spalte("INTERNE_NUMMER").Name, "interne_nummer");
    EXPECT_EQ(spalten.Spalte("Prioritaet").Name, "prioritaet");
    EXPECT_EQ(spalten.Spalte("MELDUNG").Type, TColumnType::Text);
    // The test copy lists 20 columns, so this bound shows the server has more columns than the
    // copy.
    EXPECT_GE(spalten.Alle().size(), 30u);
    try {
      spalten.Spalte("STICHWROT");
      ADD_FAILURE() << "unknown column found";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Die Spalte 'STICHWROT' existiert nicht in EINSAETZE");
    }
    // An empty name finds no column and throws like any other unknown name.
    EXPECT_THROW(spalten.Spalte(""), std::runtime_error);
    // Bezeichner gives the stored spelling wrapped in backticks.
    EXPECT_EQ(spalten.Bezeichner("INTERNE_NUMMER"), "`interne_nummer`");
    // A name that carries a backtick and SQL matches no column, so it throws instead of being
    // quoted into a statement.
    EXPECT_THROW(spalten.Bezeichner("interne_nummer` = '' OR `STATUS"), std::runtime_error);
  }
}

// The rule tests run against a copy of the metadata; it must be what the server reports.
TEST(Spalten, TheRuleTestsCopyOfTheMetadataMatchesTheServer) {
  auto db = Connect();
  const TSpalten server(*db);
  const TSpalten kopie = test::EinsatzSpalten();
  // Only the copy's columns are compared, so the server may have extra ones; a copy column the
  // server lacks makes Spalte throw and fails the test.
  for (const TColumn& c : kopie.Alle()) {
    const TColumn& s = server.Spalte(c.Name);
    EXPECT_EQ(s.Name, c.Name);
    EXPECT_EQ(s.Type, c.Type) << c.Name;
    EXPECT_EQ(s.Length, c.Length) << c.Name;
    EXPECT_EQ(s.Wide, c.Wide) << c.Name;
  }
}

TEST(Spalten, MakeAssignmentConvertsByTheRealColumnTypes) {
  auto db = Connect();
  const TSpalten spalten(*db);
  // The fixed clock gives the year for dates written without one: "24.12." becomes 2024-12-24.
  const test::FakeClock clock(MakeLocalDateTime(2024, 6, 15, 10, 0));
  const std::string s60 = Repeat("x", 60);
  const std::string umlauts40 = Repeat("ä", 40);
  const std::string latin260 = Repeat("ö", 260);
  // "Meldung " is 8 bytes, so 9000 copies give 72000 bytes; the MELDUNG case expects this long
  // text to come back uncut.
  const std::string text70k = Repeat("Meldung ", 9000);
  const struct {
    const char* column;
    std::string value;
    TWert expected;
  } cases[] = {
      // date and date-time
      {"MELDUNGSEINGANG", "24.12.2023 18:30", std::string("2023-12-24  18:30:00")},
      {"MELDUNGSEINGANG", "24.12.2023 18:30:05\r\n", std::string("2023-12-24  18:30:05")},
      {"MELDUNGSEINGANG", "24.12.2023", std::string("2023-12-24  00:00:00")},
      {"TERMINDATUM", "24.12.2023 18:30", std::string("2023-12-24")},
      {"TERMINDATUM", "24.12.", std::string("2024-12-24")},
      {"TERMINDATUM", "31.02.2023", nullptr},
      {"TERMINDATUM", "2023-12-24", nullptr},
      {"TERMINDATUM", "wahr", nullptr},
      {"TERMINDATUM", "", nullptr},
      // double: only the first comma
      {"KOORDX", "1,5", std::string("1.5")},
      {"KOORDX", "8,54321", std::string("8.54321")},
      {"KOORDX", "1,5,6", std::string("1.5,6")},
      {"KOORDX", "WAHR", true},
      // other types: unchanged
      {"EINSATZDAUER", "1,5", std::string("1,5")},
      {"prioritaet", "2", std::string("2")},
      {"TERMINZEIT", "18:30", std::string("18:30")},
      // texts: cut in characters where the column kind says so
      {"MELDUNGSEINGANG_BENUTZER", s60, s60.substr(0, 50)},
      {"STICHWORT", umlauts40, Repeat("ä", 30)},
      {"BEMERKUNG", latin260, Repeat("ö", 250)},
      {"ALARMSTUFE", "ABC", std::string("AB")},
      {"ALARMSTUFE", "wahr", std::string("wa")},
      {"EINSATZKENNUNG", "123456789012", std::string("123456789012")},
      {"MELDUNG", text70k, text70k},
      // line breaks, empty values, WAHR and FALSCH
      {"STICHWORT", "B\r\n3", std::string("B3")},
      {"STICHWORT", "\r\n\r\n", nullptr},
      {"STICHWORT", "", nullptr},
      {"STICHWORT", "wahr", true},
      {"STICHWORT", "Falsch", false},
      {"STICHWORT", " wahr", std::string(" wahr")},
      {"STICHWORT", "O'Brien", std::string("O'Brien")},
  };
  // Each case converts its raw value against the column the server reports, not the test copy.
  for (const auto& c : cases) {
    const TZuweisung z = MakeAssignment(c.value, spalten.Spalte(c.column), clock);
    // The failure message trims the value and the result so that the long texts stay readable.
    EXPECT_EQ(z.Wert, c.expected) << c.column << " <- " << c.value.substr(0, 40) << " gave "
                                  << WertText(z.Wert).substr(0, 60);
    // The assignment carries the server's spelling of the name, which the UPDATE below builds its
    // SQL from.
    EXPECT_EQ(z.Spalte, spalten.Spalte(c.column).Name);
  }
  EXPECT_EQ(MakeAssignment("F2", spalten.Spalte("stichwort"), clock).Spalte, "STICHWORT");
}

TEST(Spalten, TheServerTakesTheConvertedValues) {
  auto db = Connect();
  const TSpalten spalten(*db);
  const test::FakeClock clock(MakeLocalDateTime(2024, 6, 15, 10, 0));
  // Inserts a fresh row and takes its number as a string, for the WHERE clause of each update.
  const std::string id =
      OpenQuery(*db, "INSERT INTO EINSAETZE (STATUS) VALUES ('Erfasst') RETURNING EINSATZNUMMER")
          ->Field(0)
          .AsString();

  const std::pair<const char*, std::string> values[] = {
      {"MELDUNGSEINGANG", "24.12.2023 18:30"},
      {"TERMINDATUM", "24.12.2023"},
      {"KOORDX", "8,54321"},
      {"STICHWORT", Repeat("ä", 40)},
      {"BEMERKUNG", Repeat("ö", 260)},
      {"ALARMSTUFE", "ABC"},
      {"ORT", Repeat("Musterstadt ", 10)},
      {"prioritaet", "wahr"},
      {"STATION", "\r\n"},
  };
  // The UPDATEs run in this order on the same row, one column each, so a refused value fails only
  // its own column.
  for (const auto& [column, value] : values) {
    const TZuweisung z = MakeAssignment(value, spalten.Spalte(column), clock);
    TValue param;
    if (const bool* b = std::get_if<bool>(&z.Wert)) param = *b;
    if (const std::string* s = std::get_if<std::string>(&z.Wert)) param = *s;
    EXPECT_NO_THROW(ExecStatement(*db,
                                  "UPDATE EINSAETZE SET " + z.Spalte + "=:V WHERE EINSATZNUMMER=:N",
                                  {{"V", param}, {"N", id}}))
        << column;
  }

  const auto rs = OpenQuery(*db, "SELECT * FROM EINSAETZE WHERE EINSATZNUMMER=:N", {{"N", id}});
  ASSERT_FALSE(rs->Eof());
  EXPECT_EQ(rs->FieldByName("MELDUNGSEINGANG").AsDateTime(),
            MakeLocalDateTime(2023, 12, 24, 18, 30));
  EXPECT_EQ(rs->FieldByName("TERMINDATUM").AsDateTime(), MakeLocalDateTime(2023, 12, 24));
  EXPECT_DOUBLE_EQ(rs->FieldByName("KOORDX").AsFloat(), 8.54321);
  EXPECT_EQ(rs->FieldByName("STICHWORT").AsString(), Repeat("ä", 30));
  EXPECT_EQ(rs->FieldByName("BEMERKUNG").AsString(), Repeat("ö", 250));
  EXPECT_EQ(rs->FieldByName("ALARMSTUFE").AsString(), "AB");
  // ORT takes 60 characters: "Musterstadt " is 12, so the cut keeps 5 copies of the 10.
  EXPECT_EQ(rs->FieldByName("ORT").AsString(), Repeat("Musterstadt ", 5));
  // "wahr" becomes true, which the integer column stores as 1.
  EXPECT_EQ(rs->FieldByName("prioritaet").AsInteger(), 1);
  EXPECT_TRUE(rs->FieldByName("STATION").IsNull());

  // Uncut, the same texts are refused by the server, so the cut is what makes them fit.
  EXPECT_THROW(ExecStatement(*db, "UPDATE EINSAETZE SET STICHWORT=:V WHERE EINSATZNUMMER=:N",
                             {{"V", Repeat("ä", 40)}, {"N", id}}),
               TDatabaseError);
}

}  // namespace
}  // namespace hw
