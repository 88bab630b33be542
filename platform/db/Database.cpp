/*
 * Wraps one SQLite connection: opening it, running SQL and keeping the outcome of the latest
 * operation in lastError_. SQL text reaches SQLite through execute for a script or through prepare
 * for a single statement, and the calls with parameters build on prepare. Failures come back as
 * false or nullopt, with the reason stored by record, by fail or copied from the statement. A null
 * db_ means closed: running SQL then fails with a misuse error, while the plain getters answer
 * false or 0.
 */
#include "platform/db/Database.h"

#include "platform/db/StoreFile.h"

#include <fmt/core.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

namespace platform {
namespace {

// Indexed by the numeric value of TransactionKind in begin(), so the order here must match that
// enum's.
constexpr const char* kBeginSql[] = {"BEGIN DEFERRED", "BEGIN IMMEDIATE", "BEGIN EXCLUSIVE"};

int openFlags(Database::OpenMode mode) {
  switch (mode) {
    case Database::OpenMode::ReadOnly:
      return SQLITE_OPEN_READONLY;
    case Database::OpenMode::ReadWrite:
      return SQLITE_OPEN_READWRITE;
    case Database::OpenMode::ReadWriteCreate:
      break;
  }
  return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
}

// Bytes 18 and 19 of an SQLite file's header are its write and read versions: 2 in
// write-ahead-log mode.
bool isWalModeFile(const std::filesystem::path& path) {
  // Reads just far enough to reach byte 19. A missing, unreadable or shorter file answers false
  // and is then opened the ordinary way.
  std::ifstream file(path, std::ios::binary);
  char header[20] = {};
  if (!file.read(header, sizeof header)) return false;
  return header[18] == 2 && header[19] == 2;
}

// `path` as an SQLite URI that opens it as it lies, without locks or side files.
std::string immutableUri(const std::filesystem::path& path) {
  std::string uri = "file:";
  // The bytes are taken as unsigned because std::isalnum is undefined for negative values.
  // Escaping keeps a '?' or '#' in a file name from ending the path part: "/a b?.db" becomes
  // "file:/a%20b%3F.db?mode=ro&immutable=1".
  for (const unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += fmt::format("%{:02X}", c);
    }
  }
  return uri + "?mode=ro&immutable=1";
}

}  // namespace

Database::~Database() {
  close();
}

// Leaves `other` closed with a null handle, so its destructor does not close the connection that
// moved here.
Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      path_(std::exchange(other.path_, {})),
      lastError_(std::move(other.lastError_)) {}

// The connection held so far is closed first, or its handle would be lost. The self-check keeps a
// self-assignment from closing the very connection it should keep.
Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    path_ = std::exchange(other.path_, {});
    lastError_ = std::move(other.lastError_);
  }
  return *this;
}

// Any earlier connection is closed first, so a failed open leaves the object closed rather than on
// its old file. db_ and path_ are set only once the schema has been read or found locked.
bool Database::open(const std::filesystem::path& path, OpenMode mode) {
  close();
  // These two names stand for SQLite's in-memory and temporary databases, so there is no file to
  // inspect.
  if (path != ":memory:" && !path.empty()) {
    // SQLite would wait for ever on a FIFO, and says no more than "unable to open" for a file
    // it may not read.
    const StoreFileState file = inspectStoreFile(path);
    if (file.kind == StoreFileState::Kind::kUnusable) {
      return fail(SQLITE_CANTOPEN, file.reason);
    }
  }
  sqlite3* db = nullptr;
  std::error_code ec;
  // Reading a write-ahead-log database normally needs side files, which a read-only location
  // cannot provide; an immutable open does without them. It would also ignore a "-wal" file, which
  // may hold committed changes, so it is used only when none is found.
  const bool asItLies = mode == OpenMode::ReadOnly && isWalModeFile(path) &&
                        !std::filesystem::exists(path.string() + "-wal", ec);
  int rc = asItLies ? sqlite3_open_v2(immutableUri(path).c_str(), &db,
                                      SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
                    : sqlite3_open_v2(path.c_str(), &db, openFlags(mode), nullptr);
  if (rc == SQLITE_OK) {
    // SQLite reads the header lazily; reading the schema now turns a file that is not a
    // database into an open() failure. A lock held by another connection proves nothing either
    // way, so it does not fail the open: the first statement will wait or report it.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    // The low byte of an extended result code is its primary code: SQLITE_BUSY_RECOVERY is 261,
    // and 261 & 0xff is 5, SQLITE_BUSY.
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) rc = SQLITE_OK;
  }
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails. The error is read from it first,
    // then the handle is closed, as it would otherwise leak.
    lastError_ = DbError::fromConnection(db, rc);
    sqlite3_close_v2(db);
    return false;
  }
  db_ = db;
  path_ = path;
  return record(SQLITE_OK);
}

