// Column metadata as the server reports it for the stand-in EINSAETZE, and value conversion on
// every path (text for statements without parameters, binary for prepared and direct ones).
#include "takeover/ResultSet.h"

#include <gtest/gtest.h>

#include "platform/Text.h"
#include "tests/support/FakeClock.h"
#include "tests/takeover/SuiteDb.h"

namespace hw {
namespace {

using test::ConnectClean;

// The same expectations run over four combinations, two SQL texts times text and prepared
// execution. Computed columns are then checked, whose type comes from the expression and not from
// a table definition.
TEST(ResultSet, ColumnMetadataComesFromTheColumnsOwnDefinition) {
  auto db = ConnectClean();
  // Per column this gives the expected type, the length (0 for numbers, dates and text), and
  // whether it is wide; the trailing comments name the column's character set, latin1 not wide and
  // utf8mb4 wide.
  const struct {
    const char* name;
    TColumnType type;
    int length;
    bool wide;
  } expected[] = {
      {"EINSATZNUMMER", TColumnType::Integer, 0, false},
      {"BEMERKUNG", TColumnType::VarChar, 250, false},  // latin1
      {"STICHWORT", TColumnType::VarChar, 30, true},    // utf8mb4
      {"ALARMSTUFE", TColumnType::FixedChar, 2, false},
      {"EINSATZKENNUNG", TColumnType::FixedChar, 10, true},
      {"MELDUNG", TColumnType::Text, 0, true},
      {"TERMINDATUM", TColumnType::Date, 0, false},
      {"MELDUNGSEINGANG", TColumnType::DateTime, 0, false},
      {"TERMINZEIT", TColumnType::Time, 0, false},
      {"KOORDX", TColumnType::Double, 0, false},
      {"EINSATZDAUER", TColumnType::Decimal, 0, false},
  };
  // The second text names the table in lower case with an alias and LIMIT 0, so metadata must come
  // without any fetched row and however the table is spelled.
  for (const char* sql : {"SELECT * FROM EINSAETZE LIMIT 1", "SELECT * FROM einsaetze e LIMIT 0"}) {
    for (const bool prepared : {false, true}) {
      // For the prepared case the condition is spliced in before " LIMIT", so "SELECT * FROM
      // EINSAETZE LIMIT 1" becomes "SELECT * FROM EINSAETZE WHERE 1 = :ONE LIMIT 1", which needs
      // the ONE parameter passed below.
      const std::string text =
          prepared ? std::string(sql).insert(std::string(sql).find(" LIMIT"), " WHERE 1 = :ONE")
                   : sql;
      const auto rs = OpenQuery(*db, text, prepared ? TParams{{"ONE", 1}} : TParams{});
      // ResolveColumns must run before the checks: without it Wide reflects the connection's
      // utf8mb4 and not the column's own character set, as the next test shows.
      db->ResolveColumns(*rs);
      for (const auto& e : expected) {
        // Looking up the lower-cased name while Name is expected upper-case shows that
        // ColumnByName ignores case and Name keeps the definition's spelling.
        const TColumn& c = rs->ColumnByName(LowerCase(e.name));
        EXPECT_EQ(c.Name, e.name) << text;
        EXPECT_EQ(c.Type, e.type) << e.name << " " << text;
        EXPECT_EQ(c.Length, e.length) << e.name << " " << text;
        EXPECT_EQ(c.Wide, e.wide) << e.name << " " << text;
      }
    }
  }
  // Computed columns have no table column to resolve against, so the CONCAT result stays wide and
  // COUNT(*) is reported as LargeInt.
  const auto computed =
      OpenQuery(*db, "SELECT CONCAT(BEMERKUNG, 'x') AS C, COUNT(*) AS N FROM EINSAETZE");
  db->ResolveColumns(*computed);
  EXPECT_EQ(computed->Column(0).Type, TColumnType::VarChar);
  EXPECT_TRUE(computed->Column(0).Wide);  // sent in the connection's utf8mb4
  EXPECT_EQ(computed->Column(1).Type, TColumnType::LargeInt);
}

// Metadata reads are counted in round trips: the getters cost none, the first ResolveColumns costs
// two, and a later one for the same table costs only one.
TEST(ResultSet, MetadataGettersNeverTouchTheConnection) {
  auto db = ConnectClean();
  const auto rs = OpenQuery(*db, "SELECT BEMERKUNG FROM EINSAETZE LIMIT 0");
  // The baseline is taken after OpenQuery, so only the getters and resolves below are counted.
  const std::uint64_t start = db->RoundTrips();
  EXPECT_EQ(rs->Column(0).Type, TColumnType::VarChar);
  EXPECT_EQ(rs->ColumnByName("bemerkung").Length, 250);
  EXPECT_TRUE(rs->Column(0).Wide);  // as sent in utf8mb4; the column's own latin1 is not read
  EXPECT_EQ(db->RoundTrips(), start);

  db->ResolveColumns(*rs);
  EXPECT_FALSE(rs->Column(0).Wide);
  EXPECT_EQ(db->RoundTrips() - start, 2u);  // prepare and run the information_schema read
  const auto again = OpenQuery(*db, "SELECT BEMERKUNG FROM EINSAETZE LIMIT 0");
  db->ResolveColumns(*again);
  EXPECT_FALSE(again->Column(0).Wide);
  EXPECT_EQ(db->RoundTrips() - start, 3u);  // the table's character sets are known now
}

// Field and column lookups both throw std::runtime_error for an unknown name, and the field's
// message must contain the requested name.
TEST(ResultSet, UnknownColumnNamesTheColumn) {
  auto db = ConnectClean();
  const auto rs = OpenQuery(*db, "SELECT 1 AS A");
  try {
    rs->FieldByName("STRASSE_X");
    // Reached only if FieldByName returned instead of throwing.
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("STRASSE_X"), std::string::npos);
  }
  EXPECT_THROW(rs->ColumnByName("B"), std::runtime_error);
}

// Rows 5, 6 and 7 cover filled values, NULL in the optional columns, and a long text. Each binary
// result set is compared field by field with a fresh text-protocol result of the same rows.
TEST(ResultSet, EveryProtocolGivesTheSameValues) {
  // Emptying EINSAETZE first makes the three inserted rows the only ones, which the RecordCount
  // checks of 3 rely on.
  auto db = ConnectClean({"EINSAETZE"});
  ExecStatement(*db,
                "INSERT INTO EINSAETZE (EINSATZNUMMER, STICHWORT, BEMERKUNG, KOORDX, KOORDY, "
                "MELDUNGSEINGANG, TERMINDATUM, TERMINZEIT, EINSATZDAUER, PATIENTENZAHL, "
                "EINSATZKENNUNG, MELDUNG) VALUES (5, 'B 2', 'Grüße', 12.5, 0.1, "
                "'2023-12-24 18:30:00', '2024-01-02', '07:05:09', 12.50, -3, 'ab', ''), "
                "(6, NULL, NULL, NULL, NULL, '2024-03-01 00:00:00', NULL, NULL, NULL, NULL, NULL, "
                "NULL)");
  // A long text with a NUL byte inside, to check the lengths of both fetch paths.
  std::string longText(60000, 'x');
  // A length taken from a C string would stop at the NUL at position 100, so a full 60000-byte
  // match shows that both fetch paths use the stored length.
  longText[100] = '\0';
  ExecStatement(*db, "INSERT INTO EINSAETZE (EINSATZNUMMER, MELDUNG) VALUES (7, :M)",
                TParams{{"M", longText}});
  const char* bound = "SELECT * FROM EINSAETZE WHERE EINSATZNUMMER > :N ORDER BY EINSATZNUMMER";
  const std::unique_ptr<TResultSet> binaries[] = {
      OpenQuery(*db, bound, TParams{{"N", 0}}),                         // prepared and cached
      OpenQuery(*db, bound, TParams{{"N", 0}}, TExec{.Cache = false}),  // executed directly
  };
  for (const auto& binary : binaries) {
    // A new text result set is opened each round because the row loop below moves it to its end.
    const auto text = OpenQuery(*db, "SELECT * FROM EINSAETZE ORDER BY EINSATZNUMMER");
    ASSERT_EQ(text->RecordCount(), 3u);
    ASSERT_EQ(binary->RecordCount(), 3u);
    // Both cursors advance together in the increment, so row i of one is compared with row i of
    // the other; the ORDER BY in both queries keeps them aligned.
    for (std::size_t row = 0; row < 3; ++row, text->Next(), binary->Next()) {
      for (std::size_t i = 0; i < text->FieldCount(); ++i) {
        // NULL must be told apart from an empty string: row 5's MELDUNG is '' while row 6's is
        // NULL.
        EXPECT_EQ(text->Field(i).IsNull(), binary->Field(i).IsNull()) << text->Column(i).Name;
        EXPECT_EQ(text->Field(i).AsString(), binary->Field(i).AsString()) << text->Column(i).Name;
      }
      if (text->FieldByName("EINSATZNUMMER").AsInteger() == 7) {
        EXPECT_EQ(text->FieldByName("MELDUNG").AsString(), longText);
        EXPECT_EQ(binary->FieldByName("MELDUNG").AsString(), longText);
      }
    }
  }
  // AsString gives values in regional form: a comma as decimal separator, dates as day.month.year,
  // and the DECIMAL with its two digits of scale, as "12,50".
  const auto rs = OpenQuery(*db, "SELECT * FROM EINSAETZE WHERE EINSATZNUMMER = 5");
  const struct {
    const char* column;
    const char* text;
  } regional[] = {
      {"KOORDX", "12,5"},
      {"KOORDY", "0,1"},
      {"MELDUNGSEINGANG", "24.12.2023 18:30:00"},
      {"TERMINDATUM", "02.01.2024"},
      {"TERMINZEIT", "07:05:09"},
      {"EINSATZDAUER", "12,50"},
      {"PATIENTENZAHL", "-3"},
      {"BEMERKUNG", "Grüße"},
      {"EINSATZKENNUNG", "ab"},
  };
  for (const auto& r : regional) EXPECT_EQ(rs->FieldByName(r.column).AsString(), r.text);
  const auto midnight =
      OpenQuery(*db, "SELECT MELDUNGSEINGANG FROM EINSAETZE WHERE EINSATZNUMMER = 6");
  EXPECT_EQ(midnight->Field(0).AsString(), "01.03.2024");  // the time is left out at midnight
}

// Text values are parsed on demand. Blanks around digits are accepted, decimals need the comma,
// and rounding to an integer goes half to even. Non-numeric or out-of-range values throw with the
// column name and the value in the message.
TEST(ResultSet, ConversionsAndTheirFailures) {
  auto db = ConnectClean();
  const auto rs = OpenQuery(*db,
                            "SELECT '42' AS S, ' 17 ' AS SP, '1,5' AS SC, '1.5' AS SD, 'abc' AS "
                            "X, 2.5 AS DEC25, 3.5e0 AS D35, 9000000000 AS BIG, "
                            "CAST('2024-05-06 07:08:09' AS DATETIME) AS DT, NULL AS N, "
                            "'true' AS T, '0' AS F");
  const TField& s = rs->FieldByName("S");
  EXPECT_EQ(s.AsInteger(), 42);
  EXPECT_DOUBLE_EQ(s.AsFloat(), 42.0);
  // ' 17 ' gives 17, so blanks around the digits are accepted.
  EXPECT_EQ(rs->FieldByName("SP").AsInteger(), 17);
  EXPECT_DOUBLE_EQ(rs->FieldByName("SC").AsFloat(), 1.5);
  EXPECT_THROW(rs->FieldByName("SD").AsFloat(), std::runtime_error);  // regional: comma only
  EXPECT_THROW(rs->FieldByName("X").AsInteger(), std::runtime_error);
  EXPECT_THROW(rs->FieldByName("X").AsDateTime(), std::runtime_error);
  // 2.5 rounds to 2 and 3.5 on the next line to 4, each to its even neighbour.
  EXPECT_EQ(rs->FieldByName("DEC25").AsInteger(), 2);  // half to even
  EXPECT_EQ(rs->FieldByName("D35").AsInteger(), 4);
  EXPECT_EQ(rs->FieldByName("BIG").AsInt64(), 9000000000);
  // 9000000000 is beyond the 32-bit range of AsInteger, so only AsInt64 accepts it.
  EXPECT_THROW(rs->FieldByName("BIG").AsInteger(), std::runtime_error);
  EXPECT_EQ(rs->FieldByName("DT").AsDateTime(), MakeLocalDateTime(2024, 5, 6, 7, 8, 9));
  EXPECT_THROW(rs->FieldByName("DT").AsInteger(), std::runtime_error);
  // A NULL field reads as the empty string and as 0 rather than throwing.
  EXPECT_TRUE(rs->FieldByName("N").IsNull());
  EXPECT_EQ(rs->FieldByName("N").AsString(), "");
  EXPECT_EQ(rs->FieldByName("N").AsInteger(), 0);
  EXPECT_TRUE(rs->FieldByName("T").AsBoolean());
  EXPECT_FALSE(rs->FieldByName("F").AsBoolean());
  // The message must name both the column X and its text abc.
  try {
    rs->FieldByName("X").AsInteger();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("X"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("abc"), std::string::npos);
  }
}

// The database gets a FakeClock in the year 2031 instead of TestClock, so the year-less '24.12.'
// must take 2031 from that clock and not from the real time.
TEST(ResultSet, ADateWithoutAYearTakesTheYearOfTheDatabasesClock) {
  const test::FakeClock clock(MakeLocalDateTime(2031, 3, 1));
  TDatabase db(test::SuiteDb(), clock);
  const auto rs = OpenQuery(db, "SELECT '24.12.' AS D");
  EXPECT_EQ(rs->Field(0).AsDateTime(), MakeLocalDateTime(2031, 12, 24));
}

// After the last row Eof holds and fields read as NULL; a further Next keeps the cursor at the end
// instead of failing.
TEST(ResultSet, IteratesRowsAndReadsNullAtTheEnd) {
  auto db = ConnectClean();
  const auto rs = OpenQuery(*db, "SELECT 1 AS A UNION ALL SELECT 2 UNION ALL SELECT 3");
  std::vector<int> seen;
  // The lower-case "a" finds column A, so field lookup ignores case too.
  for (; !rs->Eof(); rs->Next()) seen.push_back(rs->FieldByName("a").AsInteger());
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(rs->FieldByName("A").IsNull());
  rs->Next();  // stays at the end
  EXPECT_TRUE(rs->Eof());
}

}  // namespace
}  // namespace hw
