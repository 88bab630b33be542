/*
 * Drives Database against real SQLite files and in-memory databases, and checks both what a call
 * answers and the code left in lastError(). A test opens a connection, usually through
 * dbtest::openOrFail(), runs SQL through it and reads the outcome back with query() or the
 * scalar() helper. Where the file itself matters, the first connection is closed by a block's end
 * or by close() before a second one looks at what is left. Many tests walk a table of cases, with
 * SCOPED_TRACE naming the one that failed. The last group puts two connections on one shared file
 * to pin how write locks are waited for or reported.
 */
#include "platform/db/Database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/DbTestSupport.h"
#include "platform/db/Transaction.h"
#include "platform/foundation/TestSupport.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using dbtest::scalar;
using OpenMode = Database::OpenMode;

// GoogleTest builds a fresh fixture object for each test, so files made under dir_ by one test are
// not seen by the next, and names such as "existing.db" need to be unique only within their test.
class DatabaseTest : public ::testing::Test {
 protected:
  testing::ScopedTempDir dir_;
};

TEST_F(DatabaseTest, OpenModesDecideWhetherAFileIsCreatedOrWritten) {
  {
    // The seed connection lives in its own block, so it is closed before the cases reopen the same
    // file. The table t it leaves is what lets the later INSERT tell an existing file from a new
    // one.
    Database seed = dbtest::openOrFail(dir_ / "existing.db");
    ASSERT_TRUE(seed.execute("CREATE TABLE t(x)"));
  }
  struct Case {
    const char* label;
    std::string file;
    OpenMode mode;
    int openCode;   // SQLITE_OK when open() succeeds
    int writeCode;  // the outcome of an INSERT after a successful open
  };
  // Where open() is expected to fail, writeCode is 0 as a filler that is not read, because the
  // loop moves on first. The two "missing.db" cases can share a name since neither mode may create
  // the file.
  const Case cases[] = {
      {"create a missing file", "new.db", OpenMode::ReadWriteCreate, SQLITE_OK, SQLITE_ERROR},
      {"write an existing file", "existing.db", OpenMode::ReadWrite, SQLITE_OK, SQLITE_OK},
      {"read an existing file", "existing.db", OpenMode::ReadOnly, SQLITE_OK, SQLITE_READONLY},
      {"read-write needs the file", "missing.db", OpenMode::ReadWrite, SQLITE_CANTOPEN, 0},
      {"read-only needs the file", "missing.db", OpenMode::ReadOnly, SQLITE_CANTOPEN, 0},
      {"the folder must exist", "no/such/folder.db", OpenMode::ReadWriteCreate, SQLITE_CANTOPEN, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Database db;
    EXPECT_EQ(db.open(dir_ / c.file, c.mode), c.openCode == SQLITE_OK);
    EXPECT_EQ(db.lastError().code, c.openCode) << db.lastError().toString();
    EXPECT_EQ(db.isOpen(), c.openCode == SQLITE_OK);
    // A failed open must not leave a file behind as a side effect, so that the next attempt still
    // finds it missing.
    if (!db.isOpen()) {
      EXPECT_FALSE(std::filesystem::exists(dir_ / c.file));
      continue;
    }
    EXPECT_EQ(db.path(), dir_ / c.file);
    // The answer is ignored on purpose: lastError() holds the outcome of this INSERT either way,
    // and the next line compares its code, which covers success and failure with one check.
    db.execute("INSERT INTO t VALUES (1)");  // a new file has no table t: SQLITE_ERROR
    EXPECT_EQ(db.lastError().code, c.writeCode) << db.lastError().toString();
  }
}

TEST_F(DatabaseTest, AFileThatIsNotADatabaseFailsToOpen) {
  const std::string header = "SQLite format 3";
  struct Case {
    const char* label;
    std::string contents;
  };
  // The damaged header differs from the real one in a single character: SQLite files start with
  // the 16 bytes "SQLite format 3" and a NUL. The case has 15 characters, one NUL and 4080 more,
  // 4096 bytes in total, so its size is plausible and the wrong digit is what gives it away.
  const Case cases[] = {
      {"text", std::string(2000, 'x')},
      {"binary noise", std::string(4096, '\xa5')},
      {"a short file", "hello"},
      {"a damaged header", "SQLite format 2" + std::string(1, '\0') + std::string(4080, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto path = dir_.write("junk.db", c.contents);
    Database db;
    EXPECT_FALSE(db.open(path));
    EXPECT_EQ(db.lastError().code, SQLITE_NOTADB) << db.lastError().toString();
    EXPECT_FALSE(db.isOpen());
    // Everything after a failed open answers an error, not a crash.
    EXPECT_FALSE(db.execute("SELECT 1"));
    // The code has changed from SQLITE_NOTADB to SQLITE_MISUSE: lastError() describes the latest
    // call, so a caller must read the reason for a failed open before making another call.
    EXPECT_EQ(db.lastError().code, SQLITE_MISUSE);
    EXPECT_FALSE(db.query("SELECT 1"));
    EXPECT_FALSE(db.tableExists("t"));
  }
}

// A file of zero bytes has no header that could be wrong. SQLite takes it as a database without
// tables, unlike the five-byte "hello" above, so a file that was created but not yet written can
// still be used.
TEST_F(DatabaseTest, AnEmptyFileOpensAsANewDatabase) {
  const auto path = dir_.write("empty.db", "");
  Database db;
  ASSERT_TRUE(db.open(path)) << db.lastError().toString();
  EXPECT_TRUE(db.execute("CREATE TABLE t(x)"));
}

// The header check in open() cannot cover what happens to the file later. SQLite looks for changes
// by others when a read begins, finds the file altered, reads its first page again and meets the
// junk there.
TEST_F(DatabaseTest, AFileReplacedByJunkWhileOpenFailsAtTheNextRead) {
  const auto path = dir_ / "replaced.db";
  Database db = dbtest::openOrFail(path);
  ASSERT_TRUE(db.execute("CREATE TABLE t(x); INSERT INTO t VALUES (1)"));
  dir_.write("replaced.db", std::string(8192, 'j'));
  EXPECT_FALSE(db.query("SELECT x FROM t"));
  EXPECT_EQ(db.lastError().code, SQLITE_NOTADB) << db.lastError().toString();
}

TEST_F(DatabaseTest, DataOutlivesTheConnection) {
  const auto path = dir_ / "history.db";
  {
    Database db = dbtest::openOrFail(path);
    ASSERT_TRUE(db.execute("CREATE TABLE results(kind TEXT, bytes INTEGER)"));
    // 1 << 20 is 1048576. The value is bound as an integer and compared as one after reopening, so
    // the test also covers the type surviving the trip through the file.
    ASSERT_TRUE(db.execute("INSERT INTO results VALUES (?, ?)", Value::Array{"memory", 1 << 20}));
  }
  Database db;
  ASSERT_TRUE(db.open(path, OpenMode::ReadOnly));
  auto rows = db.query("SELECT kind, bytes FROM results");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].at("kind"), Value("memory"));
  EXPECT_EQ((*rows)[0].at("bytes"), Value(1 << 20));
}

// A reader of a file in write-ahead-log mode makes no file beside it: not when the log is gone
// (SQLite would make the log and its index and leave them), nor when a writer's log is there,
// whose rows it reads. Its connection can only read.
TEST_F(DatabaseTest, ReadingAWriteAheadLogFileMakesNothingBesideIt) {
  // The folder's name needs escaping as a URI.
  const auto path = dir_.makeFolder("a %folder? #1") / "store.db";
  // This connection stays open through the first half of the test, because closing the last
  // connection to the file is what makes SQLite remove the log.
  Database writer = dbtest::openOrFail(path);
  ASSERT_TRUE(writer.query("PRAGMA journal_mode = WAL"));
  ASSERT_TRUE(writer.execute("CREATE TABLE t(x); INSERT INTO t VALUES (1)"));
  // Opens a reader, counts and closes it again before returning, so the folder listings compared
  // afterwards show what a whole read-only visit leaves behind. A failed open answers -1, which no
  // count can be; it is spelled int64_t so that both returns have the type the lambda deduces.
  const auto countRows = [&] {
    Database reader;
    if (!reader.open(path, OpenMode::ReadOnly)) return int64_t{-1};
    EXPECT_TRUE(reader.isReadOnly());
    return scalar(reader, "SELECT count(*) FROM t");
  };
  // The writer's rows are in its log.
  auto tree = testing::folderTree(path.parent_path());
  // Confirms the setup before relying on it: without a log present, the count below would not
  // exercise the case of reading rows through a writer's log.
  EXPECT_EQ(tree.count("store.db-wal"), 1u);
  EXPECT_EQ(countRows(), 1);
  EXPECT_EQ(testing::folderTree(path.parent_path()), tree);

  // Closed, the writer folds its log into the file and removes it.
  writer.close();
  tree = testing::folderTree(path.parent_path());
  // Just the database file may be left. Were the log still there, the second count would repeat
  // the first case instead of testing a file whose log is gone.
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(countRows(), 1);
  EXPECT_EQ(testing::folderTree(path.parent_path()), tree);
}

TEST_F(DatabaseTest, ExecuteRunsEveryStatementInOrder) {
  Database db = dbtest::openOrFail(":memory:");
  ASSERT_TRUE(db.execute(R"(
      -- the schema the history starts from
      CREATE TABLE t(x INTEGER);
      INSERT INTO t VALUES (1);
      INSERT INTO t SELECT x + 1 FROM t;  /* rows: 1, 2 */
      SELECT * FROM t;
      ;;
  )")) << db.lastError().toString();
  // The second INSERT sees the row of the first and adds 1 + 1 = 2, so the sum is 1 + 2 = 3. Run
  // out of order, it would find an empty table and the sum would be 1.
  EXPECT_EQ(scalar(db, "SELECT sum(x) FROM t"), 3);
  // A script without statements counts as success here, whereas prepare() refuses the same text
  // with SQLITE_MISUSE because it has to hand back a statement.
  EXPECT_TRUE(db.execute(""));
  EXPECT_TRUE(db.execute("  -- nothing but a comment"));
}

TEST_F(DatabaseTest, ExecuteStopsAtTheFirstFailureAndKeepsWhatRanBefore) {
  Database db = dbtest::openOrFail(":memory:");
  // The missing parenthesis is in the middle statement. Table a existing afterwards shows that the
  // first one ran and was kept, and table c missing shows that nothing after the failure was
  // tried.
  EXPECT_FALSE(db.execute("CREATE TABLE a(x); CREATE TABLE b(x; CREATE TABLE c(x)"));
  EXPECT_EQ(db.lastError().code, SQLITE_ERROR);
  EXPECT_NE(db.lastError().message.find("syntax error"), std::string::npos)
      << db.lastError().message;
  EXPECT_TRUE(db.tableExists("a"));
  EXPECT_FALSE(db.tableExists("c"));
}

TEST_F(DatabaseTest, MalformedSqlIsReportedWithCodeAndMessage) {
  Database db = dbtest::openOrFail(":memory:");
  ASSERT_TRUE(db.execute("CREATE TABLE t(x)"));
  struct Case {
    const char* label;
    std::string sql;
    int code;
    const char* message;
  };
  // The NUL case passes its length, 22: nine characters of "SELECT 1;", the NUL and twelve of
  // "DROP TABLE t". Built from the plain literal, the string would end at the NUL and be a valid
  // single statement.
  const Case cases[] = {
      {"syntax error", "SELEC x FROM t", SQLITE_ERROR, "syntax error"},
      {"unknown table", "SELECT x FROM nowhere", SQLITE_ERROR, "no such table: nowhere"},
      {"unknown column", "SELECT y FROM t", SQLITE_ERROR, "no such column: y"},
      {"no statement", "  /* only a comment */ ", SQLITE_MISUSE, "no statement"},
      {"two statements", "SELECT 1; DELETE FROM t", SQLITE_MISUSE, "single statement"},
      {"a NUL inside", std::string("SELECT 1;\0DROP TABLE t", 22), SQLITE_MISUSE, "NUL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(db.prepare(c.sql));
    EXPECT_EQ(db.lastError().code, c.code);
    EXPECT_NE(db.lastError().message.find(c.message), std::string::npos) << db.lastError().message;
    // query() must refuse the same texts with the same code as prepare(), so callers can treat the
    // two alike.
    EXPECT_FALSE(db.query(c.sql));
    EXPECT_EQ(db.lastError().code, c.code);
  }
  // execute() accepts several statements, but a NUL would hide the text behind it from SQLite, so
  // the call fails instead of quietly running a part. That t still exists afterwards shows the
  // DROP did not run.
  EXPECT_FALSE(db.execute(std::string("SELECT 1;\0DROP TABLE t", 22)));
  EXPECT_TRUE(db.tableExists("t"));
  // Trailing blanks, comments and semicolons are not a second statement.
  EXPECT_TRUE(db.prepare("SELECT 1; -- done\n ;"));
  EXPECT_TRUE(db.lastError().ok());
}

TEST_F(DatabaseTest, ConstraintViolationsCarryTheirExtendedCode) {
  Database db = dbtest::openOrFail(":memory:");
  ASSERT_TRUE(db.execute(R"(
      PRAGMA foreign_keys = ON;
      CREATE TABLE kinds(name TEXT PRIMARY KEY);
      CREATE TABLE results(
          id INTEGER PRIMARY KEY,
          kind TEXT NOT NULL REFERENCES kinds(name),
          token TEXT UNIQUE,
          bytes INTEGER CHECK (bytes >= 0));
      INSERT INTO kinds VALUES ('memory');
      INSERT INTO results VALUES (1, 'memory', 'a', 10);
  )")) << db.lastError().toString();
  struct Case {
    const char* label;
    Value params;  // id, kind, token, bytes
    int extendedCode;
    const char* message;
  };
  // Each case breaks one constraint and keeps the others, measured against the stored row (1,
  // 'memory', 'a', 10). The unique case, for instance, has a new id and a known kind but reuses
  // token 'a'. SQLite words the primary key failure as UNIQUE too, so the extended code is what
  // tells those two apart.
  const Case cases[] = {
      {"unique", Value::Array{2, "memory", "a", 1}, SQLITE_CONSTRAINT_UNIQUE,
       "UNIQUE constraint failed: results.token"},
      {"primary key", Value::Array{1, "memory", "b", 1}, SQLITE_CONSTRAINT_PRIMARYKEY,
       "UNIQUE constraint failed: results.id"},
      {"not null", Value::Array{2, Value(), "b", 1}, SQLITE_CONSTRAINT_NOTNULL,
       "NOT NULL constraint failed: results.kind"},
      {"check", Value::Array{2, "memory", "b", -1}, SQLITE_CONSTRAINT_CHECK,
       "CHECK constraint failed"},
      {"foreign key", Value::Array{2, "disk", "b", 1}, SQLITE_CONSTRAINT_FOREIGNKEY,
       "FOREIGN KEY constraint failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(db.execute("INSERT INTO results VALUES (?, ?, ?, ?)", c.params));
    // The primary code is the low byte of the extended one: SQLITE_CONSTRAINT_UNIQUE is 2067, or 8
    // * 256 + 19, and 19 is SQLITE_CONSTRAINT. Callers can test for the general kind without
    // listing the finer ones.
    EXPECT_EQ(db.lastError().code, SQLITE_CONSTRAINT);
    EXPECT_EQ(db.lastError().extendedCode, c.extendedCode);
    EXPECT_NE(db.lastError().message.find(c.message), std::string::npos) << db.lastError().message;
  }
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM results"), 1);
}

TEST_F(DatabaseTest, ASuccessClearsTheLastError) {
  Database db = dbtest::openOrFail(":memory:");
  EXPECT_FALSE(db.execute("nonsense"));
  EXPECT_FALSE(db.lastError().ok());
  // toString() starts with SQLite's generic name for the code, which for SQLITE_ERROR is "SQL
  // logic error"; the specific message follows after the extended code.
  EXPECT_NE(db.lastError().toString().find("SQL logic error"), std::string::npos)
      << db.lastError().toString();
  EXPECT_TRUE(db.execute("SELECT 1"));
  EXPECT_TRUE(db.lastError().ok());
  EXPECT_EQ(db.lastError().toString(), "ok");
}

TEST_F(DatabaseTest, LastInsertRowIdAndChangesFollowTheLatestWrite) {
  Database db = dbtest::openOrFail(":memory:");
  EXPECT_EQ(db.lastInsertRowId(), 0);
  ASSERT_TRUE(db.execute("CREATE TABLE t(id INTEGER PRIMARY KEY, x)"));
  ASSERT_TRUE(db.execute("INSERT INTO t(id, x) VALUES (40, 'a')"));
  EXPECT_EQ(db.lastInsertRowId(), 40);
  ASSERT_TRUE(db.execute("INSERT INTO t(x) VALUES ('b'), ('c')"));
  // Without an id given, SQLite takes one more than the largest present, so the two rows get 41
  // and 42, and the last of them is reported.
  EXPECT_EQ(db.lastInsertRowId(), 42);
  EXPECT_EQ(db.changes(), 2);
  ASSERT_TRUE(db.execute("UPDATE t SET x = 'z' WHERE id > ?", Value::Array{40}));
  // Rows 41 and 42 lie above 40, so two rows change.
  EXPECT_EQ(db.changes(), 2);
  ASSERT_TRUE(db.execute("DELETE FROM t WHERE x = :x", Value::Dictionary{{"x", "nothing"}}));
  // A DELETE that matches nothing sets the count to 0 rather than leaving the 2 of the UPDATE
  // before it.
  EXPECT_EQ(db.changes(), 0);
}

TEST_F(DatabaseTest, QueryAnswersRowsKeyedByColumnName) {
  Database db = dbtest::openOrFail(":memory:");
  ASSERT_TRUE(db.execute(R"(
      CREATE TABLE t(id INTEGER PRIMARY KEY, kind TEXT, bytes INTEGER, at REAL, raw BLOB);
      INSERT INTO t VALUES (1, 'memory', 100, 1.5, x'00ff');
      INSERT INTO t VALUES (2, 'disk', NULL, 2.5, NULL);
  )"));
  auto rows =
      db.query("SELECT * FROM t WHERE id >= :min ORDER BY id", Value::Dictionary{{"min", 1}});
  ASSERT_TRUE(rows) << db.lastError().toString();
  ASSERT_EQ(rows->size(), 2u);
  const Value first((*rows)[0]);
  EXPECT_EQ(first["kind"], Value("memory"));
  EXPECT_EQ(first["bytes"], Value(100));
  EXPECT_EQ(first["at"], Value(1.5));
  EXPECT_EQ(first["raw"], Value(Data{0x00, 0xff}));
  const Value second((*rows)[1]);
  EXPECT_TRUE(second.contains("bytes")) << "a NULL column keeps its key";
  EXPECT_TRUE(second["bytes"].isNull());
  // Five columns give five keys, although both bytes and raw are NULL in this row.
  EXPECT_EQ(second.size(), 5u);

  auto none = db.query("SELECT * FROM t WHERE id = ?", Value::Array{99});
  // A query that matches nothing succeeds with an empty vector; nullopt is kept for failure.
  // Callers have to check the optional before the size.
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  auto same = db.query("SELECT 1 AS n, 2 AS n");
  ASSERT_TRUE(same);
  EXPECT_EQ((*same)[0].at("n"), Value(2)) << "the later of two same-named columns wins";
}

// CASE evaluates its ELSE branch just for the row where x is 3, so the query compiles and starts
// normally and the bad JSON comes up in the middle of stepping. The rows already gathered must be
// dropped, or a caller would take two rows for the full answer.
TEST_F(DatabaseTest, QueryGivesNoPartialResultWhenAStepFails) {
  Database db = dbtest::openOrFail(":memory:");
  ASSERT_TRUE(db.execute("CREATE TABLE t(x); INSERT INTO t VALUES (1), (2), (3)"));
  // The error only arises on the third row, after two rows were already produced.
  auto rows = db.query("SELECT CASE WHEN x < 3 THEN x ELSE json('not json') END FROM t");
  EXPECT_FALSE(rows);
  EXPECT_EQ(db.lastError().code, SQLITE_ERROR);
  EXPECT_NE(db.lastError().message.find("malformed JSON"), std::string::npos)
      << db.lastError().message;
}

TEST_F(DatabaseTest, ParameterMistakesInTheConveniencesAreReported) {
  Database db = dbtest::openOrFail(":memory:");
  ASSERT_TRUE(db.execute("CREATE TABLE t(x)"));
  // Three different mistakes follow: a parameter with no value supplied, a name the statement does
  // not have, and a dictionary, which SQLite has no column type for. The count at the end shows
  // that neither INSERT fell back to storing NULL.
  EXPECT_FALSE(db.execute("INSERT INTO t VALUES (?)"));
  EXPECT_EQ(db.lastError().code, SQLITE_RANGE);
  EXPECT_FALSE(db.execute("INSERT INTO t VALUES (:x)", Value::Dictionary{{"y", 1}}));
  EXPECT_EQ(db.lastError().code, SQLITE_RANGE);
  EXPECT_FALSE(db.query("SELECT ?", Value::Array{Value::Dictionary{}}));
  EXPECT_EQ(db.lastError().code, SQLITE_MISMATCH);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM t"), 0);
}

TEST_F(DatabaseTest, TableExistsLooksAtTablesOnlyAndIgnoresCase) {
  Database db = dbtest::openOrFail(":memory:");
  ASSERT_TRUE(db.execute(R"(
      CREATE TABLE Results(x);
      CREATE TEMP TABLE scratch(x);
      CREATE VIEW recent AS SELECT x FROM Results;
      CREATE INDEX results_x ON Results(x);
  )"));
  struct Case {
    const char* name;
    bool exists;
  };
  // The name with quotes in it has to be compared as plain text. Pasted into a SQL string, it
  // would end the literal early and turn the condition true, and the answer would be true for a
  // table that does not exist.
  const Case cases[] = {
      {"Results", true},  {"results", true}, {"RESULTS", true},
      {"scratch", true},  {"recent", false}, {"results_x", false},
      {"missing", false}, {"", false},       {"Results' OR '1'='1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(db.tableExists(c.name), c.exists);
    // tableExists() answers false for a missing table and for a failed lookup alike, so the clear
    // error is what shows that these are real answers.
    EXPECT_TRUE(db.lastError().ok());
  }
}

TEST_F(DatabaseTest, AClosedDatabaseAnswersMisuse) {
  Database db;
  EXPECT_FALSE(db.execute("SELECT 1"));
  EXPECT_EQ(db.lastError().code, SQLITE_MISUSE);
  EXPECT_FALSE(db.prepare("SELECT 1"));
  EXPECT_FALSE(db.query("SELECT 1"));
  EXPECT_FALSE(db.begin());
  EXPECT_FALSE(db.setBusyTimeout(10ms));
  EXPECT_EQ(db.lastError().code, SQLITE_MISUSE);
  // These three have no failure to report through their return type, so on a closed database they
  // answer false or 0.
  EXPECT_FALSE(db.inTransaction());
  EXPECT_EQ(db.lastInsertRowId(), 0);
  EXPECT_EQ(db.changes(), 0);
  db.close();
  EXPECT_FALSE(db.isOpen());
}

TEST_F(DatabaseTest, ClosingRollsBackAnOpenTransaction) {
  const auto path = dir_ / "close.db";
  {
    Database db = dbtest::openOrFail(path);
    ASSERT_TRUE(db.execute("CREATE TABLE t(x)"));
    ASSERT_TRUE(db.begin());
    ASSERT_TRUE(db.execute("INSERT INTO t VALUES (1)"));
    // The close comes while the INSERT is uncommitted. The CREATE TABLE ran before begin() and was
    // committed on its own, so the reopened file has the table but a count of 0.
    db.close();
    EXPECT_TRUE(db.path().empty());
  }
  Database db = dbtest::openOrFail(path);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM t"), 0);
}

TEST_F(DatabaseTest, AStatementMayOutliveItsDatabase) {
  const auto path = dir_ / "outlive.db";
  // Declared outside the block so that it is still alive when the Database is destroyed.
  std::optional<Statement> select;
  {
    Database db = dbtest::openOrFail(path);
    ASSERT_TRUE(db.execute("CREATE TABLE t(x); INSERT INTO t VALUES (1), (2)"));
    ASSERT_TRUE(db.begin());
    ASSERT_TRUE(db.execute("INSERT INTO t VALUES (9)"));
    select = db.prepare("SELECT x FROM t");
    ASSERT_TRUE(select);
    // Stepping to a row leaves the statement in the middle of its read, the state in which it
    // would keep a lock on the file if closing did not rewind it.
    ASSERT_EQ(select->step(), Statement::StepResult::Row);
  }
  // Closing rolled back and rewound the statement, so the connection it keeps alive holds no
  // lock on the file meanwhile.
  Database writer = dbtest::openOrFail(path);
  EXPECT_TRUE(writer.execute("INSERT INTO t VALUES (3)")) << writer.lastError().toString();
  auto all = writer.query("SELECT group_concat(x) AS xs FROM t");
  ASSERT_TRUE(all);
  // The 9 is gone with the rolled-back transaction, and the 3 was added by the new connection
  // after the old Database was destroyed.
  EXPECT_EQ((*all)[0].at("xs"), Value("1,2,3"));
  // A rewound statement stands on no row, so reading a column gives null instead of a leftover
  // value.
  EXPECT_TRUE(select->columnValue(0).isNull());
  select.reset();  // releases the last of the old connection
}

TEST_F(DatabaseTest, MovingADatabaseMovesTheConnection) {
  Database first = dbtest::openOrFail(":memory:");
  ASSERT_TRUE(first.execute("CREATE TABLE t(x)"));
  // An in-memory database belongs to one connection, so finding t through the new object proves
  // that the connection itself was handed over and not opened afresh.
  Database second = std::move(first);
  EXPECT_FALSE(first.isOpen());  // NOLINT(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
  EXPECT_TRUE(second.tableExists("t"));
  Database third = dbtest::openOrFail(":memory:");
  // The target already holds an open connection with an empty database, so this covers replacing
  // one. Finding t afterwards means that the old connection was given up for the moved one.
  third = std::move(second);
  EXPECT_TRUE(third.tableExists("t"));
}

// Several threads write the same file, each through its own connection.
class DatabaseBusyTest : public DatabaseTest {
 protected:
  // The table is created and this connection closed before a test starts its threads, so they
  // compete over inserts and not over the schema. Later code just reads path_, which makes sharing
  // it between threads harmless.
  void SetUp() override {
    DatabaseTest::SetUp();
    path_ = dir_ / "shared.db";
    Database db = dbtest::openOrFail(path_);
    ASSERT_TRUE(db.execute("CREATE TABLE t(writer INTEGER, n INTEGER)"));
  }

  // Opens a connection of its own for one writer; synchronous=OFF keeps the test off the disk's
  // flush latency without changing how the locks behave.
  Database connect(std::chrono::milliseconds busyTimeout) {
    // The checks are EXPECT and not ASSERT because a fatal assertion returns without a value,
    // which does not compile in a function that returns a Database.
    Database db;
    EXPECT_TRUE(db.open(path_)) << db.lastError().toString();
    EXPECT_TRUE(db.execute("PRAGMA synchronous = OFF"));
    EXPECT_TRUE(db.setBusyTimeout(busyTimeout));
    return db;
  }

  std::filesystem::path path_;
};

TEST_F(DatabaseBusyTest, WritersWithABusyTimeoutAllSucceed) {
  constexpr int kRows = 200;
  std::atomic<int> failures{0};
  std::string firstFailure;
  std::latch start(2);
  auto writer = [&](int id) {
    // The timeout is an upper limit, not a delay: a writer goes on as soon as it gets the lock.
    // Thirty seconds leaves ample room on a slow machine.
    Database db = connect(30s);
    // Holds both threads until each has its connection open, so the inserts overlap instead of one
    // writer finishing before the other has begun.
    start.arrive_and_wait();
    for (int n = 0; n < kRows; ++n) {
      // The increment is reached just when an insert fails, and it yields the earlier count. As it
      // is atomic, a single thread can see 0, so firstFailure is written once and without a race;
      // the main thread reads it after both joins.
      if (!db.execute("INSERT INTO t VALUES (?, ?)", Value::Array{id, n}) && failures++ == 0) {
        firstFailure = db.lastError().toString();
      }
    }
  };
  std::thread a(writer, 1);
  std::thread b(writer, 2);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0) << firstFailure;
  Database db = dbtest::openOrFail(path_);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM t"), 2 * kRows);
  // Counting distinct pairs as well as rows rules out that a doubled insert makes up for a lost
  // one. Both counts must be 2 * 200 = 400.
  EXPECT_EQ(scalar(db, "SELECT count(DISTINCT writer || '-' || n) FROM t"), 2 * kRows);
}

TEST_F(DatabaseBusyTest, WithoutATimeoutALockedFileIsReportedAsBusy) {
  Database holder = connect(0ms);
  Database other = connect(0ms);
  // Immediate takes the write lock in begin() itself, so the lock is held from here until the
  // commit below.
  ASSERT_TRUE(holder.begin(Database::TransactionKind::Immediate));
  ASSERT_TRUE(holder.execute("INSERT INTO t VALUES (1, 1)"));

  EXPECT_FALSE(other.execute("INSERT INTO t VALUES (2, 1)"));
  EXPECT_EQ(other.lastError().code, SQLITE_BUSY);
  EXPECT_EQ(other.lastError().message, "database is locked");
  EXPECT_FALSE(other.begin(Database::TransactionKind::Immediate));
  EXPECT_EQ(other.lastError().code, SQLITE_BUSY);
  // A refused BEGIN must not leave the connection believing it is inside a transaction, or the
  // plain insert after the holder's commit would stay uncommitted.
  EXPECT_FALSE(other.inTransaction());

  ASSERT_TRUE(holder.commit());
  EXPECT_TRUE(other.execute("INSERT INTO t VALUES (2, 1)")) << other.lastError().toString();
  // One row from each connection; the insert refused as busy left nothing behind.
  EXPECT_EQ(scalar(other, "SELECT count(*) FROM t"), 2);
}

TEST_F(DatabaseBusyTest, RacingWritersWithoutATimeoutFailOnlyWithBusy) {
  // Whether the writers collide is up to the scheduler; what must hold is that a collision is
  // answered as SQLITE_BUSY and every insert that reported success is in the file.
  constexpr int kRows = 200;
  std::atomic<int> succeeded{0};
  std::atomic<int> otherFailures{0};
  std::latch start(2);
  auto writer = [&](int id) {
    Database db = connect(0ms);
    start.arrive_and_wait();
    for (int n = 0; n < kRows; ++n) {
      if (db.execute("INSERT INTO t VALUES (?, ?)", Value::Array{id, n})) {
        // Failed inserts are not retried, so the final count is compared with this tally and not
        // with 400.
        ++succeeded;
      } else if (db.lastError().code != SQLITE_BUSY) {
        // lastError() belongs to this thread's own connection, so the other writer cannot
        // overwrite it between the failed insert and this check.
        ++otherFailures;
      }
    }
  };
  std::thread a(writer, 1);
  std::thread b(writer, 2);
  a.join();
  b.join();
  EXPECT_EQ(otherFailures.load(), 0);
  Database db = dbtest::openOrFail(path_);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM t"), succeeded.load());
}

}  // namespace
}  // namespace platform