bool Database::isReadOnly() const {
  // Asks SQLite rather than remembering the mode, since a ReadWrite open of a write-protected file
  // can end up read-only.
  return db_ && sqlite3_db_readonly(db_, "main") == 1;
}

void Database::close() {
  if (!db_) return;
  // A statement still alive keeps the connection as a zombie; its transaction must not keep
  // the file locked against other connections meanwhile.
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  // A half-read SELECT holds a read lock even outside an explicit transaction; resetting it lets
  // go. The statements are not finalized here, as their holders still refer to them.
  for (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr); s; s = sqlite3_next_stmt(db_, s)) {
    sqlite3_reset(s);
  }
  sqlite3_close_v2(db_);
  db_ = nullptr;
  path_.clear();
}

// Stores the outcome, success included, so an old error does not outlast a later success.
// Returning ok() lets callers end with `return record(rc)`.
bool Database::record(int rc) {
  lastError_ = DbError::fromConnection(db_, rc);
  return lastError_.ok();
}

bool Database::fail(int code, std::string message) {
  lastError_ = DbError::make(code, std::move(message));
  return false;
}

bool Database::requireOpen() {
  if (db_) return true;
  return fail(SQLITE_MISUSE, "the database is not open");
}

// Steps until the statement is done and drops any rows. The error is copied out because the
// statement may not outlive the caller.
bool Database::runToEnd(Statement& statement) {
  for (;;) {
    switch (statement.step()) {
      case Statement::StepResult::Row:
        continue;
      case Statement::StepResult::Done:
        return record(SQLITE_OK);
      case Statement::StepResult::Error:
        lastError_ = statement.lastError();
        return false;
    }
  }
}

// Runs a script one statement at a time. Each is compiled only after the one before it has run, so
// "CREATE TABLE t(a); INSERT INTO t VALUES(1)" works. A failure stops the script, and what ran
// earlier stays in effect unless a transaction covers it.
bool Database::execute(std::string_view sql) {
  if (!requireOpen()) return false;
  // SQLite stops reading at a NUL; what follows it would be silently dropped.
  if (sql.find('\0') != std::string_view::npos) {
    return fail(SQLITE_MISUSE, "the SQL text contains a NUL character");
  }
  // sqlite3_prepare_v2 takes the length as an int, so a longer text would be cut or turn negative
  // in the cast.
  if (sql.size() > INT_MAX) return fail(SQLITE_TOOBIG, "the SQL text is too long");
  const char* rest = sql.data();
  const char* const end = sql.data() + sql.size();
  while (rest < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db_, rest, static_cast<int>(end - rest), &raw, &tail);
    if (rc != SQLITE_OK) return record(rc);
    if (!raw) break;  // only blanks and comments were left
    Statement statement(raw);
    if (!statement.bindAll(Value())) {
      lastError_ = statement.lastError();
      return false;
    }
    if (!runToEnd(statement)) return false;
    rest = tail;
  }
  return record(SQLITE_OK);
}

bool Database::execute(std::string_view sql, const Value& params) {
  auto statement = prepare(sql);
  if (!statement) return false;
  if (!statement->bindAll(params)) {
    lastError_ = statement->lastError();
    return false;
  }
  return runToEnd(*statement);
}

