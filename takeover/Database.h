// The one connection to the dispatch database (MariaDB, over TCP): connect and disconnect on
// request, after-connect and after-disconnect callbacks, automatic reconnect after a lost link,
// and the execution of statements with named parameters. Prepared statements are cached per
// connection, keyed by their text, and dropped whenever the connection ends.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "takeover/Params.h"
#include "takeover/ResultSet.h"

struct st_mysql;
struct st_mysql_stmt;

namespace hw {

struct TConnectionParams {
  std::string Database = "QANdb";
  std::string Server = "127.0.0.1";
  std::string User = "root";
  std::string Password;
  int Port = 3306;
  // CA file. Set: TLS is mandatory and the server's certificate and host name are verified.
  // Empty: TLS is used whenever the server offers it, without verification.
  std::string SslCa;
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

// Not thread-safe: one event loop uses it. Result sets use the connection only when their column
// metadata is first read (Column, ColumnByName); a result set that outlives its connection, or
// the connection's session, keeps the metadata the result itself reported.
class TDatabase {
 public:
  explicit TDatabase(TConnectionParams params);
  ~TDatabase();  // closes the connection without running the callbacks
  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;

  void SetParams(TConnectionParams params);  // used by the next Connect
  const TConnectionParams& Params() const { return params_; }

  // Connects unless connected, then runs the after-connect callback. Throws TDatabaseError with
  // the server's message. Character set utf8mb4, TLS requested (mandatory with SslCa).
  void Connect();
  // Closes the connection if it is open, then runs the after-disconnect callback (which may
  // connect again). Does nothing when not connected.
  void Disconnect();
  bool Connected() const { return mysql_ != nullptr; }

  // Run inside Connect/Disconnect and after a lost link. An exception from a callback reaches the
  // caller of the operation that ran it.
  void SetOnAfterConnect(std::function<void()> callback) { afterConnect_ = std::move(callback); }
  void SetOnAfterDisconnect(std::function<void()> callback) {
    afterDisconnect_ = std::move(callback);
  }

  // Runs one statement. Without parameters the text goes to the server unchanged (text
  // protocol); with parameters its ":name" placeholders are bound by name (prepared statement,
  // cached). Connects first when not connected. When the link turns out to be lost, the
  // connection is marked closed, after-disconnect runs, it reconnects once if still needed, and
  // the statement is repeated only when it cannot have written (a SELECT, or a lost link found
  // before the statement was sent); otherwise the error reaches the caller.
  // Throws TDatabaseError; std::invalid_argument when a parameter is missing or not used.
  TStatementResult Execute(std::string_view sql, const TParams& params = {});
  // As Execute, but a lost link only raises: nothing reconnects, no callback runs and the
  // connection still counts as connected, so that the caller can disconnect (which runs
  // after-disconnect) and reconnect itself, logging each step (the service's database probe).
  TStatementResult ExecuteWithoutReconnect(std::string_view sql, const TParams& params = {});

  // Statements currently prepared on this connection (for tests and benchmarks).
  std::size_t CachedStatements() const { return statements_.size(); }
  // Requests that waited for the server's answer since construction: one per statement over
  // the text protocol or execution of a prepared one, one more per prepare. Benchmarks report it.
  std::uint64_t RoundTrips() const { return roundTrips_; }

 private:
  TStatementResult ExecuteOnce(std::string_view sql, const TParams& params, bool& sent);
  void LinkLost();
  void CloseHandle();
  std::optional<int> ColumnCharsetBytes(const TColumnOrigin& origin);
  TCharsetLookup CharsetLookup();

  TConnectionParams params_;
  ::st_mysql* mysql_ = nullptr;
  std::uint64_t generation_ = 0;
  std::uint64_t roundTrips_ = 0;  // counts connects; a result set's lookup is bound to one
  std::map<std::string, struct st_mysql_stmt*, std::less<>> statements_;
  std::map<std::string, std::map<std::string, int>> charsets_;  // "schema.table" -> column -> bytes
  std::function<void()> afterConnect_, afterDisconnect_;
  std::shared_ptr<TDatabase*> self_ = std::make_shared<TDatabase*>(this);  // seen by result sets
};

}  // namespace hw
