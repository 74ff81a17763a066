// Connection handling, the rules for a lost link (callbacks, one repeat, the reconnect pause),
// and the per-connection caches (prepared statements and the character sets of table columns).
#include "takeover/Database.h"

#include <errmsg.h>
#include <mysql.h>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/Text.h"
#include "takeover/MariaDbCalls.h"
#include "takeover/SqlParams.h"

namespace hw {
namespace {

// A cap on prepared statements per connection, far below the server's limit. Statement texts are
// fixed texts of the code, so the cache stays below it unless texts are built from data; then the
// least recently used statement makes room.
constexpr std::size_t kMaxCachedStatements = 256;

// Client options take whole seconds, so the value is clamped to at least 1: 0 s and -3 s both
// become 1, and 30 s stays 30.
unsigned WholeSeconds(std::chrono::seconds s) {
  return static_cast<unsigned>(std::max<std::chrono::seconds::rep>(s.count(), 1));
}

// The statements of a lost session are gone on the server; closing them only frees the client's
// side, so a failure to send the close is of no consequence.
void CloseStatement(MYSQL_STMT* stmt) {
  (void)mysql_stmt_close(stmt);
}

}  // namespace

// Nothing connects here; the first Connect or statement opens the link with these parameters.
TDatabase::TDatabase(TConnectionParams params, const TClock& clock)
    : params_(std::move(params)), clock_(clock) {}

// Closes the cached statements and the handle through CloseHandle, so no callback runs and the
// pause and reason stay as they were.
TDatabase::~TDatabase() {
  CloseHandle();
}

// Takes effect at the next Open only; an open connection keeps the settings it was made with.
void TDatabase::SetParams(TConnectionParams params) {
  params_ = std::move(params);
}

// An open connection returns at once, so no after-connect callback runs a second time.
void TDatabase::Connect() {
  if (Connected()) return;
  if (running_ == TDatabaseCallback::AfterConnect) {
    throw TDatabaseError("No reconnect inside the after-connect callback", CR_SERVER_GONE_ERROR);
  }
  Open();
  // The after-connect case was refused above, so a set `running_` here means after-disconnect is
  // running; AfterDisconnect runs the deferred callback once that one returns.
  if (running_) {  // inside after-disconnect: after-connect follows when that has returned
    afterConnectPending_ = true;
    return;
  }
  RunCallback(TDatabaseCallback::AfterConnect);
  // The callback can lose the link itself (LinkLost inside a callback closes the handle without
  // running after-disconnect), so the state is checked again.
  if (!Connected()) {
    throw TDatabaseError("The connection was lost in the after-connect callback: " + downReason_,
                         CR_SERVER_LOST);
  }
}

void TDatabase::Open() {
  // The handle is owned here until the connect succeeded, so every throw below frees it through
  // mysql_close.
  std::unique_ptr<MYSQL, decltype(&mysql_close)> m(mysql_init(nullptr), &mysql_close);
  try {
    if (m == nullptr) throw TDatabaseError("Out of memory for the database connection", 0);
    const my_bool on = 1;
    const my_bool off = 0;
    const unsigned noLocalFiles = 0;  // this option reads an unsigned int, unlike the flags
    const unsigned protocol = MYSQL_PROTOCOL_TCP;
    const unsigned connectTimeout = WholeSeconds(params_.ConnectTimeout);
    const unsigned readTimeout = WholeSeconds(params_.ReadTimeout);
    const unsigned writeTimeout = WholeSeconds(params_.WriteTimeout);
    struct TOption {
      mysql_option option;
      const void* value;
      const char* name;
    };
    // The values point at locals of this block, which live until the loop below has handed every
    // option to the client.
    std::vector<TOption> options = {
        {MYSQL_SET_CHARSET_NAME, "utf8mb4", "MYSQL_SET_CHARSET_NAME"},
        {MYSQL_OPT_PROTOCOL, &protocol, "MYSQL_OPT_PROTOCOL"},
        {MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout, "MYSQL_OPT_CONNECT_TIMEOUT"},
        {MYSQL_OPT_READ_TIMEOUT, &readTimeout, "MYSQL_OPT_READ_TIMEOUT"},
        {MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout, "MYSQL_OPT_WRITE_TIMEOUT"},
        // A silent reconnect would lose the session's state without anyone noticing.
        {MYSQL_OPT_RECONNECT, &off, "MYSQL_OPT_RECONNECT"},
        // A server may not read the client's files.
        {MYSQL_OPT_LOCAL_INFILE, &noLocalFiles, "MYSQL_OPT_LOCAL_INFILE"},
        {MYSQL_OPT_SSL_ENFORCE, &on, "MYSQL_OPT_SSL_ENFORCE"},
    };
    // Only with a CA is the server's certificate checked; without one, TLS is taken only when the
    // server offers it.
    if (!params_.SslCa.empty()) {
      options.push_back({MYSQL_OPT_SSL_CA, params_.SslCa.c_str(), "MYSQL_OPT_SSL_CA"});
      options.push_back(
          {MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on, "MYSQL_OPT_SSL_VERIFY_SERVER_CERT"});
    }
    for (const TOption& o : options) {
      if (mysql_optionsv(m.get(), o.option, o.value) != 0) {
        throw TDatabaseError(
            std::string("Cannot set the client option ") + o.name + ": " + mysql_error(m.get()),
            mysql_errno(m.get()));
      }
    }
    // An empty name connects without a default schema.
    const char* database = params_.Database.empty() ? nullptr : params_.Database.c_str();
    // CLIENT_FOUND_ROWS makes UPDATE report matched rows rather than changed rows, as AffectedRows
    // documents.
    if (mysql_real_connect(m.get(), params_.Server.c_str(), params_.User.c_str(),
                           params_.Password.c_str(), database, static_cast<unsigned>(params_.Port),
                           nullptr, CLIENT_FOUND_ROWS) == nullptr) {
      throw TDatabaseError(mysql_error(m.get()), mysql_errno(m.get()));
    }
  } catch (const TDatabaseError& error) {
    // A failed connect starts the reconnect pause and keeps the message for the pause errors; the
    // original error still reaches the caller.
    pausedUntil_ = TSteady::now() + params_.ReconnectBackoff;
    downReason_ = error.what();
    throw;
  }
  // Only a completed connect takes the handle and ends the pause.
  mysql_ = m.release();
  pausedUntil_.reset();
  downReason_.clear();
}

void TDatabase::Disconnect() {
  if (!Connected()) return;
  CloseHandle();
  downReason_ = "disconnected";
  // Inside a callback the after-disconnect callback is not run again, so callbacks never nest.
  if (!running_) AfterDisconnect();
}

void TDatabase::CloseHandle() {
  // Statement handles belong to the connection, so they are closed before it; the charset cache is
  // per connection too and goes with it.
  for (auto& [text, entry] : statements_) CloseStatement(entry.Stmt);
  statements_.clear();
  charsets_.clear();
  if (mysql_ != nullptr) mysql_close(mysql_);
  mysql_ = nullptr;
}

// `running_` stays set until this function returns, so it is still set while the error handler
// below runs.
void TDatabase::RunCallback(TDatabaseCallback which) {
  // A copy: the callback may replace itself.
  const std::function<void()> callback =
      which == TDatabaseCallback::AfterConnect ? afterConnect_ : afterDisconnect_;
  if (!callback) return;
  running_ = which;
  struct TReset {
    std::optional<TDatabaseCallback>& running;
    ~TReset() { running.reset(); }
  } reset{running_};
  std::string error;
  try {
    // A callback that returns normally skips the error handler; only an exception reaches it, and
    // none leaves this function from the callback.
    callback();
    return;
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown exception";
  }
  if (callbackError_) callbackError_(which, error);
}

void TDatabase::AfterDisconnect() {
  // The flag is cleared first so that only a Connect made during this after-disconnect callback
  // runs the deferred after-connect callback.
  afterConnectPending_ = false;
  RunCallback(TDatabaseCallback::AfterDisconnect);
  // The after-connect callback runs only if the connection made in the after-disconnect callback
  // still stands.
  if (std::exchange(afterConnectPending_, false) && Connected()) {
    RunCallback(TDatabaseCallback::AfterConnect);
  }
}

void TDatabase::LinkLost() {
  CloseHandle();
  downReason_ = "the link to the server was lost";
  if (!running_) AfterDisconnect();
  // The pause starts only if after-disconnect did not reconnect: with the default 20000 ms,
  // statements fail at once for 20 s.
  if (!Connected()) pausedUntil_ = TSteady::now() + params_.ReconnectBackoff;
}

void TDatabase::ConnectForStatement(std::string_view sql) {
  if (Connected()) return;
  if (running_) {
    throw TDatabaseError(
        mariadb::WithStatement(
            "Not connected, and no reconnect inside a connection callback (" + downReason_ + ")",
            sql),
        CR_SERVER_GONE_ERROR);
  }
  // The time left is rounded up: 12.3 s left is reported as 13 s.
  if (pausedUntil_ && TSteady::now() < *pausedUntil_) {
    const auto left =
        std::chrono::ceil<std::chrono::seconds>(*pausedUntil_ - TSteady::now()).count();
    throw TDatabaseError(mariadb::WithStatement("Not connected (" + downReason_ +
                                                    "); statements try to reconnect again in " +
                                                    std::to_string(left) + " s",
                                                sql),
                         CR_SERVER_GONE_ERROR);
  }
  // Connect runs the after-connect callback and throws if opening fails, which also starts the
  // pause.
  Connect();
}

TStatementResult TDatabase::Execute(std::string_view sql, const TParams& params, TExec exec) {
  // The observer is told before the connect attempt, so statements that fail for lack of a
  // connection are recorded too.
  if (observer_) observer_(sql, params, exec);
  ConnectForStatement(sql);
  bool mayHaveRun = false;
  try {
    return RunOnce(sql, params, exec, mayHaveRun);
  } catch (const TDatabaseError& error) {
    // Other errors leave the connection as it is and reach the caller unchanged.
    if (!mariadb::IsLinkLost(error.Code())) throw;
    // RunOnce leaves mayHaveRun false when it failed before sending, such as a missing parameter
    // or a broken prepare.
    const bool neverRan = !mayHaveRun || mariadb::IsUnsent(error.Code());
    LinkLost();
    // An INSERT whose answer was lost after sending is not repeated unless the caller marked it
    // Repeatable.
    if (!neverRan && !exec.Repeatable) {
      throw TDatabaseError(std::string(error.what()) + " (not repeated: it may have run)",
                           error.Code());
    }
    // After LinkLost the connection exists only if the after-disconnect callback reconnected.
    if (!Connected()) {
      throw TDatabaseError(
          std::string(error.what()) + " (not repeated; no connection: " + downReason_ + ")",
          error.Code());
    }
  }
  // Once more on the new connection; a link lost again ends the statement.
  try {
    // A second lost link closes the connection and starts the pause, but there is no third try.
    return RunOnce(sql, params, exec, mayHaveRun);
  } catch (const TDatabaseError& error) {
    if (mariadb::IsLinkLost(error.Code())) LinkLost();
    throw;
  }
}

// Without a catch, a lost link leaves the handle open and Connected() true, and no callback runs;
// the default TExec caches prepared statements.
TStatementResult TDatabase::ExecuteWithoutReconnect(std::string_view sql, const TParams& params) {
  ConnectForStatement(sql);
  bool mayHaveRun = false;
  return RunOnce(sql, params, {}, mayHaveRun);
}

TStatementResult TDatabase::RunOnce(std::string_view sql, const TParams& params, TExec exec,
                                    bool& mayHaveRun) {
  mayHaveRun = false;
  // Without parameters the text is sent as it stands, so it counts as possibly run from here on.
  if (params.Empty()) {
    mayHaveRun = true;
    ++roundTrips_;
    return mariadb::RunText(mysql_, sql, clock_);
  }
  // A statement in the cache was rewritten when it was prepared; only a new text is rewritten.
  const auto cached = statements_.find(sql);
  TRewrittenSql fresh;
  // A cached entry already holds its rewritten text, so only a new text is parsed.
  if (cached == statements_.end()) fresh = RewriteNamedParams(sql);
  const TRewrittenSql& rewritten = cached != statements_.end() ? cached->second.Rewritten : fresh;
  std::vector<const TValue*> values;
  // A missing value throws before anything is sent, with mayHaveRun still false.
  for (const std::string& name : rewritten.Names) {
    const TValue* value = params.Find(name);
    if (value == nullptr) {
      throw std::invalid_argument("Parameter '" + name +
                                  "' has no value [SQL: " + std::string(sql) + "]");
    }
    values.push_back(value);
  }
  // A parameter that no placeholder uses is refused as well, so every name must match both ways.
  for (const auto& [name, value] : params.Items()) {
    bool used = false;
    for (const std::string& n : rewritten.Names) used = used || SameText(n, name);
    if (!used) {
      throw std::invalid_argument("Parameter '" + name +
                                  "' does not occur in the statement [SQL: " + std::string(sql) +
                                  "]");
    }
  }
  if (!exec.Cache) {
    mayHaveRun = true;
    ++roundTrips_;
    return mariadb::RunDirect(mysql_, rewritten.Text, values, sql, clock_);
  }
  // A throw from preparing leaves mayHaveRun false, so Execute may repeat the statement on a new
  // connection.
  MYSQL_STMT* stmt =
      cached != statements_.end() ? Used(cached->second) : Prepared(sql, std::move(fresh));
  mayHaveRun = true;
  ++roundTrips_;
  try {
    return mariadb::RunPrepared(stmt, values, sql, clock_);
  } catch (const TDatabaseError&) {
    // A statement that failed is prepared afresh next time; the server may have dropped it.
    const auto it = std::find_if(statements_.begin(), statements_.end(),
                                 [stmt](const auto& entry) { return entry.second.Stmt == stmt; });
    if (it != statements_.end()) statements_.erase(it);
    CloseStatement(stmt);
    throw;
  }
}

MYSQL_STMT* TDatabase::Used(TCachedStatement& entry) {
  // A strictly increasing counter, so the smallest LastUse marks the least recently used entry.
  entry.LastUse = ++uses_;
  return entry.Stmt;
}

MYSQL_STMT* TDatabase::Prepared(std::string_view sql, TRewrittenSql rewritten) {
  // With 256 entries the oldest is closed and erased first, keeping the count at 256 after the new
  // entry is added.
  if (statements_.size() >= kMaxCachedStatements) {
    const auto oldest = std::min_element(
        statements_.begin(), statements_.end(),
        [](const auto& a, const auto& b) { return a.second.LastUse < b.second.LastUse; });
    CloseStatement(oldest->second.Stmt);
    statements_.erase(oldest);
  }
  ++roundTrips_;
  MYSQL_STMT* stmt = mariadb::Prepare(mysql_, rewritten.Text, sql);
  // The entry is added only after a successful prepare; a failed prepare adds nothing.
  statements_.emplace(std::string(sql), TCachedStatement{stmt, ++uses_, std::move(rewritten)});
  return stmt;
}

std::string TDatabase::EscapeString(std::string_view value) const {
  // Escaping follows the live connection's character set and SQL mode, so it needs an open
  // connection.
  if (!Connected()) {
    throw TDatabaseError("Not connected: no text can be escaped for the connection",
                         CR_SERVER_GONE_ERROR);
  }
  return mariadb::EscapeString(mysql_, value);
}

void TDatabase::ResolveColumns(TResultSet& rs) {
  rs.ApplyCharsets([this](const TColumnOrigin& origin) { return ColumnCharsetBytes(origin); });
}

std::optional<int> TDatabase::ColumnCharsetBytes(const TColumnOrigin& origin) {
  // Schema and table are lowercased for the key: QANdb and Einsatz give "qandb.einsatz".
  const std::string key = LowerCase(origin.Schema) + "." + LowerCase(origin.Table);
  auto table = charsets_.find(key);
  if (table == charsets_.end()) {
    // The join drops columns without a character set, such as numeric ones, so they come back as
    // nullopt below.
    TStatementResult r = Execute(
        "SELECT C.COLUMN_NAME, S.MAXLEN FROM information_schema.COLUMNS C "
        "JOIN information_schema.CHARACTER_SETS S ON S.CHARACTER_SET_NAME = C.CHARACTER_SET_NAME "
        "WHERE C.TABLE_SCHEMA = :SCHEMA AND C.TABLE_NAME = :TABLE",
        TParams{{"SCHEMA", origin.Schema}, {"TABLE", origin.Table}}, TExec{.Repeatable = true});
    std::map<std::string, int> columns;
    for (; !r.Rows->Eof(); r.Rows->Next()) {
      // The value is the widest character in bytes, for example 4 for utf8mb4.
      columns[LowerCase(r.Rows->Field(0).AsString())] = r.Rows->Field(1).AsInteger();
    }
    table = charsets_.emplace(key, std::move(columns)).first;
  }
  const auto column = table->second.find(LowerCase(origin.Name));
  // An unknown column, or one without a character set, gives nullopt.
  if (column == table->second.end()) return std::nullopt;
  return column->second;
}

}  // namespace hw
