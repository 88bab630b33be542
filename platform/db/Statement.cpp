/*
 * Wraps one sqlite3_stmt handle from binding through stepping to reading columns. Calls that bind,
 * clear or step check for an empty statement first and leave their outcome in lastError_. Variants
 * taking a name turn it into an index and hand over to the index variant, so the rules live in one
 * place. Reads pass through readable(), which relies on onRow_: step() sets it on a row, and
 * reset() or the next step() clears it. The usual order is bind, step, read, then reset before
 * binding again.
 */
#include "platform/db/Statement.h"

#include <sqlite3.h>

#include <utility>
#include <vector>

namespace platform {
namespace {

// Parameter names carry one of these prefixes in SQL; callers may leave it off.
constexpr std::string_view kParameterPrefixes = ":@$";

// Folds only A to Z, independent of the locale. Bytes of a multi-byte UTF-8 character must match
// exactly.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// Finalizing a null handle does nothing, so empty and moved-from statements need no check.
Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

// The source ends up empty and off any row, so just one object finalizes the handle.
Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)),
      onRow_(std::exchange(other.onRow_, false)),
      lastError_(std::move(other.lastError_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  // Without this check a self-move would finalize the handle and then store the dangling pointer
  // back.
  if (this != &other) {
    // The handle held so far is released first; overwriting it would leak the statement and keep
    // its connection from closing fully.
    sqlite3_finalize(stmt_);
    stmt_ = std::exchange(other.stmt_, nullptr);
    onRow_ = std::exchange(other.onRow_, false);
    lastError_ = std::move(other.lastError_);
  }
  return *this;
}

std::string Statement::sql() const {
  const char* text = stmt_ ? sqlite3_sql(stmt_) : nullptr;
  return text ? text : "";
}

int Statement::parameterCount() const {
  return stmt_ ? sqlite3_bind_parameter_count(stmt_) : 0;
}

std::optional<int> Statement::parameterIndex(std::string_view name) const {
  // The lookup below takes a C string, which ends at the first NUL: "id" followed by a NUL and
  // more text would wrongly match "id".
  if (!stmt_ || name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string exact(name);
  // SQLite stores names with their prefix and answers 0 for an unknown one, so this first try
  // serves names such as ":id".
  if (int index = sqlite3_bind_parameter_index(stmt_, exact.c_str()); index > 0) return index;
  // A name that already has a prefix is not given a second one: ":id" must not go on to find
  // "@id".
  if (kParameterPrefixes.find(name.front()) != std::string_view::npos || name.front() == '?') {
    return std::nullopt;
  }
  // Prefixes are tried in the order of the constant, so in a statement with both ":id" and "@id"
  // the bare "id" means ":id".
  for (char prefix : kParameterPrefixes) {
    const std::string prefixed = prefix + exact;
    if (int index = sqlite3_bind_parameter_index(stmt_, prefixed.c_str()); index > 0) return index;
  }
  return std::nullopt;
}

// Success is recorded too, which replaces an older error, so lastError_ speaks of the latest call
// and not of an earlier one.
bool Statement::record(int rc) {
  lastError_ = DbError::fromConnection(stmt_ ? sqlite3_db_handle(stmt_) : nullptr, rc);
  return lastError_.ok();
}

// For failures found here without an SQLite result. It returns false so that callers can return it
// directly.
bool Statement::fail(int code, std::string message) {
  lastError_ = DbError::make(code, std::move(message));
  return false;
}

// Callers chain this with && or return early, so a null handle does not reach the SQLite call that
// follows.
bool Statement::requireValid() {
  if (stmt_) return true;
  return fail(SQLITE_MISUSE, "the statement is empty");
}

bool Statement::bindNull(int index) {
  return requireValid() && record(sqlite3_bind_null(stmt_, index));
}

bool Statement::bindInt64(int index, int64_t value) {
  return requireValid() && record(sqlite3_bind_int64(stmt_, index, value));
}

bool Statement::bindDouble(int index, double value) {
  return requireValid() && record(sqlite3_bind_double(stmt_, index, value));
}

bool Statement::bindText(int index, std::string_view value) {
  if (!requireValid()) return false;
  // A null pointer would bind NULL; an empty string must stay an empty string.
  const char* bytes = value.empty() ? "" : value.data();
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's buffer may go
  // away before step(). The length is passed along, so the view needs no terminating NUL.
  return record(
      sqlite3_bind_text64(stmt_, index, bytes, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

bool Statement::bindBlob(int index, std::span<const uint8_t> value) {
  if (!requireValid()) return false;
  // A null pointer would bind NULL; an empty blob is a zero-length blob.
  if (value.empty()) return record(sqlite3_bind_zeroblob(stmt_, index, 0));
  return record(sqlite3_bind_blob64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT));
}

// Each type test guards the dereference in its branch. The switch has no default, so compilers can
// warn when a type is added to Value and not handled here.
bool Statement::bindValue(int index, const Value& value) {
  switch (value.type()) {
    case Value::Type::Null:
      return bindNull(index);
    case Value::Type::Bool:
    case Value::Type::Integer:
      return bindInt64(index, *value.asInteger());
    case Value::Type::Real:
      return bindDouble(index, *value.asReal());
    case Value::Type::String:
      return bindText(index, *value.stringPtr());
    case Value::Type::Data:
      return bindBlob(index, *value.dataPtr());
    case Value::Type::Date:
      return bindDouble(index, value.asDate()->secondsSince1970);
    case Value::Type::Array:
    case Value::Type::Dictionary:
      break;
  }
  return fail(SQLITE_MISMATCH,
              "parameter " + std::to_string(index) + ": an array or dictionary cannot be bound");
}

// 0 can stand for failure because SQLite counts parameters from 1. The reason is already recorded,
// so the name variants return false without touching lastError_ again.
int Statement::resolveParameter(std::string_view name) {
  if (!requireValid()) return 0;
  if (auto index = parameterIndex(name)) return *index;
  fail(SQLITE_RANGE, "no parameter named '" + std::string(name) + "'");
  return 0;
}

bool Statement::bindNull(std::string_view name) {
  const int index = resolveParameter(name);
  return index > 0 && bindNull(index);
}

bool Statement::bindInt64(std::string_view name, int64_t value) {
  const int index = resolveParameter(name);
  return index > 0 && bindInt64(index, value);
}

bool Statement::bindDouble(std::string_view name, double value) {
  const int index = resolveParameter(name);
  return index > 0 && bindDouble(index, value);
}

bool Statement::bindText(std::string_view name, std::string_view value) {
  const int index = resolveParameter(name);
  return index > 0 && bindText(index, value);
}

bool Statement::bindBlob(std::string_view name, std::span<const uint8_t> value) {
  const int index = resolveParameter(name);
  return index > 0 && bindBlob(index, value);
}

bool Statement::bindValue(std::string_view name, const Value& value) {
  const int index = resolveParameter(name);
  return index > 0 && bindValue(index, value);
}

bool Statement::bindAll(const Value& params) {
  if (!requireValid()) return false;
  // SQLite refuses to bind while a statement is part way through its rows, so the rewind must come
  // first. Clearing then keeps a value of an earlier run from filling a gap.
  reset();
  if (!clearBindings()) return false;
  const int count = parameterCount();
  if (params.isNull()) {
    if (count == 0) return record(SQLITE_OK);
    return fail(SQLITE_RANGE, "the statement expects " + std::to_string(count) + " parameters");
  }
  if (const auto* named = params.dictionaryPtr()) return bindAllNamed(*named);
  const auto* positional = params.arrayPtr();
  if (!positional) return fail(SQLITE_RANGE, "parameters must be an array or a dictionary");
  // The count is the largest index, not the number of markers: SQL using ?1 and ?3 needs an array
  // of three values, the second of which goes unused.
  if (positional->size() != static_cast<size_t>(count)) {
    return fail(SQLITE_RANGE, "the statement expects " + std::to_string(count) +
                                  " parameters, got " + std::to_string(positional->size()));
  }
  for (int i = 0; i < count; ++i) {
    // Element 0 goes to parameter 1. If a value cannot be bound, the ones before it stay bound, so
    // the statement should not be stepped after a failure.
    if (!bindValue(i + 1, (*positional)[i])) return false;
  }
  return record(SQLITE_OK);
}

bool Statement::bindAllNamed(const Value::Dictionary& params) {
  // One slot more than there are parameters lets the 1-based index be used directly; slot 0 stays
  // unused. With two parameters the vector has three slots and the check below visits 1 and 2.
  std::vector<bool> bound(parameterCount() + 1, false);
  for (const auto& [name, value] : params) {
    const int index = resolveParameter(name);
    if (index == 0 || !bindValue(index, value)) return false;
    // The mark belongs to the index, not the key, so "id" and ":id" in one dictionary fill the
    // same slot and the one visited last decides the value.
    bound[index] = true;
  }
  for (int index = 1; index < static_cast<int>(bound.size()); ++index) {
    if (bound[index]) continue;
    // A plain ? has no name and SQLite answers null for it. No key can reach such a parameter, so
    // a statement containing one ends here and needs an array instead.
    const char* name = sqlite3_bind_parameter_name(stmt_, index);
    return fail(SQLITE_RANGE, "parameter " + std::to_string(index) + " (" + (name ? name : "?") +
                                  ") has no value");
  }
  return record(SQLITE_OK);
}

// Needed besides reset(), because sqlite3_reset keeps the bound values.
bool Statement::clearBindings() {
  return requireValid() && record(sqlite3_clear_bindings(stmt_));
}

Statement::StepResult Statement::step() {
  // Cleared before anything can fail, so after Done or Error the column reads answer empty and not
  // from the previous row.
  onRow_ = false;
  if (!requireValid()) return StepResult::Error;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    onRow_ = true;
    // SQLITE_ROW and SQLITE_DONE are nonzero codes but no failures, so SQLITE_OK is recorded in
    // their place.
    record(SQLITE_OK);
    return StepResult::Row;
  }
  if (rc == SQLITE_DONE) {
    record(SQLITE_OK);
    return StepResult::Done;
  }
  record(rc);
  return StepResult::Error;
}

// Leaves lastError_ alone, so the reason for a failed step can still be read after rewinding.
void Statement::reset() {
  onRow_ = false;
  // The result repeats the failure of the last step, which step() already reported.
  if (stmt_) sqlite3_reset(stmt_);
}

int Statement::columnCount() const {
  return stmt_ ? sqlite3_column_count(stmt_) : 0;
}

std::string Statement::columnName(int index) const {
  if (index < 0 || index >= columnCount()) return "";
  const char* name = sqlite3_column_name(stmt_, index);
  // SQLite may return null when it runs out of memory, and a std::string must not be built from
  // null.
  return name ? name : "";
}

// Searches from the left, so if a join yields two columns called "id" the first one wins and the
// other is reachable by index only. The search runs on every call by name; a loop over many rows
// can look the index up once.
std::optional<int> Statement::columnIndex(std::string_view name) const {
  const int count = columnCount();
  for (int i = 0; i < count; ++i) {
    const char* columnName = sqlite3_column_name(stmt_, i);
    if (columnName && equalsIgnoringAsciiCase(columnName, name)) return i;
  }
  return std::nullopt;
}

std::optional<int> Statement::readable(int index) const {
  // SQLite leaves reads undefined off a row or out of range; we answer empty instead.
  if (!onRow_ || index < 0 || index >= columnCount()) return std::nullopt;
  // Without this test SQLite would turn NULL into 0 or an empty value, and callers could not tell
  // it from stored data.
  if (sqlite3_column_type(stmt_, index) == SQLITE_NULL) return std::nullopt;
  return index;
}

std::optional<int> Statement::readable(std::string_view name) const {
  auto index = columnIndex(name);
  return index ? readable(*index) : std::nullopt;
}

bool Statement::columnIsNull(int index) const {
  return !readable(index);
}

std::optional<int64_t> Statement::columnInt64(int index) const {
  auto column = readable(index);
  if (!column) return std::nullopt;
  return sqlite3_column_int64(stmt_, *column);
}

std::optional<double> Statement::columnDouble(int index) const {
  auto column = readable(index);
  if (!column) return std::nullopt;
  return sqlite3_column_double(stmt_, *column);
}

std::optional<std::string> Statement::columnText(int index) const {
  auto column = readable(index);
  if (!column) return std::nullopt;
  // The pointer first, then the size: the size of the text form is only known after asking
  // for it.
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, *column));
  const int size = sqlite3_column_bytes(stmt_, *column);
  if (!bytes) return std::string();
  // Copies, because SQLite's pointer is valid only until the next step, reset or conversion of the
  // column. Using the size keeps NUL characters inside the text.
  return std::string(bytes, static_cast<size_t>(size));
}

std::optional<Data> Statement::columnBlob(int index) const {
  auto column = readable(index);
  if (!column) return std::nullopt;
  const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, *column));
  const int size = sqlite3_column_bytes(stmt_, *column);
  // A zero-length blob comes back as a null pointer.
  if (!bytes) return Data();
  return Data(bytes, bytes + size);
}

