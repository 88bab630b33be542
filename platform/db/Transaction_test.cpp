/*
 * Checks Transaction, and the begin, commit and rollback calls beneath it, against a real SQLite
 * file rather than a mock. The fixture opens a database in a temporary directory and creates a
 * table whose UNIQUE column makes a repeated value fail on demand. Tests put a Transaction in an
 * inner block when they need its destructor to run before the final checks. Those concerned with
 * locks or durability open a second connection to the same path, which sees only what was
 * committed.
 */
#include "platform/db/Transaction.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/db/DbTestSupport.h"
#include "platform/foundation/TestSupport.h"

namespace platform {
namespace {

using dbtest::scalar;
using Kind = Database::TransactionKind;

class TransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = dbtest::openOrFail(path_);
    ASSERT_TRUE(db_.execute("CREATE TABLE t(x INTEGER UNIQUE)"));
  }

  int64_t rows() { return scalar(db_, "SELECT count(*) FROM t"); }

  // Inserts 1 and then `second`; a repeated value fails half-way, as a real batch can.
  bool insertPair(Transaction& transaction, int second) {
    if (!db_.execute("INSERT INTO t VALUES (1)")) return false;
    if (!db_.execute("INSERT INTO t VALUES (?)", Value::Array{second})) return false;
    // Neither early return above ends the transaction; the rollback is left to the destructor in
    // the calling test.
    return transaction.commit();
  }

  // Order matters: path_ is built from dir_, and destruction runs in reverse, so the connection
  // closes before the directory object goes.
  testing::ScopedTempDir dir_;
  const std::filesystem::path path_ = dir_ / "history.db";
  Database db_;
};

