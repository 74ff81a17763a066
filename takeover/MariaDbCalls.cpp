// Statement execution over Connector/C: parameter binding, result fetching and the mapping of the
// server's column metadata. Values arrive as text (text protocol) or binary (prepared
// statements); both are stored in the server's text form so that conversion has one path.
#include "takeover/MariaDbCalls.h"

#include <errmsg.h>
#include <mysqld_error.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace hw::mariadb {
namespace {

// MakeColumn takes a column of this charset number as binary: it becomes Binary instead of
// FixedChar, VarChar or Text, and it is never Wide.
constexpr unsigned kBinaryCharset = 63;
// Error messages keep at most this many characters of the SQL text. WithStatement adds "..." when
// it cuts; RunPrepared's count message cuts without it.
constexpr std::size_t kMaxSqlInMessage = 500;

}  // namespace

// Appends the SQL to a server message. With "Unknown column" and a statement of 600 characters the
// result is "Unknown column [SQL: " + the first 500 characters + "...]". An empty `sql` leaves the
// message unchanged.
std::string WithStatement(std::string_view message, std::string_view sql) {
  std::string text(message);
  if (!sql.empty()) {
    text += " [SQL: ";
    text += sql.substr(0, kMaxSqlInMessage);
    if (sql.size() > kMaxSqlInMessage) text += "...";
    text += "]";
  }
  return text;
}

namespace {

// Takes the message and code from the statement handle rather than from the connection, because
// the prepared-statement calls record their errors on the handle.
[[noreturn]] void ThrowStmtError(MYSQL_STMT* stmt, std::string_view sql) {
  throw TDatabaseError(WithStatement(mysql_stmt_error(stmt), sql), mysql_stmt_errno(stmt));
}

// The most bytes one character takes in the charset. An unknown charset, or one reporting 0,
// counts as 1, so the division in MakeColumn never divides by zero.
unsigned CharMaxLen(unsigned charsetnr) {
  const MARIADB_CHARSET_INFO* cs = mariadb_get_charset_by_nr(charsetnr);
  return cs != nullptr && cs->char_maxlen > 0 ? cs->char_maxlen : 1;
}

// The TColumn for one server field: its name, its type, its length in characters for character
// columns or in bytes for fixed binary ones, and whether it is wide. FetchPrepared also calls
// this, to choose each column's receive buffer.
TColumn MakeColumn(const MYSQL_FIELD& f) {
  TColumn c;
  c.Name.assign(f.name, f.name_length);
  const bool binary = f.charsetnr == kBinaryCharset;
  switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR:
      c.Type = TColumnType::Integer;
      break;
    case MYSQL_TYPE_LONG:
      // A LONG column becomes LargeInt when it is unsigned and Integer otherwise.
      c.Type = (f.flags & UNSIGNED_FLAG) != 0 ? TColumnType::LargeInt : TColumnType::Integer;
      break;
    case MYSQL_TYPE_LONGLONG:
      c.Type = TColumnType::LargeInt;
      break;
    case MYSQL_TYPE_FLOAT:
      c.Type = TColumnType::Float;
      break;
    case MYSQL_TYPE_DOUBLE:
      c.Type = TColumnType::Double;
      break;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
      c.Type = TColumnType::Decimal;
      break;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
      c.Type = TColumnType::Date;
      break;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
      c.Type = TColumnType::DateTime;
      break;
    case MYSQL_TYPE_TIME:
      c.Type = TColumnType::Time;
      break;
    case MYSQL_TYPE_STRING:
      // ENUM and SET columns arrive as MYSQL_TYPE_STRING and are told apart only by their flags;
      // they become Other.
      if ((f.flags & (ENUM_FLAG | SET_FLAG)) != 0) {
        c.Type = TColumnType::Other;
      } else {
        c.Type = binary ? TColumnType::Binary : TColumnType::FixedChar;
      }
      break;
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
      c.Type = binary ? TColumnType::Binary : TColumnType::VarChar;
      break;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
      c.Type = binary ? TColumnType::Binary : TColumnType::Text;
      break;
    default:
      c.Type = TColumnType::Other;
      break;
  }
  // The server reports character columns in bytes. A VARCHAR(50) whose charset takes at most 4
  // bytes per character reports 200, so Length is 200 / 4 = 50.
  const unsigned maxLen = CharMaxLen(f.charsetnr);
  if (c.Type == TColumnType::FixedChar || c.Type == TColumnType::VarChar) {
    c.Length = static_cast<int>(f.length / maxLen);
  } else if (c.Type == TColumnType::Binary && f.type != MYSQL_TYPE_BLOB &&
             f.type != MYSQL_TYPE_TINY_BLOB && f.type != MYSQL_TYPE_MEDIUM_BLOB &&
             f.type != MYSQL_TYPE_LONG_BLOB) {
    c.Length = static_cast<int>(f.length);
  }
  // Only non-binary character and text columns whose charset can take more than one byte per
  // character are Wide.
  c.Wide = !binary && maxLen > 1 &&
           (c.Type == TColumnType::FixedChar || c.Type == TColumnType::VarChar ||
            c.Type == TColumnType::Text);
  return c;
}

