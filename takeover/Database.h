// The one connection to the dispatch database (MariaDB, over TCP): connect and disconnect on
// request, after-connect and after-disconnect callbacks, the rules for a lost link, and the
// execution of statements with named parameters. Prepared statements are cached per connection,
// keyed by their text, and dropped whenever the connection ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "takeover/Params.h"
#include "takeover/ResultSet.h"
#include "takeover/SqlParams.h"

struct st_mysql;
struct st_mysql_stmt;

namespace hw {

struct TConnectionParams {
  std::string Database = "QANdb";
  std::string Server = "127.0.0.1";
  std::string User = "root";
  std::string Password;
  int Port = 3306;
  // CA file. Set: TLS is mandatory, and the server's certificate must chain to this CA and name
  // the host. Empty: TLS is used when the server offers it, but the certificate is not checked,
  // and a server that offers no TLS gets plain text without any error.
  std::string SslCa;
  // Bounds of every blocking call (whole seconds, at least 1): the connect, including the wait
  // for the server's greeting, and each wait for the server to answer or to take what is sent.
  std::chrono::seconds ConnectTimeout{5};
  std::chrono::seconds ReadTimeout{30};
  std::chrono::seconds WriteTimeout{30};
  // After a failed connect or a lost link that was not repaired at once, statements fail at once
  // for this long instead of connecting (see Execute).
  std::chrono::milliseconds ReconnectBackoff{20000};
};

// A failed connect or statement. The message carries the server's (or client library's) message
// and, for statements, the statement text.
class TDatabaseError : public std::runtime_error {
 public:
  TDatabaseError(const std::string& message, unsigned code)
      : std::runtime_error(message), code_(code) {}
  unsigned Code() const { return code_; }  // the server's or client library's error number

 private:
  unsigned code_;
};

// What a statement produced: rows (when it returns a result set) and the row counts.
struct TStatementResult {
  std::unique_ptr<TResultSet> Rows;  // null when the statement returns no result set
  std::uint64_t AffectedRows = 0;    // rows matched by UPDATE/DELETE, inserted by INSERT
  std::uint64_t InsertId = 0;        // AUTO_INCREMENT value of an INSERT (0 with RETURNING)
};

// How the caller allows a statement to be run, e.g. TExec{.Repeatable = true}.
struct TExec {
  // The statement may run a second time on a new session after its answer was lost: it only
  // reads, and its result does not depend on the session (no LAST_INSERT_ID(), user variables,
  // temporary tables, ...). Only the service's own fixed reads are marked so.
  bool Repeatable = false;
  // False for a text that is run once only (values written into it): with parameters it is
  // executed directly, without entering the statement cache. Without parameters every statement
  // goes over the text protocol and is never cached.
  bool Cache = true;
};

enum class TDatabaseCallback { AfterConnect, AfterDisconnect };

// Not thread-safe: one event loop uses it.
class TDatabase {
 public:
  // `clock` gives result sets the current year for dates written without one; it must outlive
  // the database and every result set it returns.
  TDatabase(TConnectionParams params, const TClock& clock);
  ~TDatabase();  // closes the connection without running the callbacks
  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;

  void SetParams(TConnectionParams params);  // used by the next Connect
  const TConnectionParams& Params() const { return params_; }

  // Connects unless connected, then runs the after-connect callback. Always tries, also during
  // the reconnect pause. Throws TDatabaseError with the server's message, and when the link was
  // lost again inside the after-connect callback. Character set utf8mb4, TLS as SslCa says.
  // Inside the after-disconnect callback it connects at once, and the after-connect callback
  // runs when the after-disconnect callback has returned. Inside the after-connect callback it
  // refuses to connect (TDatabaseError), so that a lost link there cannot recurse.
  void Connect();
  // Closes the connection if it is open, then runs the after-disconnect callback (which may
  // connect again). Does nothing when not connected; runs no callback when called inside one.
  void Disconnect();
  bool Connected() const { return mysql_ != nullptr; }

  // Callbacks never run inside each other. An exception from a callback does not reach the
  // operation that ran it (the connection stays as it is): its message goes to the error
  // handler, which must not throw.
  void SetOnAfterConnect(std::function<void()> callback) { afterConnect_ = std::move(callback); }
  void SetOnAfterDisconnect(std::function<void()> callback) {
    afterDisconnect_ = std::move(callback);
  }
  void SetOnCallbackError(std::function<void(TDatabaseCallback, const std::string&)> handler) {
    callbackError_ = std::move(handler);
  }

