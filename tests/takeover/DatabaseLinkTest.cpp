// What happens when the link to the server is lost: which statements run again on the new
// connection, how often a reconnect is tried, and how the callbacks run, against the real test
// server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "takeover/Database.h"
#include "tests/takeover/SuiteDb.h"
#include "tests/takeover/TcpRelay.h"

namespace hw {
namespace {

using namespace std::chrono_literals;
using test::ConnectClean;
using test::ConnectionId;
using test::Count;
using test::KillSession;
using test::SuiteDb;
using test::TestClock;

const TExec kRepeatable{.Repeatable = true};

// Reconnects at once, as the service's after-disconnect handler does, and logs what ran.
void ReconnectLikeTheService(TDatabase& db, std::vector<std::string>& events) {
  db.SetOnAfterConnect([&events] { events.push_back("connect"); });
  db.SetOnAfterDisconnect([&db, &events] {
    events.push_back("disconnect");
    try {
      db.Connect();
    } catch (const TDatabaseError&) {
      events.push_back("reconnect failed");
    }
  });
}

TEST(DatabaseLink, LostLinkRepeatsAMarkedReadOnTheNewConnection) {
  auto db = ConnectClean();
  std::vector<std::string> events;
  ReconnectLikeTheService(*db, events);
  OpenQuery(*db, "SELECT 1 FROM OPTIONEN WHERE NAME = :N", TParams{{"N", "x"}});
  EXPECT_EQ(db->CachedStatements(), 1u);
  const std::string before = ConnectionId(*db);

  KillSession(*db);
  EXPECT_EQ(OpenQuery(*db, "SELECT 42 AS ANSWER", {}, kRepeatable)->Field(0).AsInteger(), 42);
  EXPECT_EQ(events, (std::vector<std::string>{"disconnect", "connect"}));
  EXPECT_NE(ConnectionId(*db), before);
  EXPECT_EQ(db->CachedStatements(), 0u);  // statements of the old session are gone
}

TEST(DatabaseLink, ASessionDependentReadIsNotRepeatedOnANewSession) {
  auto db = ConnectClean({"MASSNAHMEN"});
  std::vector<std::string> events;
  ReconnectLikeTheService(*db, events);
  ExecStatement(*db, "INSERT INTO MASSNAHMEN (EINTRAG) VALUES ('x')");
  ASSERT_GT(OpenQuery(*db, "SELECT LAST_INSERT_ID()")->Field(0).AsInt64(), 0);

  KillSession(*db);
  try {
    const auto rs = OpenQuery(*db, "SELECT LAST_INSERT_ID()");
    ADD_FAILURE() << "repeated on the new session, giving " << rs->Field(0).AsString();
  } catch (const TDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("not repeated"), std::string::npos) << e.what();
  }
  EXPECT_EQ(events, (std::vector<std::string>{"disconnect", "connect"}));
  EXPECT_TRUE(db->Connected());
}

TEST(DatabaseLink, LostLinkNeverRepeatsAStatementThatMayHaveWritten) {
  auto db = ConnectClean({"MASSNAHMEN"});
  std::vector<std::string> events;
  ReconnectLikeTheService(*db, events);
  // Text protocol, a cached prepared statement and a direct one: all were on their way when the
  // link broke (the server answers a killed session's request with a closed link).
  const std::tuple<std::string, TParams, TExec> statements[] = {
      {"INSERT INTO MASSNAHMEN (EINTRAG) VALUES ('text')", {}, {}},
      {"INSERT INTO MASSNAHMEN (EINTRAG) VALUES (:E)", TParams{{"E", "prepared"}}, {}},
      {"INSERT INTO MASSNAHMEN (EINTRAG) VALUES (:E)", TParams{{"E", "direct"}},
       TExec{.Cache = false}},
  };
  for (const auto& [sql, params, exec] : statements) {
    if (!params.Empty() && exec.Cache) {
      ExecStatement(*db, sql, params);  // now cached
      ExecStatement(*db, "DELETE FROM MASSNAHMEN");
    }
    KillSession(*db);
    EXPECT_THROW(ExecStatement(*db, sql, params, exec), TDatabaseError) << sql;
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

TEST(DatabaseLink, AStatementFoundUnsentAfterAnIdleCloseRunsExactlyOnce) {
  {
    auto setup = ConnectClean({"EINSAETZE"});
    ExecStatement(*setup, "INSERT INTO EINSAETZE (EINSATZNUMMER, PATIENTENZAHL) VALUES (1, 0)");
  }
  const char* text =
      "UPDATE EINSAETZE SET PATIENTENZAHL = PATIENTENZAHL + 1 WHERE EINSATZNUMMER = 1";
  const char* bound =
      "UPDATE EINSAETZE SET PATIENTENZAHL = PATIENTENZAHL + 1 WHERE EINSATZNUMMER = :N";
  const struct {
    const char* sql;
    TParams params;
    TExec exec;
  } cases[] = {
      {text, {}, {}},
      {bound, TParams{{"N", 1}}, {}},  // cached on the session that the server closes
      {bound, TParams{{"N", 1}}, TExec{.Cache = false}},
  };
  // One connection per case, all left idle together until the server closes them.
  std::vector<std::unique_ptr<TDatabase>> dbs;
  std::vector<std::string> events[std::size(cases)];
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    dbs.push_back(ConnectClean());
    ReconnectLikeTheService(*dbs[i], events[i]);
    if (cases[i].exec.Cache && !cases[i].params.Empty()) {
      ExecStatement(*dbs[i], cases[i].sql, cases[i].params);
    }
    ExecStatement(*dbs[i], "SET SESSION wait_timeout = 1");
  }
  std::this_thread::sleep_for(2500ms);
  std::int64_t expected = 1;  // the one run to fill the cache
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(ExecStatement(*dbs[i], cases[i].sql, cases[i].params, cases[i].exec), 1u);
    EXPECT_EQ(events[i], (std::vector<std::string>{"disconnect", "connect"})) << cases[i].sql;
    ++expected;
    EXPECT_EQ(OpenQuery(*dbs[i], "SELECT PATIENTENZAHL FROM EINSAETZE")->Field(0).AsInt64(),
              expected)
        << cases[i].sql;
  }
}

TEST(DatabaseLink, AFailedReconnectLeavesTheConnectionClosedAndSaysWhy) {
  const struct {
    bool handler;
    const char* reason;
  } cases[] = {
      {true, "Can't connect"},  // the handler's reconnect failed
      {false, "the link to the server was lost"},
  };
  for (const auto& c : cases) {
    auto db = ConnectClean();
    std::vector<std::string> events;
    if (c.handler) ReconnectLikeTheService(*db, events);
    KillSession(*db);
    TConnectionParams unreachable = SuiteDb();
    unreachable.Port = 1;
    db->SetParams(unreachable);
    try {
      OpenQuery(*db, "SELECT 1", {}, kRepeatable);
      ADD_FAILURE() << "query succeeded without a server";
    } catch (const TDatabaseError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("SELECT 1"), std::string::npos) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
    EXPECT_FALSE(db->Connected());
  }
}

TEST(DatabaseLink, ALinkThatStaysDownPausesTheReconnectsOfStatements) {
  test::TTcpRelay relay(SuiteDb().Server, SuiteDb().Port);
  TConnectionParams params = test::SuiteDbThrough(relay.Port());
  params.ReconnectBackoff = 2s;
  TDatabase db(params, TestClock());
  std::vector<std::string> events;
  ReconnectLikeTheService(db, events);
  db.Connect();
  ASSERT_EQ(relay.Accepted(), 1);
  // The answer never comes, and every connect from now on waits in vain for the greeting.
  relay.SetSilent(true);

  EXPECT_THROW(OpenQuery(db, "SELECT 1", {}, kRepeatable), TDatabaseError);
  EXPECT_EQ(relay.Accepted(), 2);  // the handler's reconnect, and no other
  EXPECT_EQ(events, (std::vector<std::string>{"connect", "disconnect", "reconnect failed"}));
  for (int i = 0; i < 3; ++i) {
    try {
      OpenQuery(db, "SELECT 2", {}, kRepeatable);
      ADD_FAILURE() << "query succeeded without a connection";
    } catch (const TDatabaseError& e) {
      EXPECT_EQ(e.Code(), 2006u);
      EXPECT_NE(std::string(e.what()).find("reconnect again in"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(relay.Accepted(), 2);  // paused: nothing tried

  EXPECT_THROW(db.Connect(), TDatabaseError);  // an explicit connect always tries
  EXPECT_EQ(relay.Accepted(), 3);
  relay.SetSilent(false);
  EXPECT_THROW(OpenQuery(db, "SELECT 3"), TDatabaseError);  // the failed connect paused again
  EXPECT_EQ(relay.Accepted(), 3);

  std::this_thread::sleep_for(params.ReconnectBackoff + 200ms);
  EXPECT_EQ(OpenQuery(db, "SELECT 4")->Field(0).AsInteger(), 4);  // connects by itself again
  EXPECT_EQ(relay.Accepted(), 4);
  EXPECT_EQ(events.back(), "connect");
}

TEST(DatabaseLink, CallbacksNeverRunInsideEachOther) {
  TDatabase db(SuiteDb(), TestClock());
  std::vector<std::string> events;
  int depth = 0;
  int deepest = 0;
  const auto enter = [&](const char* what) {
    events.push_back(what);
    deepest = std::max(deepest, ++depth);
  };
  bool loseTheFirst = true;
  db.SetOnAfterConnect([&] {
    enter("connect");
    if (std::exchange(loseTheFirst, false)) {
      // As settings loaded after connecting would find it: the link breaks under the callback.
      KillSession(db);
      EXPECT_THROW(OpenQuery(db, "SELECT 1", {}, kRepeatable), TDatabaseError);
      EXPECT_FALSE(db.Connected());
      EXPECT_THROW(db.Connect(), TDatabaseError);
      EXPECT_THROW(OpenQuery(db, "SELECT 1"), TDatabaseError);
    }
    --depth;
  });
  db.SetOnAfterDisconnect([&] {
    enter("disconnect");
    db.Connect();
    events.push_back(db.Connected() ? "reconnected" : "still down");
    --depth;
  });
  EXPECT_THROW(db.Connect(), TDatabaseError);  // the link was lost inside the callback
  EXPECT_FALSE(db.Connected());
  EXPECT_EQ(events, std::vector<std::string>{"connect"});

  db.Connect();
  db.Disconnect();  // the handler reconnects; after-connect follows once it has returned
  EXPECT_TRUE(db.Connected());
  EXPECT_EQ(events, (std::vector<std::string>{"connect", "connect", "disconnect", "reconnected",
                                              "connect"}));
  EXPECT_EQ(deepest, 1);
}

TEST(DatabaseLink, AnExceptionFromACallbackGoesToTheErrorHandlerNotToTheCaller) {
  TDatabase db(SuiteDb(), TestClock());
  std::vector<std::string> errors;
  db.SetOnCallbackError([&](TDatabaseCallback which, const std::string& message) {
    errors.push_back((which == TDatabaseCallback::AfterConnect ? "connect: " : "disconnect: ") +
                     message);
  });
  db.SetOnAfterConnect([] { throw std::runtime_error("Einstellungen fehlen"); });
  db.SetOnAfterDisconnect([] { throw 42; });
  EXPECT_NO_THROW(db.Connect());
  EXPECT_TRUE(db.Connected());
  EXPECT_EQ(OpenQuery(db, "SELECT 1")->Field(0).AsInteger(), 1);
  EXPECT_NO_THROW(db.Disconnect());
  EXPECT_FALSE(db.Connected());
  EXPECT_EQ(errors, (std::vector<std::string>{"connect: Einstellungen fehlen",
                                              "disconnect: unknown exception"}));
}

}  // namespace
}  // namespace hw