// Takes the database, the table name and the column name as they stand in the schema, not the
// aliases of the query.
TColumnOrigin MakeOrigin(const MYSQL_FIELD& f) {
  return TColumnOrigin{std::string(f.db, f.db_length), std::string(f.org_table, f.org_table_length),
                       std::string(f.org_name, f.org_name_length)};
}

// Builds one TColumn and one TColumnOrigin per field, in field order, which is also the order of
// the cells in each row.
std::unique_ptr<TResultSet> MakeResultSet(const MYSQL_FIELD* fields, unsigned count,
                                          std::vector<std::vector<TCell>> rows,
                                          const TClock& clock) {
  std::vector<TColumn> columns;
  std::vector<TColumnOrigin> origins;
  for (unsigned i = 0; i < count; ++i) {
    columns.push_back(MakeColumn(fields[i]));
    origins.push_back(MakeOrigin(fields[i]));
  }
  return std::make_unique<TResultSet>(std::move(columns), std::move(origins), std::move(rows),
                                      clock);
}

// Fetches the remaining results of a CALL so that the connection is ready for the next statement.
void DrainText(MYSQL* mysql, std::string_view sql) {
  // A return above 0 is an error and throws. A negative return means there are no further results.
  // Each further result set is freed unread.
  while (mysql_more_results(mysql)) {
    const int rc = mysql_next_result(mysql);
    if (rc > 0) ThrowError(mysql, sql);
    if (rc < 0) break;
    if (MYSQL_RES* extra = mysql_store_result(mysql)) mysql_free_result(extra);
  }
}

// ---- prepared statements -------------------------------------------------------------------

struct ParamBuffer {
  // Holds a parameter's converted value. The MYSQL_BIND points into this buffer, so the buffer
  // must stay in place until the statement has executed.
  long long integer = 0;
  double real = 0;
  MYSQL_TIME time{};
  unsigned long length = 0;
};

// A string parameter is bound through v.data() and is not copied, so the TValue must outlive the
// execution. For a date-time, milliseconds become microseconds: 250 ms gives a second_part of
// 250000. Any int32, int64 or bool is sent as LONGLONG, so true goes out as 1.
void BindValue(const TValue& value, MYSQL_BIND& bind, ParamBuffer& buf) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          bind.buffer_type = MYSQL_TYPE_NULL;
        } else if constexpr (std::is_same_v<T, std::string>) {
          buf.length = v.size();
          bind.buffer_type = MYSQL_TYPE_STRING;
          bind.buffer = const_cast<char*>(v.data());
          bind.buffer_length = v.size();
          bind.length = &buf.length;
        } else if constexpr (std::is_same_v<T, double>) {
          buf.real = v;
          bind.buffer_type = MYSQL_TYPE_DOUBLE;
          bind.buffer = &buf.real;
        } else if constexpr (std::is_same_v<T, LocalDateTime>) {
          const CivilDateTime c = ToCivil(v);
          buf.time.year = static_cast<unsigned>(c.year);
          buf.time.month = static_cast<unsigned>(c.month);
          buf.time.day = static_cast<unsigned>(c.day);
          buf.time.hour = static_cast<unsigned>(c.hour);
          buf.time.minute = static_cast<unsigned>(c.minute);
          buf.time.second = static_cast<unsigned>(c.second);
          buf.time.second_part = static_cast<unsigned long>(c.millisecond) * 1000;
          buf.time.time_type = MYSQL_TIMESTAMP_DATETIME;
          bind.buffer_type = MYSQL_TYPE_DATETIME;
          bind.buffer = &buf.time;
        } else {  // int32, int64, bool
          buf.integer = static_cast<long long>(v);
          bind.buffer_type = MYSQL_TYPE_LONGLONG;
          bind.buffer = &buf.integer;
        }
      },
      value);
}

