#include "platform/db/DbError.h"

#include <sqlite3.h>

namespace platform {

std::string DbError::toString() const {
  if (ok()) return "ok";
  return std::string(sqlite3_errstr(code)) + " (" + std::to_string(extendedCode) + "): " + message;
}

DbError DbError::fromConnection(sqlite3* db, int rc) {
  const int primary = rc & 0xff;
  if (primary == SQLITE_OK) return DbError{};
  DbError error{primary, rc, sqlite3_errstr(rc)};
  // The connection's record belongs to this failure only when it carries the same primary
  // code; otherwise it is stale (or there is no connection) and the generic text is all we have.
  if (db != nullptr && (sqlite3_extended_errcode(db) & 0xff) == primary) {
    error.extendedCode = sqlite3_extended_errcode(db);
    error.message = sqlite3_errmsg(db);
  }
  return error;
}

DbError DbError::make(int code, std::string message) {
  return DbError{code & 0xff, code, std::move(message)};
}

}  // namespace platform
