// The protocol template engines against the stand-in schema on the real server: templates,
// tags and incident data are rows the tests write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/TextFile.h"
#include "takeover/QANDatenbank.h"
#include "tasks/QANReportEngineSimple.h"
#include "tasks/mdlReportEngine.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestKontext.h"

namespace hw {
namespace {

using ::testing::HasSubstr;

// Runs TQANReportEngineSimple, and in one test the legacy TReportEngine, against a test database
// that SuiteDb creates once and every test in the suite shares. The fixture empties the five
// tables, inserts the incident under test (nr) and a second one (other), and defines the tag
// <%SW%>; each test then writes protocol and tag rows and compares the text from ReplaceTagsStd,
// GenerateProtokoll or SaveProtokoll. A tag row pairs a marker with a table name or SELECT and a
// line template (FELDER) that is filled once per result row. The expected strings serve as traced
// examples of the engine's rules for letter case, row counts, field options, nesting, quoting and
// errors.
const TConnectionParams& SuiteDb() {
  static const TConnectionParams params = test::CreateTestDatabase("tasks");
  return params;
}

// The message of what `call` throws (an empty text when it does not throw).
std::string Failure(const std::function<void()>& call) {
  // Only std::exception is caught, so any other thrown type still escapes the test. An exception
  // whose message is empty cannot be told apart from no exception.
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// One column of the incident set to a value, and a line template filled from its row.
struct FeldCase {
  const char* column;
  TValue value;
  // The FELDER template stored for <%FELD%>; expected is the whole text that replaces that tag.
  const char* felder;
  const char* expected;
};

// An incident column holding `value`, and a tag query that uses it through the tag <%WERT%>.
struct InjectionCase {
  const char* column;
  const char* value;
  // The query stored for <%TREFFER%>; it embeds <%WERT%>, which resolves to the column's value in
  // the incident's row.
  const char* table;
};

// Gives every test the same starting rows, plus helpers that write tags, protocols and incident
// columns and expand text for incident nr.
class ReportEngine : public ::testing::Test {
 protected:
  // The database is shared by the suite, so the tables are cleared before each test. Incident
  // other exists only to show up if a query leaks beyond nr's rows.
  ReportEngine() {
    for (const char* table :
         {"PROTOKOLLE", "PROTOKOLL_TAGS", "EINSAETZE", "PATIENTEN", "MASSNAHMEN"}) {
      Exec(std::string("DELETE FROM ") + table);
    }
    nr = Einsatz("B3", "Hausen");
    other = Einsatz("TH1", "Dorf");
    Tag("<%SW%>", "EINSAETZE", "<%STICHWORT%>");
  }

  void Exec(const std::string& sql, const TParams& params = {}) {
    ExecStatement(k.database, sql, params);
  }
  // InsertId is the auto-increment number of the new row, narrowed to the 32-bit incident number.
  std::int32_t Einsatz(const std::string& stichwort, const std::string& ort) {
    return static_cast<std::int32_t>(
        k.database
            .Execute("INSERT INTO EINSAETZE (STICHWORT, ORT) VALUES (:SW, :ORT)",
                     TParams{{"SW", stichwort}, {"ORT", ort}})
            .InsertId);
  }
  // The old row is deleted first, so a test can redefine a tag without leaving a duplicate. table
  // may be a table name, a SELECT or NULL.
  void Tag(const std::string& tag, const TValue& table, const std::string& felder) {
    Exec("DELETE FROM PROTOKOLL_TAGS WHERE TAG = :TAG", TParams{{"TAG", tag}});
    Exec("INSERT INTO PROTOKOLL_TAGS (TAG, `TABLE`, FELDER) VALUES (:TAG, :TABLE, :FELDER)",
         TParams{{"TAG", tag}, {"TABLE", table}, {"FELDER", felder}});
  }
  void Protokoll(const std::string& name, const TValue& text) {
    Exec("INSERT INTO PROTOKOLLE (NAME, PROTOKOLL) VALUES (:NAME, :TEXT)",
         TParams{{"NAME", name}, {"TEXT", text}});
  }
  // Sets a column of the incident `nr`.
  void Set(const std::string& column, const TValue& value) {
    // Only the value is bound. The column name is spliced into the statement text, so it must name
    // a column of EINSAETZE.
    Exec("UPDATE EINSAETZE SET " + column + " = :V WHERE EINSATZNUMMER = :ENR",
         TParams{{"V", value}, {"ENR", nr}});
  }
  std::string Fill(const std::string& text) { return engine.ReplaceTagsStd(text, nr); }
  // The line template filled from the incident's own row.
  std::string Feld(const std::string& felder) {
    // <%FELD%> is redefined on each call, so the template from one case never lingers into the
    // next.
    Tag("<%FELD%>", "EINSAETZE", felder);
    return Fill("<%FELD%>");
  }
  void ExpectFelder(const std::vector<FeldCase>& cases) {
    for (const FeldCase& c : cases) {
      // The cases run in order on the same row, so a column keeps the last value set until a later
      // case changes it.
      Set(c.column, c.value);
      EXPECT_EQ(Feld(c.felder), c.expected) << c.felder;
    }
  }
  // Each query finds only the incident's own row, whatever the column holds.
  void ExpectOwnRowOnly(const std::vector<InjectionCase>& cases) {
    // Incident other gets HAUSNUMMER '2'. A query widened by an injected OR would then also return
    // Dorf, and the result would become two lines instead of the single line Hausen.
    Exec("UPDATE EINSAETZE SET HAUSNUMMER = '2' WHERE EINSATZNUMMER = :ENR",
         TParams{{"ENR", other}});
    for (const InjectionCase& c : cases) {
      Set(c.column, c.value);
      Tag("<%WERT%>", "EINSAETZE", std::string("<%") + c.column + "%>");
      // A result of one row yields its line with no line break, so an exact match with Hausen
      // proves that exactly one row, the incident's own, was found.
      Tag("<%TREFFER%>", c.table, "<%ORT%>");
      EXPECT_EQ(Fill("<%TREFFER%>"), "Hausen") << c.value << " in " << c.table;
    }
  }
  // Incident number as text, the form the engine writes into output.
  std::string N() const { return std::to_string(nr); }

  test::TestKontext k{SuiteDb()};
  TQANReportEngineSimple engine{k};
  std::int32_t nr = 0, other = 0;
};

// The incident number marker is recognised in any letter case, and protocol names are matched
// regardless of case.
TEST_F(ReportEngine, TheIncidentNumberTagIsReplacedInAnyLetterCase) {
  EXPECT_EQ(Fill("Einsatz <%einsatznummer%>/<%EinsatzNummer%>/<%EINSATZNUMMER%>"),
            "Einsatz " + N() + "/" + N() + "/" + N());
  Protokoll("Kurz", "<%einsatznummer%>: <%SW%>");
  EXPECT_EQ(engine.GenerateProtokoll("kURZ", nr), N() + ": B3");
  // A protocol whose text is NULL expands to an empty string rather than failing.
  Protokoll("Leer", std::monostate{});
  EXPECT_EQ(engine.GenerateProtokoll("Leer", nr), "");
}

TEST_F(ReportEngine, NoRowOneRowOrManyRows) {
  // The <%EINSATZNUMMER%> inside the query is replaced before it runs, so only nr's entries are
  // read.
  Tag("<%JOURNAL%>",
      "SELECT EINTRAG FROM MASSNAHMEN WHERE EINSATZNUMMER = <%EINSATZNUMMER%> ORDER BY ID",
      "- <%EINTRAG%>");
  // A row belonging to the other incident, which must never appear in any result below.
  Exec("INSERT INTO MASSNAHMEN (EINSATZNUMMER, EINTRAG) VALUES (:ENR, 'fremd')",
       TParams{{"ENR", other}});
  struct Case {
    std::vector<std::string> entries;
    std::string expected;
  };
  // Zero rows give the placeholder text. One row gives its line alone. Several rows give each line
  // followed by CRLF, the last one included.
  const Case cases[] = {
      {{}, "--keine Daten vorhanden--"},
      {{"a"}, "- a"},
      {{"a", "b", "c"}, "- a\r\n- b\r\n- c\r\n"},
  };
  for (const Case& c : cases) {
    // Clears nr's entries each time, so every case sees exactly its own list.
    Exec("DELETE FROM MASSNAHMEN WHERE EINSATZNUMMER = :ENR", TParams{{"ENR", nr}});
    for (const std::string& entry : c.entries) {
      Exec("INSERT INTO MASSNAHMEN (EINSATZNUMMER, EINTRAG) VALUES (:ENR, :E)",
           TParams{{"ENR", nr}, {"E", entry}});
    }
    EXPECT_EQ(Fill("<%JOURNAL%>"), c.expected) << c.entries.size();
  }
}

// Table names in any letter case, a different table (PATIENTEN) and NULL all lead to the same
// result. A non-SELECT table value is therefore ignored, and the fields come from the incident's
// EINSAETZE row.
TEST_F(ReportEngine, ATableWithoutSelectStandsForTheIncidentsOwnRow) {
  for (const TValue& table :
       {TValue("EINSAETZE"), TValue("einsaetze"), TValue("PATIENTEN"), TValue(std::monostate{})}) {
    Tag("<%EIGEN%>", table, "<%STICHWORT%> in <%ORT%>");
    EXPECT_EQ(Fill("<%EIGEN%>"), "B3 in Hausen");
  }
}

TEST_F(ReportEngine, LengthCutsAndPadsCharactersAndAppliesToTheDefault) {
  const std::monostate null;
  // LENGTH counts characters, not bytes, even for umlauts. It cuts longer values, pads shorter
  // ones with spaces, and also applies to a DEFAULT or to a bare option used as the default. An
  // empty string is not NULL, so it is padded and never replaced. LENGTH 0 or below leaves the
  // value untouched.
  ExpectFelder({
      {"STRASSE", "Feuerwehr", "<%STRASSE|LENGTH=5%>", "Feuer"},
      {"STRASSE", "Bau", "<%STRASSE|LENGTH=5%>", "Bau  "},
      {"STRASSE", null, "<%STRASSE|LENGTH=5|DEFAULT=k.A.%>", "k.A. "},
      {"STRASSE", "Übungsgelände", "<%STRASSE|LENGTH=5%>", "Übung"},
      {"STRASSE", "Öl", "<%STRASSE|LENGTH=4%>", "Öl  "},
      {"BEMERKUNG", "Grünfläche", "<%BEMERKUNG|LENGTH=4%>", "Grün"},  // a single-byte column
      {"STRASSE", null, "<%STRASSE|LENGTH=7|Straße%>", "Straße "},
      {"STRASSE", "", "<%STRASSE|LENGTH=2|DEFAULT=x%>", "  "},  // empty is no NULL
      {"STRASSE", "Weg", "<%STRASSE|LENGTH=0%>", "Weg"},
      {"STRASSE", "Weg", "<%strasse|LENGTH=-1%>", "Weg"},
      {"PATIENTENZAHL", 5, "<%PATIENTENZAHL|LENGTH=3%>", "05"},  // no width; pattern "0,0"
  });
}

TEST_F(ReportEngine, NumbersRenderAsIntegersInTheNumberPatternOrAsTrueAndFalse) {
  const std::monostate null;
  // A bare option pair reads as true-text and false-text. Zero, negatives and NULL count as false.
  // Floats are rounded to an integer first, with halves going to the even neighbour (2.5 gives 2,
  // 3.5 gives 4, -2.5 gives -2). Default rendering groups thousands with a dot.
  ExpectFelder({
      {"PATIENTENZAHL", 0, "<%PATIENTENZAHL|Ja|Nein%>", "Nein"},
      {"PATIENTENZAHL", 3, "<%PATIENTENZAHL|Ja|Nein%>", "Ja"},
      {"PATIENTENZAHL", -1, "<%PATIENTENZAHL|Ja|Nein%>", "Nein"},
      {"PATIENTENZAHL", null, "<%PATIENTENZAHL|Ja|Nein%>", "Nein"},
      {"PATIENTENZAHL", 2, "<%PATIENTENZAHL|BOOL%>", "Ja"},
      {"KOORDX", 0.6, "<%KOORDX|TRUE=an|FALSE=aus|BOOL%>", "an"},  // taken as integer: 1
      {"KOORDX", 0.4, "<%KOORDX|TRUE=an|FALSE=aus|BOOL%>", "aus"},
      {"PATIENTENZAHL", 12345, "<%PATIENTENZAHL%>", "12.345"},
      {"PATIENTENZAHL", null, "<%PATIENTENZAHL|DEFAULT=k.A.%>", ""},
      {"KOORDX", 2.7, "<%KOORDX|FORMAT=0%>", "3"},
      {"KOORDX", 2.5, "<%KOORDX|FORMAT=0%>", "2"},
      {"KOORDX", -2.5, "<%KOORDX|FORMAT=0%>", "-2"},
      {"KOORDX", 3.5, "<%KOORDX|FORMAT=0%>", "4"},
      {"KOORDX", 12345.5, "<%KOORDX%>", "12.346"},
      {"EINSATZDAUER", 1234.5, "<%EINSATZDAUER|FORMAT=0%>", "1234,50"},  // DECIMAL is text
      // The leftmost of two equal keywords wins.
      {"PATIENTENZAHL", 7, "<%PATIENTENZAHL|FORMAT=000|FORMAT=0%>", "007"},
      {"PATIENTENZAHL", 1, "<%PATIENTENZAHL|TRUE=ja|BOOL|TRUE=nein%>", "ja"},
      {"STRASSE", null, "<%STRASSE|DEFAULT=links|DEFAULT=rechts%>", "links"},
  });
  // A count is a 64-bit integer: rendered as text, without grouping.
  Tag("<%ANZAHL%>",
      "SELECT COUNT(*) + 12344 AS N FROM EINSAETZE WHERE EINSATZNUMMER = <%EINSATZNUMMER%>",
      "<%N%>");
  // COUNT(*) is 1 for the incident's own row, so the value is 12345, printed without the dot
  // grouping used for other integers.
  EXPECT_EQ(Fill("<%ANZAHL%>"), "12345");
}

TEST_F(ReportEngine, TimestampsRenderInTheDateTimePattern) {
  const LocalDateTime t = MakeLocalDateTime(2024, 3, 5, 14, 7, 9);
  // Timestamps default to dd.mm.yyyy hh:nn:ss, and FORMATDATE replaces that pattern. The DATE
  // column still renders in the default date pattern despite FORMATDATE=yyyy.
  ExpectFelder({
      {"MELDUNGSEINGANG", t, "<%MELDUNGSEINGANG%>", "05.03.2024 14:07:09"},
      {"MELDUNGSEINGANG", t, "<%MELDUNGSEINGANG|FORMATDATE=hh:nn%>", "14:07"},
      {"MELDUNGSEINGANG", std::monostate{}, "<%MELDUNGSEINGANG|offen%>", "offen"},
      {"TERMINDATUM", "2024-03-05", "<%TERMINDATUM|FORMATDATE=yyyy%>", "05.03.2024"},  // DATE
  });
}

// The incident number marker is replaced wherever it appears. A tag that follows a stray %> is
// left as written, and an unclosed <% stays as it is.
TEST_F(ReportEngine, MarkersInTheWrongOrderStayAsTheyAre) {
  const struct {
    const char* text;
    std::string expected;
  } cases[] = {
      {"a %> <%SW%> <%einsatznummer%>", "a %> <%SW%> " + N()},
      {"nur %> <%EINSATZNUMMER%>", "nur %> " + N()},
      {"<%SW%> <%SW%> %> <%SW%>", "B3 B3 %> <%SW%>"},
      {"offen <%SW", "offen <%SW"},
  };
  for (const auto& c : cases) EXPECT_EQ(Fill(c.text), c.expected) << c.text;
}

TEST_F(ReportEngine, TagsNestFourLevelsDeepAndNotFive) {
  // Single quotes, double quotes, a backslash and a marker must survive three query levels that
  // quote differently: single quotes, double quotes and none.
  Set("STICHWORT", "O'Brien \"B3\" \\ <%SW%>");  // passes every level's quoting unchanged
  Tag("<%L1%>", "SELECT '<%L2%>' AS V", "<%V%>");
  Tag("<%L2%>", "SELECT \"<%L3%>\" AS V", "<%V%>");
  Tag("<%L3%>", "SELECT <%L4%> AS V", "<%V%>");
  Tag("<%L4%>", "EINSAETZE", "<%STICHWORT%>");
  EXPECT_EQ(Fill("<%L1%>"), "O'Brien \"B3\" \\ <%SW%>");

  // Changing L4 into a query adds a fifth level. Expansion then throws instead of returning text.
  Tag("<%L4%>", "SELECT '<%L5%>' AS V", "<%V%>");
  Tag("<%L5%>", "EINSAETZE", "<%STICHWORT%>");
  EXPECT_EQ(Failure([&] { Fill("<%L1%>"); }), "Maximale Rekursionstiefe überschritten!");
}

TEST_F(ReportEngine, PatientQueriesWithAWhereShowOnlyTheLast24Hours) {
  // Each patient row's ADDTIME is relative to the fixture clock, so the 1-hour and 25-hour ages
  // hold on every run.
  const LocalDateTime now = k.clock.Now();
  for (const auto& [name, einsatz, added] :
       {std::tuple{"neu", nr, now - std::chrono::hours(1)},
        std::tuple{"alt", nr, now - std::chrono::hours(25)},
        std::tuple{"fremd", other, now - std::chrono::hours(2)}}) {
    Exec("INSERT INTO PATIENTEN (NAME, EINSATZNUMMER, ADDTIME) VALUES (:N, :E, :T)",
         TParams{{"N", name}, {"E", einsatz}, {"T", added}});
  }
  const struct {
    const char* table;
    const char* expected;
  } cases[] = {
      {"SELECT NAME FROM PATIENTEN WHERE EINSATZNUMMER = <%EINSATZNUMMER%> ORDER BY NAME", "neu"},
      {"select NAME from patienten where EINSATZNUMMER = <%EINSATZNUMMER%> order by NAME", "neu"},
      {"SELECT NAME FROM PATIENTEN ORDER BY NAME", "alt\r\nfremd\r\nneu\r\n"},
      // A "where" in incident data before the query's own does not take the limit's place.
      {"SELECT NAME, <%SW%> FROM PATIENTEN WHERE EINSATZNUMMER = <%EINSATZNUMMER%> ORDER BY NAME",
       "neu"},
  };
  // Set before the loop, so in the last query <%SW%> puts the word where into the select list
  // ahead of the query's own WHERE.
  Set("STICHWORT", "where");
  for (const auto& c : cases) {
    Tag("<%PAT%>", c.table, "<%NAME%>");
    EXPECT_EQ(Fill("<%PAT%>"), c.expected) << c.table;
  }
}

TEST_F(ReportEngine, IncidentDataCannotChangeWhichRowsATagQueryReturns) {
  // Each value holds quotes, a backslash, an OR clause or a line break after an SQL comment. The
  // last case (HAUSNUMMER 1) is a plain match, which shows the WHERE clause really filters by the
  // value.
  ExpectOwnRowOnly({
      {"STICHWORT", "x' OR '1'='1", "SELECT ORT FROM EINSAETZE WHERE STICHWORT = '<%WERT%>'"},
      {"STICHWORT", "x\\' OR 1=1 -- ", "SELECT ORT FROM EINSAETZE WHERE STICHWORT = '<%WERT%>'"},
      {"STICHWORT", "x\" OR \"1\"=\"1", "SELECT ORT FROM EINSAETZE WHERE STICHWORT = \"<%WERT%>\""},
      {"HAUSNUMMER", "1 OR 1=1", "SELECT ORT FROM EINSAETZE WHERE HAUSNUMMER = <%WERT%>"},
      {"HAUSNUMMER", "x\nOR 1=1",
       "SELECT ORT FROM EINSAETZE WHERE EINSATZNUMMER = <%EINSATZNUMMER%> -- <%WERT%>\n"},
      {"HAUSNUMMER", "1", "SELECT ORT FROM EINSAETZE WHERE HAUSNUMMER = <%WERT%>"},
  });
}

TEST_F(ReportEngine, ValuesFollowTheServersModeWithoutBackslashEscapes) {
  // With this mode the server treats backslash as an ordinary character, so the escaping must
  // still confine each value to the incident's own row.
  Exec("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
  ExpectOwnRowOnly({
      {"STICHWORT", "x\\' OR 1=1 -- ", "SELECT ORT FROM EINSAETZE WHERE STICHWORT = '<%WERT%>'"},
      {"STICHWORT", "x\\\" OR 1=1 -- ", "SELECT ORT FROM EINSAETZE WHERE STICHWORT = \"<%WERT%>\""},
      {"STICHWORT", "x\\' OR 1=1 -- ", "SELECT ORT FROM EINSAETZE WHERE STICHWORT = <%WERT%>"},
  });
}

TEST_F(ReportEngine, MarkersInsideDataAppearLiterally) {
  Set("STICHWORT", "<%EINSATZNUMMER%> und <%SW%>");
  Set("ORT", "<%ORT%>");  // a value holding its own reference
  // Substituted values are not scanned again for markers. A value that names its own tag is
  // therefore inserted once and does not loop.
  EXPECT_EQ(Fill("<%SW%>"), "<%EINSATZNUMMER%> und <%SW%>");
  EXPECT_EQ(Feld("<%ORT%>|<%STICHWORT%>|<%ORT%>"), "<%ORT%>|<%EINSATZNUMMER%> und <%SW%>|<%ORT%>");
  // The value is inserted into the query's quoted literal intact, marker text included, so the
  // comparison matches the stored STICHWORT.
  Tag("<%TREFFER%>", "SELECT STICHWORT AS S FROM EINSAETZE WHERE STICHWORT = '<%SW%>'", "<%S%>");
  EXPECT_EQ(Fill("<%TREFFER%>"), "<%EINSATZNUMMER%> und <%SW%>");
}

TEST_F(ReportEngine, FailuresRaiseTheirMessages) {
  // Kurz exists, so the second case fails on the incident number and not on the report name.
  Protokoll("Kurz", "<%SW%>");
  Tag("<%KAPUTT%>", "SELECT FROM", "<%X%>");
  const struct {
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {[&] { engine.GenerateProtokoll("Fehlt", nr); },
       "Report \"Fehlt\" konnte nicht gefunden werden."},
      {[&] { engine.GenerateProtokoll("Kurz", 999999); },
       "Einsatz \"999999\" konnte nicht gefunden werden."},
      {[&] { engine.ReplaceTagsStd("x", -4); }, "Einsatz \"-4\" konnte nicht gefunden werden."},
      {[&] { Fill("a <%NIX%>"); }, "Tag \"<%NIX%>\" nicht gefunden"},
      {[&] { Feld("<%STRASSE|LENGTH=x%>"); }, "'x' ist kein gültiger Integerwert"},
  };
  for (const auto& c : cases) EXPECT_EQ(Failure(c.call), c.message);
  // An unknown field name fails with a message that contains the name.
  EXPECT_THAT(Failure([&] { Feld("<%GIBTESNICHT%>"); }), HasSubstr("GIBTESNICHT"));
  // A malformed tag query surfaces as the database error itself, not as a text message.
  EXPECT_THROW(Fill("<%KAPUTT%>"), TDatabaseError);
}

TEST_F(ReportEngine, TheLegacyEngineFindsAProtocolByNameAsTheDatabaseComparesIt) {
  // The stand-in compares names without regard to case; a case-sensitive collation shows the
  // difference. Restored afterwards, for the other tests of this database.
  Exec("ALTER TABLE PROTOKOLLE MODIFY NAME VARCHAR(100) COLLATE utf8mb4_bin NOT NULL");
  // The destructor restores the column when the test's scope ends, whatever the expectations
  // found, so later tests on this shared database see the usual definition.
  struct Restore {
    TDatabase& db;
    ~Restore() { ExecStatement(db, "ALTER TABLE PROTOKOLLE MODIFY NAME VARCHAR(100) NOT NULL"); }
  } restore{k.database};
  Protokoll("Lagebild", "<%SW%> <%einsatznummer%>");
  TReportEngine legacy(k);
  // The legacy engine finds the protocol only through the database comparison, so under the binary
  // collation the lower-case name fails. The simple engine still finds it.
  EXPECT_EQ(legacy.GenerateProtokoll("Lagebild", nr), "B3 " + N());
  EXPECT_EQ(Failure([&] { legacy.GenerateProtokoll("lagebild", nr); }),
            "Report \"lagebild\" konnte nicht gefunden werden.");
  EXPECT_EQ(engine.GenerateProtokoll("lagebild", nr), "B3 " + N());
}

TEST_F(ReportEngine, SaveProtokollReplacesTheFileOnlyWithAGeneratedProtocol) {
  Protokoll("Kurz", "Zeile 1\nÜbung <%SW%>");
  Protokoll("Kaputt", "<%SW%> <%NIX%>");
  // The missing directories protokolle/neu are created on the way.
  engine.SaveProtokoll("Kurz", "protokolle/neu/lage.txt", nr);
  // The text's own \n is kept and a CRLF ends the file. The literal is split because a hex escape
  // would otherwise swallow the following b, which is a hex digit.
  EXPECT_EQ(test::FileBytes(k.folder / "protokolle/neu/lage.txt"),
            "Zeile 1\n\xDC"
            "bung B3\r\n");

  const std::filesystem::path file = k.folder / "lage.txt";
  // A missing report and a tag that fails both throw before the file is touched, so its old bytes
  // remain.
  for (const char* name : {"Fehlt", "Kaputt"}) {
    test::PutFileBytes(file, "alt\r\n");
    EXPECT_THROW(engine.SaveProtokoll(name, file, nr), std::runtime_error) << name;
    EXPECT_EQ(test::FileBytes(file), "alt\r\n") << name;
  }

  // A plain file named blockiert sits where a directory must be created, so directory creation
  // fails.
  test::PutFileBytes(k.folder / "blockiert", "");
  EXPECT_EQ(Failure([&] { engine.SaveProtokoll("Kurz", "blockiert/lage.txt", nr); }),
            "Verzeichnis konnte nicht erstellt werden.");
}

}  // namespace
}  // namespace hw