std::optional<Statement> Database::prepare(std::string_view sql) {
  if (!requireOpen()) return std::nullopt;
  if (sql.find('\0') != std::string_view::npos) {
    fail(SQLITE_MISUSE, "the SQL text contains a NUL character");
    return std::nullopt;
  }
  if (sql.size() > INT_MAX) {
    fail(SQLITE_TOOBIG, "the SQL text is too long");
    return std::nullopt;
  }
  const char* const end = sql.data() + sql.size();
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
  if (rc != SQLITE_OK) {
    record(rc);
    return std::nullopt;
  }
  if (!raw) {
    fail(SQLITE_MISUSE, "the SQL text holds no statement");
    return std::nullopt;
  }
  Statement statement(raw);
  // Compiling the rest tells blanks and comments (no statement) from a second statement.
  if (tail && tail < end) {
    sqlite3_stmt* extra = nullptr;
    rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &extra, nullptr);
    sqlite3_finalize(extra);
    if (rc != SQLITE_OK || extra) {
      fail(SQLITE_MISUSE, "prepare takes a single statement; use execute() for several");
      return std::nullopt;
    }
  }
  record(SQLITE_OK);
  return statement;
}

// nullopt means the query failed, an empty vector that it matched nothing. A failure part-way
// discards the rows already read.
std::optional<std::vector<Value::Dictionary>> Database::query(std::string_view sql,
                                                              const Value& params) {
  auto statement = prepare(sql);
  if (!statement) return std::nullopt;
  if (!statement->bindAll(params)) {
    lastError_ = statement->lastError();
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (int i = 0; i < statement->columnCount(); ++i) names.push_back(statement->columnName(i));
  std::vector<Value::Dictionary> rows;
  for (;;) {
    switch (statement->step()) {
      case Statement::StepResult::Row: {
        Value::Dictionary row;
        for (size_t i = 0; i < names.size(); ++i) {
          // Columns sharing a name collapse into one entry, the last winning: "SELECT 1 AS a, 2 AS
          // a" gives a row with only a = 2. An alias keeps both.
          row.insert_or_assign(names[i], statement->columnValue(static_cast<int>(i)));
        }
        rows.push_back(std::move(row));
        continue;
      }
      case Statement::StepResult::Done:
        record(SQLITE_OK);
        return rows;
      case Statement::StepResult::Error:
        lastError_ = statement->lastError();
        return std::nullopt;
    }
  }
}

int64_t Database::lastInsertRowId() const {
  return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

int64_t Database::changes() const {
  return db_ ? sqlite3_changes64(db_) : 0;
}

// SQLite does not nest transactions, so a second begin before commit or rollback fails.
bool Database::begin(TransactionKind kind) {
  return execute(kBeginSql[static_cast<int>(kind)]);
}

bool Database::commit() {
  return execute("COMMIT");
}

bool Database::rollback() {
  return execute("ROLLBACK");
}

bool Database::inTransaction() const {
  // Autocommit is off exactly while a transaction is open. Asking SQLite also covers transactions
  // begun through execute and those it rolled back itself after an error.
  return db_ && !sqlite3_get_autocommit(db_);
}

bool Database::setBusyTimeout(std::chrono::milliseconds timeout) {
  if (!requireOpen()) return false;
  // Clamps the count to what an int holds: 3,000,000,000 ms becomes 2,147,483,647, and -5 becomes
  // 0, which makes SQLite report a lock at once instead of waiting.
  const auto ms = std::min<std::chrono::milliseconds::rep>(timeout.count(), INT_MAX);
  return record(sqlite3_busy_timeout(db_, static_cast<int>(std::max<decltype(ms)>(ms, 0))));
}

// Temporary tables are listed in a schema table of their own, hence the union; ?1 binds the same
// name in both halves. NOCASE follows SQLite's own matching of table names. A failed query also
// answers false, with the reason in lastError_.
bool Database::tableExists(std::string_view name) {
  auto rows = query(
      "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE "
      "UNION ALL "
      "SELECT 1 FROM sqlite_temp_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
      Value::Array{Value(name)});
  return rows && !rows->empty();
}

}  // namespace platform
