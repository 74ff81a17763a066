// The connection, statements with bound parameters, result metadata and the reconnect rules,
// against the real test server.
#include "takeover/Database.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/takeover/SuiteDb.h"

namespace hw {
namespace {

using test::ConnectClean;
using test::SuiteDb;

std::string ConnectionId(TDatabase& db) {
  return OpenQuery(db, "SELECT CONNECTION_ID()")->Field(0).AsString();
}

// Ends `victim`'s session from a second connection, as a server restart or a network cut would.
void KillSession(TDatabase& victim) {
  const std::string id = ConnectionId(victim);
  TDatabase killer(SuiteDb());
  killer.Connect();
  ExecStatement(killer, "KILL CONNECTION " + id);
}

std::int64_t Count(TDatabase& db, const std::string& table) {
  return OpenQuery(db, "SELECT COUNT(*) FROM " + table)->Field(0).AsInt64();
}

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
    TDatabase db(params);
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

std::string SslCipher(TDatabase& db) {
  return OpenQuery(db, "SHOW SESSION STATUS LIKE 'Ssl_cipher'")->Field(1).AsString();
}

TEST(Database, TlsIsUsedWhenOfferedAndMandatoryWithACaFile) {
  const char* testCa = std::getenv("HW_TEST_MDB_CA");          // set by tools/test.sh: TLS server
  const char* otherCa = "/etc/ssl/certs/ca-certificates.crt";  // does not hold the test CA
  TConnectionParams withOtherCa = SuiteDb();
  withOtherCa.SslCa = otherCa;
  TDatabase refused(withOtherCa);
  EXPECT_THROW(refused.Connect(), TDatabaseError);  // no TLS, or a certificate it cannot verify
  EXPECT_FALSE(refused.Connected());

  TDatabase requested(SuiteDb());
  requested.Connect();
  if (testCa == nullptr) {
    // A server without TLS: without a CA file the connection goes on in plain text.
    EXPECT_EQ(SslCipher(requested), "");
    return;
  }
  EXPECT_NE(SslCipher(requested), "");  // offered, so used, though not verified
  for (const char* host : {"127.0.0.1", "localhost"}) {
    TConnectionParams verified = SuiteDb();
    verified.SslCa = testCa;
    verified.Server = host;
    TDatabase db(verified);
    db.Connect();
    EXPECT_NE(SslCipher(db), "") << host;
  }
}

TEST(Database, CallbacksRunOnConnectAndOnEveryDisconnect) {
  TDatabase db(SuiteDb());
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

TEST(Database, StatementOnAClosedConnectionConnectsFirst) {
  TDatabase db(SuiteDb());
  int connects = 0;
  db.SetOnAfterConnect([&] { ++connects; });
  EXPECT_EQ(OpenQuery(db, "SELECT 7")->Field(0).AsInteger(), 7);
  EXPECT_TRUE(db.Connected());
  EXPECT_EQ(connects, 1);
}

TEST(Database, LostLinkRerunsAQueryAfterTheServiceHandlerReconnected) {
  auto db = ConnectClean();
  std::vector<std::string> events;
  db->SetOnAfterConnect([&] { events.push_back("connect"); });
  // Like the service's handler: it reconnects at once.
  db->SetOnAfterDisconnect([&] {
    events.push_back("disconnect");
    db->Connect();
  });
  OpenQuery(*db, "SELECT 1 FROM OPTIONEN WHERE NAME = :N", TParams{{"N", "x"}});
  EXPECT_EQ(db->CachedStatements(), 1u);
  const std::string before = ConnectionId(*db);

  KillSession(*db);
  const auto rs = OpenQuery(*db, "SELECT 42 AS ANSWER");
  EXPECT_EQ(rs->FieldByName("answer").AsInteger(), 42);
  EXPECT_EQ(events, (std::vector<std::string>{"disconnect", "connect"}));
  EXPECT_NE(ConnectionId(*db), before);
  EXPECT_EQ(db->CachedStatements(), 0u);  // statements of the old session are gone
}

TEST(Database, LostLinkReconnectsItselfWhenNoHandlerDoes) {
  auto db = ConnectClean();
  int disconnects = 0;
  db->SetOnAfterDisconnect([&] { ++disconnects; });
  KillSession(*db);
  EXPECT_EQ(OpenQuery(*db, "SELECT :A + 1 AS B", TParams{{"A", 1}})->Field(0).AsInteger(), 2);
  EXPECT_EQ(disconnects, 1);
  EXPECT_TRUE(db->Connected());
}

TEST(Database, LostLinkNeverRepeatsAStatementThatMayHaveWritten) {
  auto db = ConnectClean({"MASSNAHMEN"});
  // Text protocol and a cached prepared statement: both were on their way when the link broke.
  const std::pair<std::string, TParams> statements[] = {
      {"INSERT INTO MASSNAHMEN (EINTRAG) VALUES ('text')", {}},
      {"INSERT INTO MASSNAHMEN (EINTRAG) VALUES (:E)", TParams{{"E", "prepared"}}},
  };
  for (const auto& [sql, params] : statements) {
    if (!params.Empty()) {
      ExecStatement(*db, sql, params);  // now cached
      ExecStatement(*db, "DELETE FROM MASSNAHMEN");
    }
    KillSession(*db);
    EXPECT_THROW(ExecStatement(*db, sql, params), TDatabaseError) << sql;
    EXPECT_TRUE(db->Connected()) << sql;
    EXPECT_EQ(Count(*db, "MASSNAHMEN"), 0) << sql;
  }
  // Not yet prepared: the lost link shows at prepare time, before anything ran, so it is safe to
  // run once on the new connection.
  KillSession(*db);
  EXPECT_EQ(ExecStatement(*db, "INSERT INTO MASSNAHMEN (EINTRAG, ADD_USER) VALUES (:E, :U)",
                          TParams{{"E", "once"}, {"U", "x"}}),
            1u);
  EXPECT_EQ(Count(*db, "MASSNAHMEN"), 1);
}

TEST(Database, FailedReconnectReportsBothErrors) {
  auto db = ConnectClean();
  KillSession(*db);
  TConnectionParams unreachable = SuiteDb();
  unreachable.Port = 1;
  db->SetParams(unreachable);
  try {
    OpenQuery(*db, "SELECT 1");
    ADD_FAILURE() << "query succeeded without a server";
  } catch (const TDatabaseError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("reconnect failed"), std::string::npos) << message;
    EXPECT_NE(message.find("Can't connect"), std::string::npos) << message;
  }
  EXPECT_FALSE(db->Connected());
}

TEST(Database, PreparedStatementsAreCachedByText) {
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
  db->Disconnect();
  EXPECT_EQ(db->CachedStatements(), 0u);
}

TEST(Database, BindsEveryValueTypeByNameAndNeverSplicesIt) {
  auto db = ConnectClean({"EINSAETZE"});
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
  EXPECT_EQ(rs->FieldByName("TERMINDATUM").AsString(), "29.02.2024");
  EXPECT_TRUE(rs->FieldByName("STATUS").IsNull());
  EXPECT_EQ(rs->FieldByName("KOORDY").AsFloat(), 1.0);
  rs->Next();
  EXPECT_TRUE(rs->Eof());
}

TEST(Database, MissingOrUnusedParametersAreErrors) {
  auto db = ConnectClean();
  EXPECT_THROW(
      OpenQuery(*db, "SELECT 1 FROM OPTIONEN WHERE NAME = :A AND WERT = :B", TParams{{"A", "x"}}),
      std::invalid_argument);
  EXPECT_THROW(
      OpenQuery(*db, "SELECT 1 FROM OPTIONEN WHERE NAME = :A", TParams{{"A", "x"}, {"EXTRA", 1}}),
      std::invalid_argument);
}

TEST(Database, ServerErrorsCarryTheMessageAndTheStatement) {
  auto db = ConnectClean({"EINSAETZE"});
  const struct {
    const char* sql;
    TParams params;
    const char* message;
  } cases[] = {
      {"SELEKT 1", {}, "SQL syntax"},
      {"SELECT NOPE FROM EINSAETZE", {}, "Unknown column 'NOPE'"},
      {"SELECT NOPE FROM EINSAETZE WHERE EINSATZNUMMER = :E", TParams{{"E", 1}},
       "Unknown column 'NOPE'"},
      {"SELECT * FROM NO_SUCH_TABLE", {}, "doesn't exist"},
      {"INSERT INTO EINSAETZE (PATIENTENZAHL) VALUES (:P)", TParams{{"P", "viele"}},
       "Incorrect integer value"},
  };
  for (const auto& c : cases) {
    try {
      db->Execute(c.sql, c.params);
      ADD_FAILURE() << c.sql;
    } catch (const TDatabaseError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
      EXPECT_NE(message.find(c.sql), std::string::npos) << message;
    }
    EXPECT_TRUE(db->Connected());
  }
  EXPECT_EQ(Count(*db, "EINSAETZE"), 0);  // the failed insert wrote nothing
}

TEST(Database, TableNamesInAnyCaseReachTheSameTable) {
  auto db = ConnectClean({"OPTIONEN"});
  ExecStatement(*db, "INSERT INTO optionen (NAME, WERT) VALUES ('A', '1')");
  ExecStatement(*db, "INSERT INTO Optionen (NAME, WERT) VALUES ('B', '2')");
  EXPECT_EQ(Count(*db, "OPTIONEN"), 2);
  EXPECT_EQ(Count(*db, "optionen"), 2);
}

TEST(Database, InsertReturningGivesTheKeyOnBothProtocols) {
  auto db = ConnectClean({"BMA_ALARME"});
  const auto first =
      OpenQuery(*db, "INSERT INTO BMA_ALARME (MELDUNGSTYP) VALUES ('Halvoranwache') RETURNING ID");
  const auto second = OpenQuery(
      *db, "INSERT INTO BMA_ALARME (MELDUNGSTYP) VALUES (:T) RETURNING ID", TParams{{"T", "x"}});
  ASSERT_FALSE(first->Eof());
  ASSERT_FALSE(second->Eof());
  EXPECT_EQ(second->FieldByName("id").AsInteger(), first->FieldByName("ID").AsInteger() + 1);
  EXPECT_EQ(Count(*db, "BMA_ALARME"), 2);
}

TEST(Database, TrailingSemicolonIsAccepted) {
  auto db = ConnectClean();
  EXPECT_EQ(OpenQuery(*db, "SELECT 3;")->Field(0).AsInteger(), 3);
  EXPECT_EQ(OpenQuery(*db, "SELECT :A + 0 AS X;", TParams{{"A", 3}})->Field(0).AsInteger(), 3);
}

}  // namespace
}  // namespace hw
