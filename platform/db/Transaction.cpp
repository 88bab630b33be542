#include "platform/db/Transaction.h"

#include <sqlite3.h>

#include <utility>

namespace platform {

Transaction::Transaction(Database& db, Database::TransactionKind kind)
    : db_(db), active_(db.begin(kind)) {}

Transaction::~Transaction() {
  if (!active_ || !db_.inTransaction()) return;
  DbError cause = db_.lastError();
  db_.rollback();
  db_.lastError_ = std::move(cause);
}

bool Transaction::commit() {
  return end(true);
}

bool Transaction::rollback() {
  return end(false);
}

bool Transaction::end(bool commit) {
  if (!active_) return db_.fail(SQLITE_MISUSE, "the transaction is not active");
  const bool ok = commit ? db_.commit() : db_.rollback();
  // Some failures end the transaction anyway (SQLite rolls back on a full disk, for one).
  active_ = !ok && db_.inTransaction();
  return ok;
}

}  // namespace platform