// One result column's receive buffer.
struct ColumnBuffer {
  // FetchPrepared chooses `kind` from the column type, and it decides which member receives the
  // value. The fetch fills isNull, error and length for each row.
  enum class Kind { Integer, Float, Double, Time, Bytes } kind = Kind::Bytes;
  long long integer = 0;
  float single = 0;
  double real = 0;
  MYSQL_TIME time{};
  std::vector<char> bytes;
  unsigned long length = 0;
  my_bool isNull = 0;
  my_bool error = 0;
};

// std::to_chars without a precision writes the shortest text that reads back as the same value, so
// 0.1f gives "0.1". A failed conversion gives "0".
template <typename T>
std::string Shortest(T value) {
  char buf[64];
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, ptr) : std::string("0");
}

// The text the server would send for a temporal value over the text protocol.
std::string TimeText(const MYSQL_TIME& t, unsigned decimals) {
  char buf[64];
  int n = 0;
  if (t.time_type == MYSQL_TIMESTAMP_TIME) {
    n = std::snprintf(buf, sizeof buf, "%s%02u:%02u:%02u", t.neg ? "-" : "", t.hour, t.minute,
                      t.second);
  } else if (t.time_type == MYSQL_TIMESTAMP_DATE) {
    n = std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", t.year, t.month, t.day);
  } else {
    n = std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day,
                      t.hour, t.minute, t.second);
  }
  std::string text(buf, static_cast<std::size_t>(n));
  if (t.time_type != MYSQL_TIMESTAMP_DATE && decimals > 0 && decimals <= 6) {
    char frac[16];
    std::snprintf(frac, sizeof frac, ".%06lu", t.second_part);
    text.append(frac, 1 + decimals);
  }
  return text;
}

// Owns a statement's result metadata and its stored rows. The destructor frees both, also when
// fetching throws. A statement without metadata throws in the constructor.
class StoredResult {
 public:
  StoredResult(MYSQL_STMT* stmt, std::string_view sql) : stmt_(stmt) {
    meta_ = mysql_stmt_result_metadata(stmt);
    if (meta_ == nullptr) ThrowStmtError(stmt, sql);
  }
  ~StoredResult() {
    mysql_stmt_free_result(stmt_);
    mysql_free_result(meta_);
  }
  StoredResult(const StoredResult&) = delete;
  StoredResult& operator=(const StoredResult&) = delete;
  MYSQL_RES* Meta() const { return meta_; }

 private:
  MYSQL_STMT* stmt_;
  MYSQL_RES* meta_ = nullptr;
};