  // Runs one statement. Without parameters the text goes to the server unchanged (text
  // protocol); with parameters its ":name" placeholders are bound by name (prepared statement,
  // cached unless `exec.Cache` is false).
  // Not connected: connects first, unless the reconnect pause runs or a callback is running;
  // then it fails at once (TDatabaseError, code 2006, nothing sent).
  // Lost link: the connection is closed and the after-disconnect callback runs once (it may
  // reconnect); if that left it closed, the reconnect pause starts. The statement runs once more
  // on the new connection only when it cannot have run (never sent: error 2006, or 5014 of a
  // direct execution, or the link broke while preparing) or when `exec.Repeatable`; otherwise the
  // error reaches the caller. A statement that never ran is sent again even if it depends on the
  // lost session's state.
  // Throws TDatabaseError; std::invalid_argument when a parameter is missing or not used.
  TStatementResult Execute(std::string_view sql, const TParams& params = {}, TExec exec = {});
  // As Execute, but a lost link only raises: nothing reconnects, no callback runs and the
  // connection still counts as connected, so that the caller can disconnect (which runs
  // after-disconnect) and reconnect itself, logging each step (the service's database probe).
  TStatementResult ExecuteWithoutReconnect(std::string_view sql, const TParams& params = {});

  // `value` escaped for the inside of a quoted string literal in a statement text, as the live
  // connection's SQL mode reads it (NO_BACKSLASH_ESCAPES followed). Sends nothing. Throws
  // TDatabaseError when not connected.
  std::string EscapeString(std::string_view value) const;

  // Corrects the Wide flag of the table columns of `rs`, which shows every text column in the
  // connection's utf8mb4, from the columns' own character sets (a repeatable read, once per table
  // and connection). Only for results of this database. Throws TDatabaseError.
  void ResolveColumns(TResultSet& rs);

  // Statements currently prepared on this connection (for tests and benchmarks).
  std::size_t CachedStatements() const { return statements_.size(); }
  // Requests that waited for the server's answer since construction: one per statement over the
  // text protocol, per execution of a prepared statement and per direct execution, one more per
  // prepare. Benchmarks report it.
  std::uint64_t RoundTrips() const { return roundTrips_; }
  // Told of every statement that Execute is asked to run, before it runs (the alarm benchmark
  // records what an alarm sends, to replay it bare). Empty: nothing is told.
  using TStatementObserver = std::function<void(std::string_view, const TParams&, TExec)>;
  void SetStatementObserver(TStatementObserver observer) { observer_ = std::move(observer); }

 private:
  // A prepared statement, found by the text its caller gave (with ":name" placeholders).
  struct TCachedStatement {
    st_mysql_stmt* Stmt;
    std::uint64_t LastUse;
    TRewrittenSql Rewritten;  // the text sent to the server and the placeholders' names
  };
  using TSteady = std::chrono::steady_clock;

  void Open();
  void CloseHandle();
  void RunCallback(TDatabaseCallback which);
  void AfterDisconnect();
  void LinkLost();
  void ConnectForStatement(std::string_view sql);
  TStatementResult RunOnce(std::string_view sql, const TParams& params, TExec exec,
                           bool& mayHaveRun);
  st_mysql_stmt* Used(TCachedStatement& entry);
  st_mysql_stmt* Prepared(std::string_view sql, TRewrittenSql rewritten);
  std::optional<int> ColumnCharsetBytes(const TColumnOrigin& origin);

  TConnectionParams params_;
  const TClock& clock_;
  ::st_mysql* mysql_ = nullptr;
  std::uint64_t roundTrips_ = 0;
  std::uint64_t uses_ = 0;  // orders the cached statements by their last use
  std::map<std::string, TCachedStatement, std::less<>> statements_;
  std::map<std::string, std::map<std::string, int>> charsets_;  // "schema.table" -> column -> bytes
  std::function<void()> afterConnect_, afterDisconnect_;
  std::function<void(TDatabaseCallback, const std::string&)> callbackError_;
  TStatementObserver observer_;
  std::optional<TDatabaseCallback> running_;  // the callback that runs now
  bool afterConnectPending_ = false;          // connected inside after-disconnect
  std::optional<TSteady::time_point> pausedUntil_;
  std::string downReason_;  // why the connection is down, for the errors of the pause
};

}  // namespace hw
