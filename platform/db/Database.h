// A connection to one SQLite database file: the store behind the result history and the other
// small tables the app keeps. Thin on purpose: SQL goes in as text, values come back as
// platform::Value, and every failure is answered as a value (false or nullopt) with the reason
// in lastError(), never as a crash or an exception, whatever the SQL or the file holds.
//
// Threads: a Database is used from one thread at a time (it may be handed from one thread to
// another). Writers on several threads each open their own Database on the same file and set a
// busy timeout, so that one waits while another holds the write lock instead of failing with
// SQLITE_BUSY.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/db/DbError.h"
#include "platform/db/Statement.h"
#include "platform/foundation/Value.h"

struct sqlite3;

namespace platform {

class Transaction;

class Database {
 public:
  enum class OpenMode {
    ReadWriteCreate,  // read and write, creating the file when missing
    ReadWrite,        // read and write an existing file
    ReadOnly,         // read an existing file; nothing is written or made beside it
  };
  // How BEGIN takes its locks: Deferred waits for the first read or write; Immediate takes the
  // write lock at once, so a read-then-write transaction never meets SQLITE_BUSY half-way.
  enum class TransactionKind { Deferred, Immediate, Exclusive };

  // A closed database: every call fails with SQLITE_MISUSE until open() succeeds.
  Database() = default;
  // Closes the connection (see close()).
  ~Database();
  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens the file at `path` (":memory:" for a private in-memory database), closing any
  // connection this object held before. The file's header is read at once, so a file that is
  // not a database fails here with SQLITE_NOTADB rather than at the first query. True on
  // success; false with lastError() set (SQLITE_CANTOPEN for a missing file or folder in the
  // read-only and read-write modes, SQLITE_NOTADB, ...) and the object closed. What is no
  // regular file at `path` (a FIFO, a device, a folder) or a file that may not be read fails at
  // once with SQLITE_CANTOPEN and a message that names the file and why, without waiting.
  //
  // Read-only makes no file: a file in write-ahead-log mode whose log is not there (no writer
  // has it open, and all of it is in the file) is read as it lies, where SQLite would otherwise
  // make the log and its index beside it, and leave them, or fail in a folder it cannot write.
  // One whose log is there is read with the log, as a writer left it.
  bool open(const std::filesystem::path& path, OpenMode mode = OpenMode::ReadWriteCreate);
  // Closes the connection; an open transaction is rolled back. Statements still alive keep the
  // connection until they are destroyed. Harmless on a closed database.
  void close();
  bool isOpen() const { return db_ != nullptr; }
  // Whether the connection can only read (opened read-only, or the file or its folder could
  // not be written); false while closed.
  bool isReadOnly() const;
  // The path given to open(); empty while closed.
  const std::filesystem::path& path() const { return path_; }

  // Runs every statement in `sql` (separated by semicolons) in order, discarding any rows.
  // True when all ran; false with lastError() set at the first that failed (the ones before it
  // stay done unless a transaction is rolled back). A statement with parameters fails with
  // SQLITE_RANGE: they would silently run as NULL; use the overload that takes params.
  bool execute(std::string_view sql);
  // Runs the single statement `sql` with `params` bound as by Statement::bindAll() (an array
  // positionally, a dictionary by name), discarding any rows. True on success; false with
  // lastError() set.
  bool execute(std::string_view sql, const Value& params);
  // Compiles the single statement `sql`. Text after it may only be blanks, comments or
  // semicolons: a second statement would otherwise be silently ignored. nullopt with
  // lastError() set on a syntax error, an unknown table or column, an empty `sql` or a second
  // statement (SQLITE_MISUSE for the last two, as for a closed database).
  std::optional<Statement> prepare(std::string_view sql);
  // Runs the single statement `sql` with `params` bound as by Statement::bindAll() and answers
  // every row as a dictionary from column name to columnValue() (a NULL column is a null
  // value, present under its key; when two columns share a name the later wins). nullopt with
  // lastError() set on failure; no partial result is returned.
  std::optional<std::vector<Value::Dictionary>> query(std::string_view sql,
                                                      const Value& params = {});

  // The rowid of the latest successful INSERT on this connection; 0 if there was none.
  int64_t lastInsertRowId() const;
  // The rows changed by the latest INSERT, UPDATE or DELETE on this connection.
  int64_t changes() const;

  // Transactions by hand; see also Transaction for one that rolls back on every early return.
  // Each answers true on success, false with lastError() set (e.g. BEGIN inside a transaction,
  // COMMIT without one, or SQLITE_BUSY when another connection holds the lock; after a failed
  // commit the transaction is still open unless SQLite had to roll it back).
  bool begin(TransactionKind kind = TransactionKind::Deferred);
  bool commit();
  bool rollback();
  // True between a successful begin() and its commit or rollback.
  bool inTransaction() const;

  // How long a statement waits, retrying, for a lock another connection holds before failing
  // with SQLITE_BUSY. Zero or less turns waiting off (the default). True unless closed.
  bool setBusyTimeout(std::chrono::milliseconds timeout);

  // True when a table called `name` (compared without regard to case, as SQL does) exists in
  // the main or temporary schema. False when it does not or on failure; lastError() tells
  // which.
  bool tableExists(std::string_view name);

  // The outcome of the latest call that can fail; ok after a success.
  const DbError& lastError() const { return lastError_; }

 private:
  friend class Transaction;

  bool record(int rc);
  bool fail(int code, std::string message);
  bool requireOpen();
  // Runs `statement` to its end, adopting its error on failure.
  bool runToEnd(Statement& statement);

  sqlite3* db_ = nullptr;
  std::filesystem::path path_;
  DbError lastError_;
};

}  // namespace platform
