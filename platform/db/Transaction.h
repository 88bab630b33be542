// A transaction that cannot be left open by accident: it begins on construction and rolls back
// on destruction unless commit() succeeded, so every early return of a multi-statement change
// (a failed insert, a missing value) leaves the database as it was.
//
//   Transaction transaction(db);
//   if (!db.execute("INSERT ...", params)) return false;  // rolled back here
//   return transaction.commit();
//
// Used on the thread of its Database, which must outlive it and must not be moved meanwhile.
#pragma once

#include "platform/db/Database.h"

namespace platform {

class Transaction {
 public:
  // Begins a transaction of `kind` on `db` (not owned). isActive() tells whether BEGIN
  // succeeded; if it did not (e.g. a transaction is already open), db.lastError() says why and
  // this object will neither commit nor roll back anything.
  explicit Transaction(Database& db,
                       Database::TransactionKind kind = Database::TransactionKind::Deferred);
  // Rolls back unless committed. The database's lastError() is left as it was, so the failure
  // that caused an early return can still be read after this runs.
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // True from a successful begin until a commit or rollback ends the transaction.
  bool isActive() const { return active_; }

  // Commits. True on success; false with db.lastError() set (SQLITE_MISUSE when not active).
  // After a failed commit (SQLITE_BUSY, a deferred constraint) the transaction stays active
  // unless SQLite rolled it back itself, so the destructor still rolls it back.
  bool commit();
  // Rolls back now. True on success; false with db.lastError() set.
  bool rollback();

 private:
  bool end(bool commit);

  Database& db_;
  bool active_ = false;
};

}  // namespace platform
