// An open query: its columns with their metadata and all of its rows, read from the server at
// once, with a current row. Columns are found by name without regard to case; values convert to
// text, numbers, date-times and booleans with the regional (German) rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"

namespace hw {

enum class TColumnType {
  Integer,    // TINYINT ... INT, YEAR: fits a 32-bit signed integer
  LargeInt,   // BIGINT, INT UNSIGNED (COUNT(*) is one)
  Float,      // FLOAT
  Double,     // DOUBLE
  Decimal,    // DECIMAL
  Date,       // DATE
  DateTime,   // DATETIME, TIMESTAMP
  Time,       // TIME
  FixedChar,  // CHAR
  VarChar,    // VARCHAR
  Text,       // TEXT family: text without a declared length
  Binary,     // BINARY, VARBINARY, BLOB
  Other       // ENUM, SET, BIT, JSON, geometry, ...
};

struct TColumn {
  std::string Name;  // as the result names it (the alias, if any)
  TColumnType Type = TColumnType::Other;
  int Length = 0;     // declared length in characters of CHAR/VARCHAR (bytes for BINARY); else 0
  bool Wide = false;  // text in a multi-byte character set (utf8 family), not a single-byte one
};

// A cell as the server renders it in text (numbers with ".", dates as "yyyy-mm-dd hh:mm:ss");
// nullopt is NULL.
using TCell = std::optional<std::string>;

class TResultSet;

// One column of the current row. At the end of the result (no current row) every field is NULL.
// Conversions throw std::runtime_error naming the column when the value does not convert.
class TField {
 public:
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;
  TField(TField&&) = default;

  const TColumn& Column() const;
  bool IsNull() const;
  // Text of the value: numbers and dates in the regional form ("12,5", "24.12.2023 18:30:00"),
  // texts as stored; NULL gives the empty text.
  std::string AsString() const;
  std::int32_t AsInteger() const;  // NULL gives 0; floating-point values are rounded
  std::int64_t AsInt64() const;    // NULL gives 0
  double AsFloat() const;          // NULL gives 0; texts are read with the regional separator
  // NULL gives 30.12.1899 00:00; a text without a year takes the year of the result's clock.
  LocalDateTime AsDateTime() const;
  bool AsBoolean() const;  // NULL gives false; numbers: non-zero; texts: a number, True, False

 private:
  friend class TResultSet;
  TField(const TResultSet* owner, std::size_t index) : owner_(owner), index_(index) {}
  const TCell& Cell() const;
  [[noreturn]] void Fail(std::string_view wanted) const;

  const TResultSet* owner_;
  std::size_t index_;
};

// Where a column comes from, as far as the server says: lets the character set of a table column
// be looked up (TDatabase::ResolveColumns).
struct TColumnOrigin {
  std::string Schema, Table, Name;  // empty Table for computed columns
};

class TResultSet {
 public:
  // Made by the database layer. `columns` carry the metadata as the result reports it (Wide from
  // the result's character set). `clock` gives the current year to dates written without one; it
  // must outlive the result set.
  TResultSet(std::vector<TColumn> columns, std::vector<TColumnOrigin> origins,
             std::vector<std::vector<TCell>> rows, const TClock& clock);
  TResultSet(const TResultSet&) = delete;
  TResultSet& operator=(const TResultSet&) = delete;

  bool Eof() const { return row_ >= rows_.size(); }
  void Next();  // REQUIRES: !Eof()
  std::size_t RecordCount() const { return rows_.size(); }

  std::size_t FieldCount() const { return fields_.size(); }
  const TColumn& Column(std::size_t index) const { return columns_.at(index); }
  // Throws std::runtime_error naming the column when the result has no such column.
  const TColumn& ColumnByName(std::string_view name) const { return columns_[IndexOf(name)]; }
  const TField& Field(std::size_t index) const { return fields_.at(index); }
  // Throws std::runtime_error naming the column when the result has no such column.
  const TField& FieldByName(std::string_view name) const { return fields_[IndexOf(name)]; }

  // Sets Wide of every text column that comes from a table from `bytesPerChar` (1 = narrow;
  // nullopt leaves the column as it is). For TDatabase::ResolveColumns.
  void ApplyCharsets(const std::function<std::optional<int>(const TColumnOrigin&)>& bytesPerChar);

 private:
  friend class TField;
  std::size_t IndexOf(std::string_view name) const;

  std::vector<TColumn> columns_;
  std::vector<TColumnOrigin> origins_;
  std::vector<std::vector<TCell>> rows_;
  const TClock& clock_;
  std::vector<TField> fields_;
  std::size_t row_ = 0;
};

}  // namespace hw