// STMT_ATTR_UPDATE_MAX_LENGTH makes mysql_stmt_store_result fill each field's max_length, so each
// byte buffer gets the longest stored value plus one byte. Every value then fits, and a truncation
// is treated as an error with code 0. Each value is turned into the text the text protocol would
// carry, so the TResultSet converts both paths alike.
std::unique_ptr<TResultSet> FetchPrepared(MYSQL_STMT* stmt, std::string_view sql,
                                          const TClock& clock) {
  StoredResult result(stmt, sql);
  const my_bool updateMaxLength = 1;
  if (mysql_stmt_attr_set(stmt, STMT_ATTR_UPDATE_MAX_LENGTH, &updateMaxLength) != 0 ||
      mysql_stmt_store_result(stmt) != 0) {
    ThrowStmtError(stmt, sql);
  }
  const unsigned count = mysql_num_fields(result.Meta());
  const MYSQL_FIELD* fields = mysql_fetch_fields(result.Meta());
  std::vector<ColumnBuffer> buffers(count);
  std::vector<MYSQL_BIND> binds(count);
  for (unsigned i = 0; i < count; ++i) {
    ColumnBuffer& b = buffers[i];
    MYSQL_BIND& bind = binds[i];
    bind = MYSQL_BIND{};
    bind.is_null = &b.isNull;
    bind.error = &b.error;
    bind.length = &b.length;
    switch (MakeColumn(fields[i]).Type) {
      case TColumnType::Integer:
      case TColumnType::LargeInt:
        b.kind = ColumnBuffer::Kind::Integer;
        bind.buffer_type = MYSQL_TYPE_LONGLONG;
        bind.buffer = &b.integer;
        bind.is_unsigned = (fields[i].flags & UNSIGNED_FLAG) != 0;
        break;
      case TColumnType::Float:
        b.kind = ColumnBuffer::Kind::Float;
        bind.buffer_type = MYSQL_TYPE_FLOAT;
        bind.buffer = &b.single;
        break;
      case TColumnType::Double:
        b.kind = ColumnBuffer::Kind::Double;
        bind.buffer_type = MYSQL_TYPE_DOUBLE;
        bind.buffer = &b.real;
        break;
      case TColumnType::Date:
      case TColumnType::DateTime:
      case TColumnType::Time:
        b.kind = ColumnBuffer::Kind::Time;
        // Date and time columns keep the field's own type, so the library fills the MYSQL_TIME
        // directly.
        bind.buffer_type = fields[i].type;
        bind.buffer = &b.time;
        break;
      default:
        b.kind = ColumnBuffer::Kind::Bytes;
        b.bytes.resize(fields[i].max_length + 1);
        bind.buffer_type = MYSQL_TYPE_STRING;
        bind.buffer = b.bytes.data();
        bind.buffer_length = b.bytes.size();
        break;
    }
  }
  // A statement with no columns binds no result buffers.
  if (count > 0 && mysql_stmt_bind_result(stmt, binds.data()) != 0) ThrowStmtError(stmt, sql);

  std::vector<std::vector<TCell>> rows;
  for (;;) {
    const int rc = mysql_stmt_fetch(stmt);
    if (rc == MYSQL_NO_DATA) break;
    if (rc == 1) ThrowStmtError(stmt, sql);
    if (rc == MYSQL_DATA_TRUNCATED) {
      throw TDatabaseError(WithStatement("a column value did not fit its buffer", sql), 0);
    }
    std::vector<TCell>& row = rows.emplace_back(count);
    for (unsigned i = 0; i < count; ++i) {
      const ColumnBuffer& b = buffers[i];
      // A NULL value leaves the cell at its default, as RunText does for a null pointer.
      if (b.isNull) continue;
      switch (b.kind) {
        case ColumnBuffer::Kind::Integer:
          // An unsigned BIGINT arrives bit for bit in the signed buffer: 18446744073709551615
          // reads as -1 and is turned back into its full unsigned text.
          row[i] = binds[i].is_unsigned ? std::to_string(static_cast<unsigned long long>(b.integer))
                                        : std::to_string(b.integer);
          break;
        case ColumnBuffer::Kind::Float:
          row[i] = Shortest(b.single);
          break;
        case ColumnBuffer::Kind::Double:
          row[i] = Shortest(b.real);
          break;
        case ColumnBuffer::Kind::Time:
          row[i] = TimeText(b.time, fields[i].decimals);
          break;
        case ColumnBuffer::Kind::Bytes:
          row[i] = std::string(b.bytes.data(), b.length);
          break;
      }
    }
  }
  return MakeResultSet(fields, count, std::move(rows), clock);
}

