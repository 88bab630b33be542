// What went wrong in a database call: SQLite's result code, its extended code and its message.
// Every call on a Database or a Statement that can fail leaves one of these in lastError(), so a
// caller that only got `false` back can still say why, the way the result-history code logged
// its failures.
#pragma once

#include <string>

struct sqlite3;

namespace platform {

struct DbError {
  // SQLite's primary result code (SQLITE_BUSY, SQLITE_CONSTRAINT, ...); SQLITE_OK (0) when the
  // call succeeded.
  int code = 0;
  // The extended result code (SQLITE_CONSTRAINT_UNIQUE, ...); equals `code` when there is no
  // finer one.
  int extendedCode = 0;
  // SQLite's English message, or ours for failures SQLite never saw; empty on success.
  std::string message;

  bool ok() const { return code == 0; }

  // One line for logs: "<SQLite's name for the code> (<extended code>): <message>", or "ok".
  std::string toString() const;

  // The failure `rc` as recorded on the connection `db` (which may be null, e.g. when opening
  // ran out of memory). A success code gives the ok error.
  static DbError fromConnection(sqlite3* db, int rc);
  // A failure SQLite did not report itself: a misuse of ours or a value we refuse to bind.
  static DbError make(int code, std::string message);
};

}  // namespace platform
