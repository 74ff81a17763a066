// The database helpers against the stand-in schema.
#include "takeover/QANDatenbank.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdio>

#include "tests/support/TestKontext.h"
#include "tests/takeover/SuiteDb.h"

namespace hw {
namespace {

using test::ConnectClean;

// Recomputes the journal checksum without the code under test: OpenSSL's SHA-256 of the raw bytes,
// written as lowercase hex. That is 32 bytes, so always 64 characters.
std::string Sha256Hex(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  std::string hex;
  for (const unsigned char b : digest) {
    char buf[3];
    // Three bytes hold two hex digits and the terminator; "%02x" pads, so a byte of value 10
    // becomes "0a" and never a lone "a".
    std::snprintf(buf, sizeof buf, "%02x", b);
    hex += buf;
  }
  return hex;
}

// Reads from the cursor before any Next(), so OpenQuery must leave it on the first row. The
// default only ever replaces NULL, never an empty text or an unreadable value.
TEST(QANDatenbank, ColumnReadersWithDefaults) {
  auto db = ConnectClean({"EINSAETZE"});
  ExecStatement(
      *db,
      "INSERT INTO EINSAETZE (EINSATZNUMMER, STRASSE, BEMERKUNG, prioritaet, "
      "PATIENTENZAHL, KOORDX, STICHWORT, MELDEWEG) VALUES "
      "(1, '', NULL, -1, 2, 12.25, 'B 3', '1,5'), (2, NULL, 'x', 0, NULL, NULL, '0', NULL)");
  auto rs = OpenQuery(*db, "SELECT * FROM EINSAETZE ORDER BY EINSATZNUMMER");
  // Row 1: empty text is a value, NULL takes the default (even an empty one).
  EXPECT_EQ(FieldAsStringDef(*rs, "STRASSE", "def"), "");
  EXPECT_EQ(FieldAsStringDef(*rs, "bemerkung", "def"), "def");
  EXPECT_TRUE(FieldIsNull(*rs, "BEMERKUNG"));
  EXPECT_FALSE(FieldIsNull(*rs, "STRASSE"));
  // A numeric column is true only when it is above zero; FieldAsChoice follows the same rule, and
  // its last argument stands in for NULL.
  EXPECT_FALSE(FieldAsBooleanDef(*rs, "prioritaet", true));     // -1 is not > 0
  EXPECT_TRUE(FieldAsBooleanDef(*rs, "PATIENTENZAHL", false));  // 2
  EXPECT_EQ(FieldAsChoice(*rs, "PATIENTENZAHL", "ja", "nein", false), "ja");
  EXPECT_EQ(FieldAsChoice(*rs, "prioritaet", "ja", "nein", true), "nein");
  EXPECT_EQ(FieldAsIntegerDef(*rs, "PATIENTENZAHL", 9), 2);
  EXPECT_DOUBLE_EQ(FieldAsFloatDef(*rs, "KOORDX", 9), 12.25);
  EXPECT_DOUBLE_EQ(FieldAsFloatDef(*rs, "MELDEWEG", 9), 1.5);  // text with the regional comma
  // Floats come back as text with the regional decimal comma, so 12.25 reads as "12,25".
  EXPECT_EQ(FieldAsStringDef(*rs, "KOORDX", ""), "12,25");
  // Text that is not a number throws instead of falling back to the default.
  EXPECT_THROW(FieldAsIntegerDef(*rs, "STICHWORT", 0), std::runtime_error);  // "B 3"
  EXPECT_THROW(FieldAsBooleanDef(*rs, "STICHWORT", false), std::runtime_error);
  // Row 2: NULLs give the defaults.
  rs->Next();
  EXPECT_EQ(FieldAsStringDef(*rs, "STRASSE", ""), "");
  EXPECT_EQ(FieldAsIntegerDef(*rs, "PATIENTENZAHL", -5), -5);
  EXPECT_DOUBLE_EQ(FieldAsFloatDef(*rs, "KOORDX", 1.25), 1.25);
  EXPECT_TRUE(FieldAsBooleanDef(*rs, "PATIENTENZAHL", true));
  EXPECT_FALSE(FieldAsBooleanDef(*rs, "prioritaet", true));  // 0
  // The same column that threw in row 1 now holds the text '0', which parses as integer 0 and so
  // gives false.
  EXPECT_FALSE(FieldAsBooleanDef(*rs, "STICHWORT", true));   // '0' read as integer
  EXPECT_EQ(FieldAsChoice(*rs, "PATIENTENZAHL", "ja", "nein", false), "nein");
  // Past the last row every column is NULL; an unknown column is still an error.
  rs->Next();
  // Past the end, a known column reads as NULL and gets the default.
  EXPECT_EQ(FieldAsStringDef(*rs, "STRASSE", "leer"), "leer");
  EXPECT_THROW(FieldAsStringDef(*rs, "STRASSEN", ""), std::runtime_error);
}

TEST(QANDatenbank, FormattingReaders) {
  auto db = ConnectClean({"EINSAETZE"});
  ExecStatement(*db,
                "INSERT INTO EINSAETZE (EINSATZNUMMER, PATIENTENZAHL, KOORDX, MELDUNGSEINGANG, "
                "TERMINDATUM, MELDEWEG) VALUES (1, 1234567, 2.5, '2023-12-24 18:30:05', "
                "'2024-02-29', '24.12.2023 8:05'), (2, NULL, NULL, NULL, NULL, 'kein Datum')");
  auto rs = OpenQuery(*db, "SELECT * FROM EINSAETZE ORDER BY EINSATZNUMMER");
  // "#,##0" groups thousands with a dot (1234567 gives "1.234.567"); "0.00" on the next line adds
  // a decimal comma.
  EXPECT_EQ(FieldAsIntegerFmt(*rs, "PATIENTENZAHL", "#,##0", "-"), "1.234.567");
  EXPECT_EQ(FieldAsIntegerFmt(*rs, "PATIENTENZAHL", "0.00", "-"), "1234567,00");
  // The stored 2.5 becomes the integer 2 before formatting, which is then padded to three digits.
  EXPECT_EQ(FieldAsIntegerFmt(*rs, "KOORDX", "000", "-"), "002");  // read as integer first
  // "dddd" gives the German weekday name and "nn" the minutes; the day shown is a Sunday.
  EXPECT_EQ(FieldAsDateTimeFmt(*rs, "MELDUNGSEINGANG", "dddd, dd.mm.yyyy hh:nn", ""),
            "Sonntag, 24.12.2023 18:30");
  // A leap day; "mmmm" is the full month name and "yy" keeps two digits of the year.
  EXPECT_EQ(FieldAsDateTimeFmt(*rs, "TERMINDATUM", "d. mmmm yy", ""), "29. Februar 24");
  // A text column is read as a regional date.
  EXPECT_EQ(FieldAsDateTimeFmt(*rs, "MELDEWEG", "yyyy-mm-dd hh:nn", ""), "2023-12-24 08:05");
  rs->Next();
  EXPECT_EQ(FieldAsIntegerFmt(*rs, "PATIENTENZAHL", "#,##0", "keine"), "keine");
  EXPECT_EQ(FieldAsDateTimeFmt(*rs, "MELDUNGSEINGANG", "dd.mm.yyyy", "offen"), "offen");
  // A text that is not a date throws; only NULL falls back to the given text.
  EXPECT_THROW(FieldAsDateTimeFmt(*rs, "MELDEWEG", "dd.mm.yyyy", ""), std::runtime_error);
}

TEST(QANDatenbank, OpenQueryFmtFormatsAndExecStatementCountsRows) {
  auto db = ConnectClean({"OPTIONEN"});
  // The insert returns the number of affected rows, one per VALUES tuple.
  EXPECT_EQ(ExecStatement(*db, "INSERT INTO OPTIONEN (NAME, WERT) VALUES ('A','1'),('B','2')"), 2u);
  // Each placeholder takes the typed argument at its position: "%s" a string_view and "%d" an
  // int64.
  const auto rs = OpenQueryFmt(*db, "SELECT WERT FROM OPTIONEN WHERE NAME = '%s' AND ID > %d",
                               {std::string_view("B"), std::int64_t{0}});
  EXPECT_EQ(FieldAsStringDef(*rs, "WERT", ""), "2");
  // A string given for "%d" is rejected before any SQL runs.
  EXPECT_THROW(OpenQueryFmt(*db, "SELECT %d", {std::string_view("x")}), std::invalid_argument);
  // UPDATE counts the rows it matched, also when a value does not change.
  EXPECT_EQ(ExecStatement(*db, "UPDATE OPTIONEN SET WERT = '1'"), 2u);
  // OpenQuery expects a statement that returns rows; an UPDATE fails there.
  EXPECT_THROW(OpenQuery(*db, "UPDATE OPTIONEN SET WERT = '1'"), TDatabaseError);
}

TEST(QANDatenbank, GetOption) {
  auto db = ConnectClean({"OPTIONEN"});
  ExecStatement(*db,
                "INSERT INTO OPTIONEN (NAME, WERT) VALUES ('AaoTime', 'Nacht'), "
                "('aaotime', 'Tag'), ('LEER', NULL), ('STATUS1FARBE', '4259584')");
  // Both 'AaoTime' and 'aaotime' match the key; the expected "Nacht" comes from the row inserted
  // first.
  EXPECT_EQ(GetOption(*db, "AAOTIME", "Normal"), "Nacht");  // case-insensitive, first row
  EXPECT_EQ(GetOption(*db, "LEER", "x"), "");               // NULL gives the empty text
  EXPECT_EQ(GetOption(*db, "FEHLT", "Normal"), "Normal");
  EXPECT_EQ(GetOption(*db, "STATUS_FARBE", ""), "4259584");  // LIKE: "_" is any one character
  // Quotes and backslashes in a key are data, not SQL.
  EXPECT_EQ(GetOption(*db, "o'ne\\", "d"), "d");
  EXPECT_EQ(GetOption(*db, "x' OR '1'='1", "d"), "d");
}

// Incident 11 has the exact status 'Geschlossen', so nothing is written for it. Incident 12's
// lowercase 'geschlossen' does not match that status, so its entry is written. Each written entry
// sends one MASSN telegram with its incident number.
TEST(QANDatenbank, AddMassnahmeWritesTheServerChecksumAndNotifies) {
  test::TestKontext k(test::SuiteDb());
  TDatabase& db = k.database;
  ExecStatement(db, "DELETE FROM EINSAETZE");
  ExecStatement(db, "DELETE FROM MASSNAHMEN");
  ExecStatement(db,
                "INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS) VALUES (10, 'Erfasst'), "
                "(11, 'Geschlossen'), (12, 'geschlossen')");
  // The infix from the key file goes between the user and the entry text in the checksum.
  const std::string infix = k.secrets.ChecksumInfix;

  AddMassnahme(k, "10", "Einsatz übernommen: 'B 3'", "Halvoranwache");
  AddMassnahme(k, "11", "darf nicht", "Halvoranwache");     // closed
  AddMassnahme(k, "12", "Status anders geschrieben", "u");  // not exactly closed
  AddMassnahme(k, "999", "ohne Einsatz", "u");              // no incident row: written
  EXPECT_EQ(k.telegrams, (std::vector<std::string>{"EINSATZ|MASSN|10", "EINSATZ|MASSN|12",
                                                   "EINSATZ|MASSN|999"}));

  const auto rs = OpenQuery(db,
                            "SELECT EINSATZNUMMER, ADD_USER, EINTRAG, CHECKSUM, "
                            "DATE_FORMAT(ADD_TIMESTAMP, '%Y-%m-%d %H:%i:%s') AS TS "
                            "FROM MASSNAHMEN ORDER BY ID");
  ASSERT_EQ(rs->RecordCount(), 3u);
  EXPECT_EQ(FieldAsStringDef(*rs, "EINSATZNUMMER", ""), "10");
  EXPECT_EQ(FieldAsStringDef(*rs, "ADD_USER", ""), "Halvoranwache");
  EXPECT_EQ(FieldAsStringDef(*rs, "EINTRAG", ""), "Einsatz übernommen: 'B 3'");
  // The timestamp is read back from the row, so the expected hash is valid whenever the insert
  // ran. The parts are joined with no separators: time, user, infix, entry.
  const std::string expected = Sha256Hex(FieldAsStringDef(*rs, "TS", "") + "Halvoranwache" + infix +
                                         "Einsatz übernommen: 'B 3'");
  EXPECT_EQ(FieldAsStringDef(*rs, "CHECKSUM", ""), expected);
  // Walks all rows to show that the closed incident left no entry.
  for (; !rs->Eof(); rs->Next()) EXPECT_NE(FieldAsStringDef(*rs, "EINSATZNUMMER", ""), "11");
}

// The text mixes quotes, a backslash, a statement terminator, a comment marker and ":ENR", which
// looks like a named parameter. Each path must store it byte for byte.
TEST(QANDatenbank, HostileTextRoundTripsThroughEveryWritePath) {
  auto db = ConnectClean({"EINSAETZE", "MASSNAHMEN"});
  const std::string hostile = "O'Brien \\' \"x\" '; DROP TABLE EINSAETZE; -- :ENR";
  // RETURNING hands back the generated incident number, which the update and the journal entry
  // use.
  const auto inserted = OpenQuery(
      *db, "INSERT INTO einsaetze (STRASSE, MELDUNG) VALUES (:T, :T) RETURNING EINSATZNUMMER",
      TParams{{"T", hostile}});
  ASSERT_FALSE(inserted->Eof());
  const std::string number = FieldAsStringDef(*inserted, "EINSATZNUMMER", "");
  ExecStatement(*db, "UPDATE EINSAETZE SET BEMERKUNG = :T WHERE EINSATZNUMMER = :N",
                TParams{{"T", hostile}, {"N", number}});
  test::TestKontext k(test::SuiteDb());
  AddMassnahme(k, number, hostile, hostile);

  const auto incident = OpenQuery(*db, "SELECT * FROM EINSAETZE");
  ASSERT_EQ(incident->RecordCount(), 1u);
  for (const char* column : {"STRASSE", "MELDUNG", "BEMERKUNG"})
    EXPECT_EQ(FieldAsStringDef(*incident, column, ""), hostile) << column;
  const auto journal = OpenQuery(*db, "SELECT ADD_USER, EINTRAG FROM MASSNAHMEN");
  ASSERT_EQ(journal->RecordCount(), 1u);
  EXPECT_EQ(FieldAsStringDef(*journal, "ADD_USER", ""), hostile);
  EXPECT_EQ(FieldAsStringDef(*journal, "EINTRAG", ""), hostile);
  // The journal write still sends exactly one telegram, with the generated number.
  EXPECT_EQ(k.telegrams, std::vector<std::string>{"EINSATZ|MASSN|" + number});
}

TEST(QANDatenbank, AddMassnahmeSendsNothingWhenTheInsertOrTheKeyFileFails) {
  test::TestKontext k(test::SuiteDb());
  ExecStatement(k.database, "DELETE FROM MASSNAHMEN");
  // A non-numeric incident number makes the insert fail.
  EXPECT_THROW(AddMassnahme(k, "keine Zahl", "x", "u"), TDatabaseError);
  // Once the key file cannot be loaded, the checksum cannot be built. The error reaches the
  // caller, and no row and no telegram remain.
  k.kontext.Secrets = []() -> TSecrets { throw std::runtime_error("Schlüsseldatei fehlt"); };
  EXPECT_THROW(AddMassnahme(k, "1", "x", "u"), std::runtime_error);
  EXPECT_TRUE(k.telegrams.empty());
  EXPECT_EQ(OpenQuery(k.database, "SELECT COUNT(*) FROM MASSNAHMEN")->Field(0).AsInteger(), 0);
}

TEST(QANDatenbank, NamesAndKeysFromOutsideCannotChangeAStatement) {
  auto db = ConnectClean({"EINSAETZE"});
  ExecStatement(*db, "INSERT INTO EINSAETZE (EINSATZNUMMER, STRASSE) VALUES (7, 'Weg')");
  // Wraps a name in backticks and doubles any backtick inside it, so "a`b" becomes "`a``b`".
  EXPECT_EQ(QuoteIdentifier("STRASSE"), "`STRASSE`");
  EXPECT_EQ(QuoteIdentifier("a`b"), "`a``b`");
  // Column names match regardless of case, even when quoted.
  EXPECT_EQ(OpenQuery(*db, "SELECT " + QuoteIdentifier("strasse") + " FROM EINSAETZE")
                ->Field(0)
                .AsString(),
            "Weg");
  // A name that tries to end the quote stays one (unknown) column name.
  for (const char* name : {"STRASSE` FROM EINSAETZE -- ", "x`; DELETE FROM EINSAETZE; -- `"}) {
    EXPECT_THROW(OpenQuery(*db, "SELECT " + QuoteIdentifier(name) + " FROM EINSAETZE"),
                 TDatabaseError)
        << name;
  }
  // The row survives both attempts to end the quote.
  EXPECT_EQ(test::Count(*db, "EINSAETZE"), 1);

  // Only plain ASCII decimal digits pass. A sign, any whitespace, an exponent, a non-ASCII digit
  // and the empty text are all rejected.
  EXPECT_EQ(SqlKey("0"), "0");
  EXPECT_EQ(SqlKey("20240017"), "20240017");
  for (const char* key : {"", "7 OR 1=1", "-1", " 7", "7\n", "1e3", "٣"}) {
    EXPECT_THROW(SqlKey(key), std::invalid_argument) << key;
  }
}

// Each telegram goes through the context's SendTelegramm, which records it in k.telegrams here.
TEST(QANDatenbank, NotifyServerNeverThrows) {
  test::TestKontext k(test::SuiteDb());
  NotifyServer(k, "UPDATE|ANZEIGE");
  EXPECT_EQ(k.telegrams, std::vector<std::string>{"UPDATE|ANZEIGE"});
  // A sender that throws is swallowed; the next step shows the same for a sender that is not set
  // at all.
  k.kontext.SendTelegramm = [](const std::string&) { throw std::runtime_error("down"); };
  EXPECT_NO_THROW(NotifyServer(k, "x"));
  k.kontext.SendTelegramm = nullptr;
  EXPECT_NO_THROW(NotifyServer(k, "x"));
}

}  // namespace
}  // namespace hw