// The parameters of one execution, bound to a statement. The buffers must live until the
// statement has been executed.
class BoundParams {
 public:
  // Binds one MYSQL_BIND and one ParamBuffer per value, by position. The pointed-to TValues must
  // stay alive, since strings are bound by address.
  explicit BoundParams(const std::vector<const TValue*>& values)
      : binds_(values.size()), buffers_(values.size()) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      binds_[i] = MYSQL_BIND{};
      BindValue(*values[i], binds_[i], buffers_[i]);
    }
  }
  BoundParams(const BoundParams&) = delete;
  BoundParams& operator=(const BoundParams&) = delete;

  // With no values, nothing is bound; the placeholder count has already been checked by the caller
  // or is checked by the server.
  void BindTo(MYSQL_STMT* stmt, std::string_view sql) {
    if (!binds_.empty() && mysql_stmt_bind_param(stmt, binds_.data()) != 0) {
      ThrowStmtError(stmt, sql);
    }
  }

 private:
  std::vector<MYSQL_BIND> binds_;
  std::vector<ParamBuffer> buffers_;
};

// Reads what an executed statement returned, including the further results of a CALL, so that
// the statement and the connection are ready for the next execution.
TStatementResult Collect(MYSQL_STMT* stmt, std::string_view sql, const TClock& clock) {
  TStatementResult out;
  if (mysql_stmt_field_count(stmt) > 0) {
    out.Rows = FetchPrepared(stmt, sql, clock);
    out.AffectedRows = out.Rows->RecordCount();
  } else {
    out.AffectedRows = mysql_stmt_affected_rows(stmt);
    out.InsertId = mysql_stmt_insert_id(stmt);
  }
  while (mysql_stmt_more_results(stmt)) {
    const int rc = mysql_stmt_next_result(stmt);
    if (rc > 0) ThrowStmtError(stmt, sql);
    if (rc < 0) break;
    if (mysql_stmt_free_result(stmt) != 0) ThrowStmtError(stmt, sql);
  }
  return out;
}

}  // namespace

// Uses the connection's error text and code, together with the cut SQL.
void ThrowError(MYSQL* mysql, std::string_view sql) {
  throw TDatabaseError(WithStatement(mysql_error(mysql), sql), mysql_errno(mysql));
}

// Each input byte can become at most two, plus a terminator, so a 3-byte text gets a 7-byte
// buffer. A return of (unsigned long)-1 means the call escaped nothing, and that throws. The
// buffer is then shrunk to the returned length.
std::string EscapeString(MYSQL* mysql, std::string_view value) {
  std::string out(value.size() * 2 + 1, '\0');  // the size the call needs at most
  const unsigned long length =
      mysql_real_escape_string(mysql, out.data(), value.data(), value.size());
  if (length == static_cast<unsigned long>(-1)) {
    throw TDatabaseError("Cannot escape a text for the connection", 0);
  }
  out.resize(length);
  return out;
}

// Every code that IsUnsent accepts also counts as a lost link. The others are links that broke
// while the answer was awaited.
bool IsLinkLost(unsigned code) {
  // Over TLS a link that broke while the answer was awaited shows as a TLS error ("unexpected
  // eof while reading", or the read time-out); one found broken while sending as without TLS.
  return IsUnsent(code) || code == CR_SERVER_LOST || code == CR_SERVER_LOST_EXTENDED ||
         code == CR_ERR_NET_READ || code == ER_CONNECTION_KILLED || code == CR_SSL_CONNECTION_ERROR;
}

// A subset of IsLinkLost: the statement's send failed.
bool IsUnsent(unsigned code) {
  // 2006 from a failed send (or a handle found closed), 5014 from a direct execution's send.
  return code == CR_SERVER_GONE_ERROR || code == CR_ERR_NET_WRITE;
}

