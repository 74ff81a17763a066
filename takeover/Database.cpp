// Connection handling, reconnect policy and the per-connection caches (prepared statements and
// the character sets of table columns).
#include "takeover/Database.h"

#include <mysql.h>

#include <stdexcept>

#include "platform/Text.h"
#include "takeover/MariaDbCalls.h"
#include "takeover/SqlParams.h"

namespace hw {
namespace {

// A cap on prepared statements per connection. Statement texts are fixed texts of the code, so
// the cache stays far below it; reaching it means texts are built from data, and then the cache
// starts afresh instead of growing towards the server's limit.
constexpr std::size_t kMaxCachedStatements = 256;
constexpr unsigned kConnectTimeoutSeconds = 10;

}  // namespace

TDatabase::TDatabase(TConnectionParams params) : params_(std::move(params)) {}

TDatabase::~TDatabase() {
  CloseHandle();
}

void TDatabase::SetParams(TConnectionParams params) {
  params_ = std::move(params);
}

void TDatabase::Connect() {
  if (Connected()) return;
  MYSQL* m = mysql_init(nullptr);
  if (m == nullptr) throw TDatabaseError("Out of memory for the database connection", 0);
  const my_bool on = 1;
  const my_bool off = 0;
  const unsigned protocol = MYSQL_PROTOCOL_TCP;
  const unsigned timeout = kConnectTimeoutSeconds;
  mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  mysql_optionsv(m, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  mysql_optionsv(m, MYSQL_OPT_RECONNECT, &off);     // a silent reconnect loses session state
  mysql_optionsv(m, MYSQL_OPT_LOCAL_INFILE, &off);  // a server may not read the client's files
  mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, &on);
  if (!params_.SslCa.empty()) {
    mysql_optionsv(m, MYSQL_OPT_SSL_CA, params_.SslCa.c_str());
    mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
  }
  const char* database = params_.Database.empty() ? nullptr : params_.Database.c_str();
  if (mysql_real_connect(m, params_.Server.c_str(), params_.User.c_str(), params_.Password.c_str(),
                         database, static_cast<unsigned>(params_.Port), nullptr,
                         CLIENT_FOUND_ROWS) == nullptr) {
    TDatabaseError error(mysql_error(m), mysql_errno(m));
    mysql_close(m);
    throw error;
  }
  mysql_ = m;
  ++generation_;
  if (afterConnect_) afterConnect_();
}

void TDatabase::Disconnect() {
  if (!Connected()) return;
  CloseHandle();
  if (afterDisconnect_) afterDisconnect_();
}

void TDatabase::CloseHandle() {
  for (auto& [text, stmt] : statements_) mysql_stmt_close(stmt);
  statements_.clear();
  charsets_.clear();
  if (mysql_ != nullptr) mysql_close(mysql_);
  mysql_ = nullptr;
}

void TDatabase::LinkLost() {
  CloseHandle();
  if (afterDisconnect_) afterDisconnect_();
  if (!Connected()) Connect();
}

TStatementResult TDatabase::Execute(std::string_view sql, const TParams& params) {
  if (!Connected()) Connect();
  bool sent = false;
  try {
    return ExecuteOnce(sql, params, sent);
  } catch (const TDatabaseError& error) {
    if (!mariadb::IsLinkLost(error.Code())) throw;
    try {
      LinkLost();
    } catch (const TDatabaseError& reconnect) {
      throw TDatabaseError(std::string(error.what()) + "; reconnect failed: " + reconnect.what(),
                           error.Code());
    }
    // Never repeat what may have written: an alarm must not be stored twice.
    if (sent && !IsReadOnlyStatement(sql)) throw;
  }
  return ExecuteOnce(sql, params, sent);
}

TStatementResult TDatabase::ExecuteWithoutReconnect(std::string_view sql, const TParams& params) {
  if (!Connected()) Connect();
  bool sent = false;
  return ExecuteOnce(sql, params, sent);
}

TStatementResult TDatabase::ExecuteOnce(std::string_view sql, const TParams& params, bool& sent) {
  sent = false;
  if (params.Empty()) {
    sent = true;
    ++roundTrips_;
    return mariadb::RunText(mysql_, sql, CharsetLookup());
  }
  TRewrittenSql rewritten = RewriteNamedParams(sql);
  std::vector<const TValue*> values;
  for (const std::string& name : rewritten.Names) {
    const TValue* value = params.Find(name);
    if (value == nullptr) {
      throw std::invalid_argument("Parameter '" + name +
                                  "' has no value [SQL: " + std::string(sql) + "]");
    }
    values.push_back(value);
  }
  for (const auto& [name, value] : params.Items()) {
    bool used = false;
    for (const std::string& n : rewritten.Names) used = used || SameText(n, name);
    if (!used) {
      throw std::invalid_argument("Parameter '" + name +
                                  "' does not occur in the statement [SQL: " + std::string(sql) +
                                  "]");
    }
  }
  auto it = statements_.find(rewritten.Text);
  if (it == statements_.end()) {
    if (statements_.size() >= kMaxCachedStatements) {
      for (auto& [text, stmt] : statements_) mysql_stmt_close(stmt);
      statements_.clear();
    }
    ++roundTrips_;
    MYSQL_STMT* stmt = mariadb::Prepare(mysql_, rewritten.Text, sql);
    it = statements_.emplace(std::move(rewritten.Text), stmt).first;
  }
  sent = true;
  ++roundTrips_;
  try {
    return mariadb::RunPrepared(it->second, values, sql, CharsetLookup());
  } catch (const TDatabaseError&) {
    // A statement that failed is prepared afresh next time; the server may have dropped it.
    mysql_stmt_close(it->second);
    statements_.erase(it);
    throw;
  }
}

TCharsetLookup TDatabase::CharsetLookup() {
  return [self = std::weak_ptr<TDatabase*>(self_),
          generation = generation_](const TColumnOrigin& origin) -> std::optional<int> {
    const std::shared_ptr<TDatabase*> alive = self.lock();
    if (!alive) return std::nullopt;
    TDatabase& db = **alive;
    if (!db.Connected() || generation != db.generation_) return std::nullopt;
    return db.ColumnCharsetBytes(origin);
  };
}

std::optional<int> TDatabase::ColumnCharsetBytes(const TColumnOrigin& origin) {
  const std::string key = LowerCase(origin.Schema) + "." + LowerCase(origin.Table);
  auto table = charsets_.find(key);
  if (table == charsets_.end()) {
    TStatementResult r = Execute(
        "SELECT C.COLUMN_NAME, S.MAXLEN FROM information_schema.COLUMNS C "
        "JOIN information_schema.CHARACTER_SETS S ON S.CHARACTER_SET_NAME = C.CHARACTER_SET_NAME "
        "WHERE C.TABLE_SCHEMA = :SCHEMA AND C.TABLE_NAME = :TABLE",
        TParams{{"SCHEMA", origin.Schema}, {"TABLE", origin.Table}});
    std::map<std::string, int> columns;
    for (; !r.Rows->Eof(); r.Rows->Next()) {
      columns[LowerCase(r.Rows->Field(0).AsString())] = r.Rows->Field(1).AsInteger();
    }
    table = charsets_.emplace(key, std::move(columns)).first;
  }
  const auto column = table->second.find(LowerCase(origin.Name));
  if (column == table->second.end()) return std::nullopt;
  return column->second;
}

}  // namespace hw