TEST_F(TransactionTest, ByHandCommitKeepsAndRollbackDiscards) {
  struct Case {
    const char* label;
    bool commit;
    int64_t rowsAfter;
  };
  const Case cases[] = {{"commit", true, 2}, {"rollback", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Runs outside a transaction, so it takes effect at once. Without it the rows kept by the
    // commit case would make the rollback case fail on UNIQUE when it inserts 1 again.
    ASSERT_TRUE(db_.execute("DELETE FROM t"));
    ASSERT_TRUE(db_.begin());
    EXPECT_TRUE(db_.inTransaction());
    ASSERT_TRUE(db_.execute("INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)"));
    EXPECT_TRUE(c.commit ? db_.commit() : db_.rollback()) << db_.lastError().toString();
    EXPECT_FALSE(db_.inTransaction());
    EXPECT_EQ(rows(), c.rowsAfter);
  }
  // Ending a transaction that is not there is an error, not a crash.
  EXPECT_FALSE(db_.commit());
  EXPECT_EQ(db_.lastError().code, SQLITE_ERROR);
  EXPECT_FALSE(db_.rollback());
  EXPECT_EQ(db_.lastError().code, SQLITE_ERROR);
}

TEST_F(TransactionTest, ACommittedTransactionKeepsItsRows) {
  {
    Transaction transaction(db_);
    ASSERT_TRUE(transaction.isActive());
    EXPECT_TRUE(insertPair(transaction, 2)) << db_.lastError().toString();
    EXPECT_FALSE(transaction.isActive());
  }
  // Counting on db_ would also show uncommitted rows; a separate connection proves that the commit
  // reached the file.
  Database reader = dbtest::openOrFail(path_);
  EXPECT_EQ(scalar(reader, "SELECT count(*) FROM t"), 2);
}

TEST_F(TransactionTest, AnEarlyReturnRollsBackAndKeepsTheCause) {
  {
    Transaction transaction(db_);
    EXPECT_FALSE(insertPair(transaction, 1));  // the second insert breaks UNIQUE
    EXPECT_TRUE(transaction.isActive());
  }
  // The rollback on the way out did not overwrite the reason the caller returned early.
  EXPECT_EQ(db_.lastError().extendedCode, SQLITE_CONSTRAINT_UNIQUE);
  // rows() runs a statement of its own, so the saved error is checked before it is called.
  EXPECT_FALSE(db_.inTransaction());
  EXPECT_EQ(rows(), 0) << "the first insert was rolled back with the rest";
}

TEST_F(TransactionTest, ExplicitRollbackEndsItAndLeavesNothingForTheDestructor) {
  Transaction transaction(db_);
  ASSERT_TRUE(db_.execute("INSERT INTO t VALUES (1)"));
  EXPECT_TRUE(transaction.rollback());
  EXPECT_FALSE(transaction.isActive());
  EXPECT_EQ(rows(), 0);
  // Work after the rollback runs outside any transaction and must survive the destructor.
  ASSERT_TRUE(db_.execute("INSERT INTO t VALUES (2)"));
  // The refusal comes from the active_ check in Transaction, before SQLite is asked, hence
  // SQLITE_MISUSE and not the SQLITE_ERROR that db_.commit() gives without a transaction.
  EXPECT_FALSE(transaction.commit());
  EXPECT_EQ(db_.lastError().code, SQLITE_MISUSE);
}

TEST_F(TransactionTest, ATransactionInsideAnotherDoesNotEndTheOuterOne) {
  ASSERT_TRUE(db_.begin());
  ASSERT_TRUE(db_.execute("INSERT INTO t VALUES (1)"));
  {
    // SQLite does not nest BEGIN, so the constructor stores false in active_, and both commit()
    // and the destructor then leave the outer transaction alone.
    Transaction inner(db_);
    EXPECT_FALSE(inner.isActive());
    EXPECT_EQ(db_.lastError().code, SQLITE_ERROR);
    EXPECT_NE(db_.lastError().message.find("within a transaction"), std::string::npos)
        << db_.lastError().message;
    EXPECT_FALSE(inner.commit());
  }
  EXPECT_TRUE(db_.inTransaction());
  ASSERT_TRUE(db_.commit());
  EXPECT_EQ(rows(), 1);
}

TEST_F(TransactionTest, AFailedCommitLeavesItOpenForTheDestructorToRollBack) {
  ASSERT_TRUE(db_.execute(R"(
      PRAGMA foreign_keys = ON;
      CREATE TABLE kinds(name TEXT PRIMARY KEY);
      CREATE TABLE results(kind TEXT REFERENCES kinds(name) DEFERRABLE INITIALLY DEFERRED);
  )"));
  {
    Transaction transaction(db_);
    ASSERT_TRUE(db_.execute("INSERT INTO results VALUES ('memory')"));
    // The deferred key is only checked at commit, which refuses and leaves the work pending.
    EXPECT_FALSE(transaction.commit());
    EXPECT_EQ(db_.lastError().code, SQLITE_CONSTRAINT);
    EXPECT_TRUE(transaction.isActive());
    EXPECT_TRUE(db_.inTransaction());
  }
  EXPECT_FALSE(db_.inTransaction());
  EXPECT_EQ(scalar(db_, "SELECT count(*) FROM results"), 0);
}

TEST_F(TransactionTest, ACommitBlockedByAReaderCanBeRetried) {
  // Two rows keep the SELECT below unfinished after one step, so its read lock stays held.
  ASSERT_TRUE(db_.execute("INSERT INTO t VALUES (100), (101)"));
  Database reader = dbtest::openOrFail(path_);
  auto reading = reader.prepare("SELECT x FROM t");
  ASSERT_TRUE(reading);
  ASSERT_EQ(reading->step(), Statement::StepResult::Row);  // holds a read lock on the file

  Transaction transaction(db_);
  // The insert succeeds beside the reader, since it only reserves the right to write; the commit
  // needs the file to itself and is refused.
  ASSERT_TRUE(db_.execute("INSERT INTO t VALUES (1)"));
  EXPECT_FALSE(transaction.commit());
  EXPECT_EQ(db_.lastError().code, SQLITE_BUSY);
  EXPECT_TRUE(transaction.isActive());

  // Ends the read and frees the lock. The insert is still pending, so the retry adds 1 to 100 and
  // 101, giving three rows.
  reading->reset();
  EXPECT_TRUE(transaction.commit()) << db_.lastError().toString();
  EXPECT_EQ(scalar(reader, "SELECT count(*) FROM t"), 3);
}

TEST_F(TransactionTest, TheKindDecidesWhichLocksBeginTakes) {
  struct Case {
    Kind kind;
    bool othersMayRead;
    bool othersMayWrite;
  };
  const Case cases[] = {
      {Kind::Deferred, true, true},
      {Kind::Immediate, true, false},
      {Kind::Exclusive, false, false},
  };
  Database other = dbtest::openOrFail(path_);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // Declared in the loop body so that its destructor releases the locks before the next kind is
    // tried.
    Transaction transaction(db_, c.kind);
    ASSERT_TRUE(transaction.isActive());
    EXPECT_EQ(other.query("SELECT count(*) FROM t").has_value(), c.othersMayRead);
    // UNIQUE accepts repeated NULLs, so a refusal here can only come from a lock and not from an
    // earlier case's row.
    EXPECT_EQ(other.execute("INSERT INTO t VALUES (NULL)"), c.othersMayWrite);
    if (!c.othersMayWrite) {
      EXPECT_EQ(other.lastError().code, SQLITE_BUSY);
    }
  }
}

}  // namespace
}  // namespace platform