// A null result together with a nonzero field count means the rows could not be stored, which is
// an error. A null result with a zero field count means a statement without rows, and it yields
// the affected count and the insert id. The guard frees the result also when the fetch throws.
// DrainText afterwards consumes any further results of a CALL.
TStatementResult RunText(MYSQL* mysql, std::string_view sql, const TClock& clock) {
  if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) ThrowError(mysql, sql);
  TStatementResult out;
  MYSQL_RES* res = mysql_store_result(mysql);
  if (res == nullptr) {
    if (mysql_field_count(mysql) != 0) ThrowError(mysql, sql);
    out.AffectedRows = mysql_affected_rows(mysql);
    out.InsertId = mysql_insert_id(mysql);
  } else {
    std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> guard(res, &mysql_free_result);
    const unsigned count = mysql_num_fields(res);
    std::vector<std::vector<TCell>> rows;
    rows.reserve(mysql_num_rows(res));
    while (MYSQL_ROW r = mysql_fetch_row(res)) {
      const unsigned long* lengths = mysql_fetch_lengths(res);
      std::vector<TCell>& row = rows.emplace_back(count);
      for (unsigned i = 0; i < count; ++i) {
        if (r[i] != nullptr) row[i] = std::string(r[i], lengths[i]);
      }
    }
    out.AffectedRows = rows.size();
    out.Rows = MakeResultSet(mysql_fetch_fields(res), count, std::move(rows), clock);
  }
  DrainText(mysql, sql);
  return out;
}

// `text` is what gets prepared and `sql` is used only in messages. The error is copied before
// mysql_stmt_close, because close frees the handle it is read from. On success the caller owns the
// returned statement and must close it.
MYSQL_STMT* Prepare(MYSQL* mysql, std::string_view text, std::string_view sql) {
  MYSQL_STMT* stmt = mysql_stmt_init(mysql);
  if (stmt == nullptr) ThrowError(mysql, sql);
  if (mysql_stmt_prepare(stmt, text.data(), text.size()) != 0) {
    TDatabaseError error(WithStatement(mysql_stmt_error(stmt), sql), mysql_stmt_errno(stmt));
    mysql_stmt_close(stmt);
    throw error;
  }
  return stmt;
}

// The placeholder count is checked before anything is bound. A mismatch throws
// std::invalid_argument, not TDatabaseError; 2 placeholders with 3 values give "Statement has 2
// placeholders but 3 named parameters [SQL: ...]". `params` lives until Collect has returned, past
// the execution.
TStatementResult RunPrepared(MYSQL_STMT* stmt, const std::vector<const TValue*>& values,
                             std::string_view sql, const TClock& clock) {
  const unsigned long count = mysql_stmt_param_count(stmt);
  if (count != values.size()) {
    throw std::invalid_argument("Statement has " + std::to_string(count) + " placeholders but " +
                                std::to_string(values.size()) + " named parameters [SQL: " +
                                std::string(sql.substr(0, kMaxSqlInMessage)) + "]");
  }
  BoundParams params(values);
  params.BindTo(stmt, sql);
  if (mysql_stmt_execute(stmt) != 0) ThrowStmtError(stmt, sql);
  return Collect(stmt, sql, clock);
}

// The statement is prepared and executed in one call on a fresh handle, which the unique_ptr
// closes on every exit, thrown or not. The parameter count has to be set with
// STMT_ATTR_PREBIND_PARAMS before the values are bound.
TStatementResult RunDirect(MYSQL* mysql, std::string_view text,
                           const std::vector<const TValue*>& values, std::string_view sql,
                           const TClock& clock) {
  MYSQL_STMT* raw = mysql_stmt_init(mysql);
  if (raw == nullptr) ThrowError(mysql, sql);
  // A failed close sends nothing that matters: the server drops the statement with the session.
  const std::unique_ptr<MYSQL_STMT, void (*)(MYSQL_STMT*)> stmt(
      raw, [](MYSQL_STMT* s) { (void)mysql_stmt_close(s); });
  // Unprepared, the statement does not know its placeholders yet: the server checks the count.
  const unsigned count = static_cast<unsigned>(values.size());
  if (mysql_stmt_attr_set(raw, STMT_ATTR_PREBIND_PARAMS, &count) != 0) ThrowStmtError(raw, sql);
  BoundParams params(values);
  params.BindTo(raw, sql);
  if (mariadb_stmt_execute_direct(raw, text.data(), text.size()) != 0) ThrowStmtError(raw, sql);
  return Collect(raw, sql, clock);
}

}  // namespace hw::mariadb
