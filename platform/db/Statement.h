// One compiled SQL statement: bind its parameters, step through its rows, read their columns.
// Statements come from Database::prepare(). Binding indexes start at 1 and column indexes at 0,
// as in SQLite. Reads never trust the caller: a column out of range, an unknown column name, or
// a read while the statement is not on a row answers an empty value instead of touching memory
// SQLite does not promise.
//
// A Statement is used from one thread at a time, the same thread as its Database. It may outlive
// its Database: closing the Database rewinds it, and the connection itself is released only when
// its last statement is destroyed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/db/DbError.h"
#include "platform/foundation/Value.h"

struct sqlite3_stmt;

namespace platform {

class Statement {
 public:
  enum class StepResult { Row, Done, Error };

  // An empty statement: every call on it fails with SQLITE_MISUSE.
  Statement() = default;
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool isValid() const { return stmt_ != nullptr; }
  // The SQL text this statement was compiled from; empty for an empty statement.
  std::string sql() const;

  // The number of parameters (the largest parameter index).
  int parameterCount() const;
  // The index of the parameter called `name`. The name may carry its prefix (":id", "@id",
  // "$id") or leave it off ("id"), in which case each prefix is tried. nullopt when unknown.
  std::optional<int> parameterIndex(std::string_view name) const;

  // Typed binding by 1-based index. True on success; false with lastError() set when the index
  // is out of range (SQLITE_RANGE), the statement is running or empty (SQLITE_MISUSE). Text and
  // blobs are copied. An empty text or blob binds an empty value, not NULL.
  bool bindNull(int index);
  bool bindInt64(int index, int64_t value);
  bool bindDouble(int index, double value);
  bool bindText(int index, std::string_view value);
  bool bindBlob(int index, std::span<const uint8_t> value);
  // Binds a dynamic value: bool and integer as int64, real as double, string as text, data as a
  // blob, date as double seconds since 1970, null as NULL. Arrays and dictionaries have no
  // column form: false with SQLITE_MISMATCH.
  bool bindValue(int index, const Value& value);

  // The same by parameter name (see parameterIndex()); an unknown name fails with SQLITE_RANGE.
  bool bindNull(std::string_view name);
  bool bindInt64(std::string_view name, int64_t value);
  bool bindDouble(std::string_view name, double value);
  bool bindText(std::string_view name, std::string_view value);
  bool bindBlob(std::string_view name, std::span<const uint8_t> value);
  bool bindValue(std::string_view name, const Value& value);

  // Binds every parameter at once: an array binds positionally and must hold exactly
  // parameterCount() values; a dictionary binds by name (keys as in parameterIndex()), every
  // key must name a parameter and every parameter must get a value; null suits a statement
  // without parameters. Anything else, or a count or name that does not fit, fails with
  // SQLITE_RANGE (SQLITE_MISMATCH for an unbindable value). The statement is rewound and its
  // earlier bindings cleared first.
  bool bindAll(const Value& params);

  // Sets every parameter back to NULL. False only for an empty statement.
  bool clearBindings();

  // Runs the statement to its next row. Row: the columns can be read. Done: it has finished
  // (a further step() starts it again). Error: lastError() says why (SQLITE_BUSY, constraint
  // violations, SQLITE_NOTADB, ...).
  StepResult step();
  // Rewinds the statement so it can run again; bindings are kept.
  void reset();

  // Columns of the result, available before the first step.
  int columnCount() const;
  // The name of column `index` as SQLite reports it; empty when out of range.
  std::string columnName(int index) const;
  // The first column called `name`, compared without regard to ASCII case; nullopt if none.
  std::optional<int> columnIndex(std::string_view name) const;

  // Reads of the current row. Non-NULL values convert the way SQLite converts them (an integer
  // column read as text gives its digits). NULL, a column out of range, an unknown name, or no
  // current row give nullopt (columnIsNull: true; columnValue: a null Value).
  bool columnIsNull(int index) const;
  std::optional<int64_t> columnInt64(int index) const;
  std::optional<double> columnDouble(int index) const;
  std::optional<std::string> columnText(int index) const;
  std::optional<Data> columnBlob(int index) const;
  // The column as stored: integer, real, string, data or null. Dates and bools were stored as
  // numbers and come back as numbers.
  Value columnValue(int index) const;

  bool columnIsNull(std::string_view name) const;
  std::optional<int64_t> columnInt64(std::string_view name) const;
  std::optional<double> columnDouble(std::string_view name) const;
  std::optional<std::string> columnText(std::string_view name) const;
  std::optional<Data> columnBlob(std::string_view name) const;
  Value columnValue(std::string_view name) const;

  // The outcome of the latest bind, clear, bindAll or step call; ok after a success.
  const DbError& lastError() const { return lastError_; }

 private:
  friend class Database;
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}

  bool record(int rc);
  bool fail(int code, std::string message);
  bool requireValid();
  // The index to bind for `name`, or 0 after recording why there is none.
  int resolveParameter(std::string_view name);
  // The column to read, or nullopt when there is no row or `index` is out of range.
  std::optional<int> readable(int index) const;
  std::optional<int> readable(std::string_view name) const;
  bool bindAllNamed(const Value::Dictionary& params);

  sqlite3_stmt* stmt_ = nullptr;
  bool onRow_ = false;
  DbError lastError_;
};

}  // namespace platform
