// The connection, statements with bound parameters, result metadata and the reconnect rules,
// against the real test server.
#include "takeover/Database.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/takeover/SuiteDb.h"

namespace hw {
namespace {

using test::ConnectClean;
using test::Count;
using test::SuiteDb;
using test::TestClock;

// Each case breaks one setting; connect must throw with the server's text and a nonzero code, stay
// closed, and run neither callback, so a failed connect is not followed by an after-disconnect
// either.
TEST(Database, ConnectFailsWithTheServersMessage) {
  TConnectionParams wrongPassword = SuiteDb();
  wrongPassword.Password = "wrong";
  TConnectionParams noServer = SuiteDb();
  noServer.Port = 1;  // nothing listens there
  TConnectionParams noDatabase = SuiteDb();
  noDatabase.Database = "hw_does_not_exist";
  const std::pair<TConnectionParams, const char*> cases[] = {
      {wrongPassword, "Access denied"},
      {noServer, "Can't connect"},
      {noDatabase, "Unknown database"},
  };
  for (const auto& [params, message] : cases) {
    TDatabase db(params, TestClock());
    int callbacks = 0;
    db.SetOnAfterConnect([&] { ++callbacks; });
    db.SetOnAfterDisconnect([&] { ++callbacks; });
    try {
      db.Connect();
      ADD_FAILURE() << "connected with " << message;
    } catch (const TDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
      EXPECT_NE(e.Code(), 0u);
    }
    EXPECT_FALSE(db.Connected());
    EXPECT_EQ(callbacks, 0);
  }
}

// SHOW STATUS rows are (Variable_name, Value), so Field(1) is the cipher, empty when the session
// is plain text.
std::string SslCipher(TDatabase& db) {
  return OpenQuery(db, "SHOW SESSION STATUS LIKE 'Ssl_cipher'")->Field(1).AsString();
}

// Three outcomes: a CA file that does not hold the test CA must make connect fail; no CA file uses
// TLS when the server offers it; the test CA must verify.
TEST(Database, TlsIsUsedWhenOfferedAndMandatoryWithACaFile) {
  const char* testCa = std::getenv("HW_TEST_MDB_CA");          // set by tools/test.sh: TLS server
  const char* otherCa = "/etc/ssl/certs/ca-certificates.crt";  // does not hold the test CA
  TConnectionParams withOtherCa = SuiteDb();
  withOtherCa.SslCa = otherCa;
  TDatabase refused(withOtherCa, TestClock());
  EXPECT_THROW(refused.Connect(), TDatabaseError);  // no TLS, or a certificate it cannot verify
  EXPECT_FALSE(refused.Connected());

  TDatabase requested(SuiteDb(), TestClock());
  requested.Connect();
  if (testCa == nullptr) {
    // A server without TLS: without a CA file the connection goes on in plain text.
    EXPECT_EQ(SslCipher(requested), "");
    return;
  }
  EXPECT_NE(SslCipher(requested), "");  // offered, so used, though not verified
  // The verified connection has to succeed under both the address and the name the test server is
  // reached by.
  for (const char* host : {"127.0.0.1", "localhost"}) {
    TConnectionParams verified = SuiteDb();
    verified.SslCa = testCa;
    verified.Server = host;
    TDatabase db(verified, TestClock());
    db.Connect();
    EXPECT_NE(SslCipher(db), "") << host;
  }
}

// Trace: the first Disconnect reports nothing, Connect gives "connect", the repeated Connect
// nothing, Disconnect gives "disconnect", the repeated one nothing, Connect "connect". A "?" entry
// would mean a callback saw the wrong Connected() state.
TEST(Database, CallbacksRunOnConnectAndOnEveryDisconnect) {
  TDatabase db(SuiteDb(), TestClock());
  std::vector<std::string> events;
  db.SetOnAfterConnect([&] { events.push_back(db.Connected() ? "connect" : "connect?"); });
  db.SetOnAfterDisconnect([&] { events.push_back(db.Connected() ? "disconnect?" : "disconnect"); });
  db.Disconnect();  // not connected: nothing to report
  db.Connect();
  db.Connect();  // already connected: no second connect
  db.Disconnect();
  db.Disconnect();
  db.Connect();
  EXPECT_EQ(events, (std::vector<std::string>{"connect", "disconnect", "connect"}));
}

// No explicit Connect: the statement opens the link itself and the after-connect callback runs
// once.
TEST(Database, StatementOnAClosedConnectionConnectsFirst) {
  TDatabase db(SuiteDb(), TestClock());
  int connects = 0;
  db.SetOnAfterConnect([&] { ++connects; });
  EXPECT_EQ(OpenQuery(db, "SELECT 7")->Field(0).AsInteger(), 7);
  EXPECT_TRUE(db.Connected());
  EXPECT_EQ(connects, 1);
}

// Round trips: the first :NAME query prepares and executes (2), the next two only execute (4); the
// :V query prepares and executes (6); the parameterless one takes one (7); the three direct ones
// one each (10). Disconnect drops the cache along with the session.
TEST(Database, PreparedStatementsAreCachedByTextAndOnceOnlyTextsAreNot) {
  auto db = ConnectClean();
  const std::uint64_t start = db->RoundTrips();
  const char* sql = "SELECT WERT FROM OPTIONEN WHERE NAME = :NAME";
  for (const char* name : {"a", "b", "c"}) OpenQuery(*db, sql, TParams{{"NAME", name}});
  EXPECT_EQ(db->CachedStatements(), 1u);
  EXPECT_EQ(db->RoundTrips() - start, 4u);  // one prepare, three executions
  OpenQuery(*db, "SELECT WERT FROM OPTIONEN WHERE VISIBLE = :V", TParams{{"V", 1}});
  OpenQuery(*db, "SELECT WERT FROM OPTIONEN");  // no parameters: text protocol, not cached
  EXPECT_EQ(db->CachedStatements(), 2u);
  EXPECT_EQ(db->RoundTrips() - start, 7u);
  // Texts with values written into them: executed directly, one round trip each.
  for (int i = 0; i < 3; ++i) {
    const auto rs = OpenQuery(*db, "SELECT :A + " + std::to_string(i), TParams{{"A", 1}},
                              TExec{.Cache = false});
    EXPECT_EQ(rs->Field(0).AsInteger(), 1 + i);
  }
  EXPECT_EQ(db->CachedStatements(), 2u);
  EXPECT_EQ(db->RoundTrips() - start, 10u);
  db->Disconnect();
  EXPECT_EQ(db->CachedStatements(), 0u);
}

// Each pass adds a new text, 301 in all, so the cache has to evict; the hot statement, used after
// every new one, must not be among those evicted, shown by a single round trip (execute only, no
// prepare).
TEST(Database, AFullStatementCacheKeepsTheStatementsInUse) {
  auto db = ConnectClean();
  const char* hot = "SELECT WERT FROM OPTIONEN WHERE NAME = :NAME";
  OpenQuery(*db, hot, TParams{{"NAME", "a"}});
  for (int i = 0; i < 300; ++i) {
    OpenQuery(*db, "SELECT :A + " + std::to_string(i), TParams{{"A", 1}});  // fills the cache
    const std::uint64_t before = db->RoundTrips();
    OpenQuery(*db, hot, TParams{{"NAME", "a"}});
    ASSERT_EQ(db->RoundTrips() - before, 1u) << "prepared again after " << i << " others";
  }
  EXPECT_EQ(db->CachedStatements(), 256u);  // the cap
}

TEST(Database, BindsEveryValueTypeByNameAndNeverSplicesIt) {
  auto db = ConnectClean({"EINSAETZE"});
  // Quotes, a statement separator, a comment, a backslash, non-ASCII text and a parameter-like
  // ":ENR" must all come back unchanged, which only holds when the value is bound.
  const std::string hostile = "x'); DELETE FROM EINSAETZE; -- \\' \"Straße\" :ENR";
  const TParams params{
      {"MELDUNG", hostile},
      {"PATIENTEN", std::int32_t{-7}},
      {"PRIO", std::int64_t{2147483647}},
      {"KX", 13.4050123456789},
      {"EINGANG", MakeLocalDateTime(2023, 12, 24, 18, 30, 5)},
      {"DATUM", MakeLocalDateTime(2024, 2, 29)},
      {"STATUS", std::monostate{}},
      {"KY", true},
  };
  // Parameter names match regardless of case: :meldung and :Meldung both take MELDUNG, so one
  // parameter may appear twice; table and column names here are in mixed case too.
  EXPECT_EQ(ExecStatement(*db,
                          "INSERT INTO einsaetze (MELDUNG, PATIENTENZAHL, prioritaet, KOORDX, "
                          "MELDUNGSEINGANG, TERMINDATUM, STATUS, KOORDY, BEMERKUNG) VALUES "
                          "(:meldung, :patienten, :prio, :kx, :eingang, :datum, :status, :ky, "
                          ":Meldung)",
                          params),
            1u);
  const auto rs = OpenQuery(*db, "SELECT * FROM EINSAETZE");
  ASSERT_FALSE(rs->Eof());
  EXPECT_EQ(rs->FieldByName("MELDUNG").AsString(), hostile);
  EXPECT_EQ(rs->FieldByName("BEMERKUNG").AsString(), hostile);  // latin1 column, same text back
  EXPECT_EQ(rs->FieldByName("PATIENTENZAHL").AsInteger(), -7);
  EXPECT_EQ(rs->FieldByName("PRIOritaet").AsInt64(), 2147483647);
  EXPECT_DOUBLE_EQ(rs->FieldByName("KOORDX").AsFloat(), 13.4050123456789);
  EXPECT_EQ(rs->FieldByName("MELDUNGSEINGANG").AsDateTime(),
            MakeLocalDateTime(2023, 12, 24, 18, 30, 5));
  // A date-only value read as text comes back as day.month.year.
  EXPECT_EQ(rs->FieldByName("TERMINDATUM").AsString(), "29.02.2024");
  EXPECT_TRUE(rs->FieldByName("STATUS").IsNull());
  // The bool true bound into KOORDY reads back as 1.0; std::monostate binds NULL.
  EXPECT_EQ(rs->FieldByName("KOORDY").AsFloat(), 1.0);
  rs->Next();
  EXPECT_TRUE(rs->Eof());
}

// Both directions fail: a placeholder with no value, and a value with no placeholder.
TEST(Database, MissingOrUnusedParametersAreErrors) {
  auto db = ConnectClean();
  EXPECT_THROW(
      OpenQuery(*db, "SELECT 1 FROM OPTIONEN WHERE NAME = :A AND WERT = :B", TParams{{"A", "x"}}),
      std::invalid_argument);
  EXPECT_THROW(
      OpenQuery(*db, "SELECT 1 FROM OPTIONEN WHERE NAME = :A", TParams{{"A", "x"}, {"EXTRA", 1}}),
      std::invalid_argument);
}

// Where parameters exist, the same failure is tried prepared and direct; every message must hold
// the server's text and the statement, and the connection must stay usable after each.
TEST(Database, ServerErrorsCarryTheMessageAndTheStatement) {
  auto db = ConnectClean({"EINSAETZE"});
  const TExec direct{.Cache = false};
  const struct {
    const char* sql;
    TParams params;
    const char* message;
    TExec exec;
  } cases[] = {
      {"SELEKT 1", {}, "SQL syntax", {}},
      {"SELECT NOPE FROM EINSAETZE", {}, "Unknown column 'NOPE'", {}},
      {"SELECT NOPE FROM EINSAETZE WHERE EINSATZNUMMER = :E",
       TParams{{"E", 1}},
       "Unknown column 'NOPE'",
       {}},
      {"SELECT NOPE FROM EINSAETZE WHERE EINSATZNUMMER = :E", TParams{{"E", 1}},
       "Unknown column 'NOPE'", direct},
      {"SELEKT :E", TParams{{"E", 1}}, "SQL syntax", direct},
      {"SELECT * FROM NO_SUCH_TABLE", {}, "doesn't exist", {}},
      {"INSERT INTO EINSAETZE (PATIENTENZAHL) VALUES (:P)",
       TParams{{"P", "viele"}},
       "Incorrect integer value",
       {}},
      {"INSERT INTO EINSAETZE (PATIENTENZAHL) VALUES (:P)", TParams{{"P", "viele"}},
       "Incorrect integer value", direct},
  };
  for (const auto& c : cases) {
    try {
      db->Execute(c.sql, c.params, c.exec);
      ADD_FAILURE() << c.sql;
    } catch (const TDatabaseError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
      EXPECT_NE(message.find(c.sql), std::string::npos) << message;
    }
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(OpenQuery(*db, "SELECT 1")->Field(0).AsInteger(), 1) << c.sql;  // still in step
  }
  // Both inserts of "viele" failed, so the table is still empty.
  EXPECT_EQ(Count(*db, "EINSAETZE"), 0);  // the failed insert wrote nothing
}

TEST(Database, TableNamesInAnyCaseReachTheSameTable) {
  auto db = ConnectClean({"OPTIONEN"});
  ExecStatement(*db, "INSERT INTO optionen (NAME, WERT) VALUES ('A', '1')");
  ExecStatement(*db, "INSERT INTO Optionen (NAME, WERT) VALUES ('B', '2')");
  EXPECT_EQ(Count(*db, "OPTIONEN"), 2);
  EXPECT_EQ(Count(*db, "optionen"), 2);
}

// Text protocol, cached prepared and direct must each return the RETURNING row; the keys follow
// one another, +1 and +2 after the text insert, and "id" finds the column "ID".
TEST(Database, InsertReturningGivesTheKeyOnEveryPath) {
  auto db = ConnectClean({"BMA_ALARME"});
  const auto text =
      OpenQuery(*db, "INSERT INTO BMA_ALARME (MELDUNGSTYP) VALUES ('Halvoranwache') RETURNING ID");
  const char* sql = "INSERT INTO BMA_ALARME (MELDUNGSTYP) VALUES (:T) RETURNING ID";
  const auto prepared = OpenQuery(*db, sql, TParams{{"T", "x"}});
  const auto direct = OpenQuery(*db, sql, TParams{{"T", "y"}}, TExec{.Cache = false});
  ASSERT_FALSE(text->Eof());
  ASSERT_FALSE(prepared->Eof());
  ASSERT_FALSE(direct->Eof());
  EXPECT_EQ(prepared->FieldByName("id").AsInteger(), text->FieldByName("ID").AsInteger() + 1);
  EXPECT_EQ(direct->FieldByName("id").AsInteger(), text->FieldByName("ID").AsInteger() + 2);
  EXPECT_EQ(Count(*db, "BMA_ALARME"), 3);
}

// The procedure's first result succeeds and its second fails; Execute must read on to the later
// result and throw its error, not stop after the first.
TEST(Database, AnErrorInALaterResultOfACallReachesTheCaller) {
  auto db = ConnectClean();
  // Dropped first, so that CREATE succeeds even when the procedure is left over from an earlier
  // run.
  ExecStatement(*db, "DROP PROCEDURE IF EXISTS hw_two_results");
  ExecStatement(*db,
                "CREATE PROCEDURE hw_two_results(IN x INT) "
                "BEGIN SELECT x; SELECT * FROM hw_no_such_table; END");
  const struct {
    const char* sql;
    TParams params;
    TExec exec;
  } cases[] = {
      {"CALL hw_two_results(1)", {}, {}},
      {"CALL hw_two_results(:X)", TParams{{"X", 1}}, {}},
      {"CALL hw_two_results(:X)", TParams{{"X", 1}}, TExec{.Cache = false}},
  };
  for (const auto& c : cases) {
    try {
      db->Execute(c.sql, c.params, c.exec);
      ADD_FAILURE() << "the failed second result went unseen: " << c.sql;
    } catch (const TDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("hw_no_such_table"), std::string::npos) << e.what();
    }
    EXPECT_EQ(OpenQuery(*db, "SELECT 1")->Field(0).AsInteger(), 1) << c.sql;  // still in step
  }
}

// A closing ";" is accepted both without parameters and with a bound one.
TEST(Database, TrailingSemicolonIsAccepted) {
  auto db = ConnectClean();
  EXPECT_EQ(OpenQuery(*db, "SELECT 3;")->Field(0).AsInteger(), 3);
  EXPECT_EQ(OpenQuery(*db, "SELECT :A + 0 AS X;", TParams{{"A", 3}})->Field(0).AsInteger(), 3);
}

}  // namespace
}  // namespace hw