Value Statement::columnValue(int index) const {
  auto column = readable(index);
  if (!column) return Value();
  // Each branch reads the column in its stored type, so nothing is converted. The dereferences
  // hold because readable() has already confirmed a current row and a non-NULL column.
  switch (sqlite3_column_type(stmt_, *column)) {
    case SQLITE_INTEGER:
      return Value(*columnInt64(*column));
    case SQLITE_FLOAT:
      return Value(*columnDouble(*column));
    case SQLITE_TEXT:
      return Value(*columnText(*column));
    case SQLITE_BLOB:
      return Value(*columnBlob(*column));
    default:
      return Value();
  }
}

bool Statement::columnIsNull(std::string_view name) const {
  return !readable(name);
}

std::optional<int64_t> Statement::columnInt64(std::string_view name) const {
  auto index = columnIndex(name);
  return index ? columnInt64(*index) : std::nullopt;
}

std::optional<double> Statement::columnDouble(std::string_view name) const {
  auto index = columnIndex(name);
  return index ? columnDouble(*index) : std::nullopt;
}

std::optional<std::string> Statement::columnText(std::string_view name) const {
  auto index = columnIndex(name);
  return index ? columnText(*index) : std::nullopt;
}

std::optional<Data> Statement::columnBlob(std::string_view name) const {
  auto index = columnIndex(name);
  return index ? columnBlob(*index) : std::nullopt;
}

// An unknown name and a stored NULL both give a null Value; columnIndex() tells them apart.
Value Statement::columnValue(std::string_view name) const {
  auto index = columnIndex(name);
  return index ? columnValue(*index) : Value();
}

}  // namespace platform
