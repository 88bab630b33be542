/*
 * Drives Statement against a real in-memory SQLite database and checks what comes back. The
 * fixture opens a new database holding one empty table, and its helper compiles SQL into a
 * Statement that the test then owns. Values go in through the bind calls, counted from 1 or named,
 * and come out through the column calls, counted from 0 or named, while the statement stands on a
 * row. A statement that was stepped has to be reset before a plain bind. Failures show as false or
 * Error, with the SQLite code left in lastError.
 */
#include "platform/db/Statement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/DbTestSupport.h"

namespace platform {
namespace {

using namespace std::string_literals;
using StepResult = Statement::StepResult;

// GoogleTest builds a new fixture for each test, so rows, indexes and row ids from one test never
// reach another.
class StatementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a database
    // that did not open.
    ASSERT_TRUE(db_.open(":memory:")) << db_.lastError().toString();
    // `v` has no declared type, so SQLite keeps every value in the storage class it was bound as.
    ASSERT_TRUE(db_.execute("CREATE TABLE t(id INTEGER PRIMARY KEY, v, name TEXT)"));
  }

  // Compiles `sql` on the fixture's database. An ASSERT cannot be used in a function that returns
  // a value, so a failure is recorded with EXPECT and an empty Statement is returned. Its steps
  // then answer Error, and the test goes on without reading an empty optional.
  Statement prepare(std::string_view sql) {
    auto statement = db_.prepare(sql);
    EXPECT_TRUE(statement) << sql << ": " << db_.lastError().toString();
    return statement ? std::move(*statement) : Statement();
  }

  // Statements are locals of the test bodies, so they are destroyed before the fixture and this
  // connection.
  Database db_;
};

// One value to bind and what SQLite should give back for it. `stored` and `readBack` differ where
// SQLite has no storage class of its own: a bool returns as the integer 1 or 0, and a Date as its
// seconds in a real.
struct RoundTrip {
  const char* label;
  Value stored;
  Value readBack;
  // The name typeof() gives for the stored value, which tells an empty text from an empty blob or
  // a null.
  const char* sqliteType;
};

TEST_F(StatementTest, EveryValueTypeRoundTripsThroughItsColumnForm) {
  // The two int64 limits would lose digits on a detour through a double. The reals are compared
  // for equality, which holds because a double is stored bit for bit. The text with a NUL needs
  // the `s` suffix: it makes a string of three bytes, where a plain literal read as a C string
  // would end after "a".
  const RoundTrip cases[] = {
      {"null", Value(), Value(), "null"},
      {"true", Value(true), Value(1), "integer"},
      {"false", Value(false), Value(0), "integer"},
      {"int64 max", Value(INT64_MAX), Value(INT64_MAX), "integer"},
      {"int64 min", Value(INT64_MIN), Value(INT64_MIN), "integer"},
      {"real", Value(-0.125), Value(-0.125), "real"},
      {"huge real", Value(1e300), Value(1e300), "real"},
      {"utf-8 text", Value("清理 ✓ ñ"), Value("清理 ✓ ñ"), "text"},
      {"text with NUL", Value("a\0b"s), Value("a\0b"s), "text"},
      {"empty text stays text", Value(""), Value(""), "text"},
      {"blob", Value(Data{0, 1, 0x7f, 0xff}), Value(Data{0, 1, 0x7f, 0xff}), "blob"},
      {"empty blob stays blob", Value(Data{}), Value(Data{}), "blob"},
      {"date as seconds", Value(Date{1700000000.25}), Value(1700000000.25), "real"},
  };
  Statement insert = prepare("INSERT INTO t(v) VALUES (?)");
  Statement select = prepare("SELECT v, typeof(v) FROM t WHERE id = ?");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // SQLite refuses to bind to a statement stepped since its last reset. On the first turn this
    // does nothing; later it releases the insert that the previous case finished.
    insert.reset();
    ASSERT_TRUE(insert.bindValue(1, c.stored)) << insert.lastError().toString();
    ASSERT_EQ(insert.step(), StepResult::Done) << insert.lastError().toString();
    // The select still stands on the previous case's row, where binding would be misuse.
    select.reset();
    // An INTEGER PRIMARY KEY column is the table's row id, so the last inserted row id finds
    // exactly the row this case wrote.
    ASSERT_TRUE(select.bindInt64(1, db_.lastInsertRowId()));
    ASSERT_EQ(select.step(), StepResult::Row);
    EXPECT_EQ(select.columnValue(0), c.readBack);
    EXPECT_EQ(select.columnText(1), c.sqliteType);
    // True is expected for the null case alone; the empty text and empty blob must not pass for
    // null.
    EXPECT_EQ(select.columnIsNull(0), c.readBack.isNull());
  }
}

TEST_F(StatementTest, TypedBindingsReadBackByIndexAndByName) {
  Statement insert = prepare("INSERT INTO t(id, v, name) VALUES (?1, ?2, ?3)");
  ASSERT_TRUE(insert.bindInt64(1, 7));
  ASSERT_TRUE(insert.bindDouble(2, 2.5));
  ASSERT_TRUE(insert.bindText(3, "seven"));
  ASSERT_EQ(insert.step(), StepResult::Done);
  insert.reset();
  const Data bytes{9, 8, 7};
  ASSERT_TRUE(insert.bindInt64(1, 8));
  ASSERT_TRUE(insert.bindBlob(2, bytes));
  // Reset keeps earlier bindings, so without this the second row would get "seven" again as its
  // name.
  ASSERT_TRUE(insert.bindNull(3));
  ASSERT_EQ(insert.step(), StepResult::Done);

  // The alias makes the column's name Label, which is what the lookups by name below go by.
  // Ordering by id puts row 7 ahead of row 8.
  Statement select = prepare("SELECT id, v, name AS Label FROM t ORDER BY id");
  ASSERT_EQ(select.step(), StepResult::Row);
  EXPECT_EQ(select.columnInt64(0), 7);
  EXPECT_EQ(select.columnDouble(1), 2.5);
  EXPECT_EQ(select.columnText(2), "seven");
  EXPECT_EQ(select.columnInt64("id"), 7);
  EXPECT_EQ(select.columnDouble("v"), 2.5);
  EXPECT_EQ(select.columnText("label"), "seven");  // names match without regard to case
  EXPECT_EQ(select.columnValue("LABEL"), Value("seven"));
  ASSERT_EQ(select.step(), StepResult::Row);
  EXPECT_EQ(select.columnBlob(1), bytes);
  EXPECT_EQ(select.columnBlob("v"), bytes);
  EXPECT_TRUE(select.columnIsNull("Label"));
  // A null column gives no text at all, which a caller can tell from an empty string.
  EXPECT_EQ(select.columnText("Label"), std::nullopt);
  EXPECT_EQ(select.step(), StepResult::Done);
}

TEST_F(StatementTest, EmptyTextAndBlobWithoutStorageBindEmptyValuesNotNull) {
  // A default string_view and an empty vector carry null pointers, which SQLite reads as NULL.
  Statement statement = prepare("SELECT ?1, typeof(?1), ?2, typeof(?2)");
  ASSERT_TRUE(statement.bindText(1, std::string_view()));
  ASSERT_TRUE(statement.bindBlob(2, std::span<const uint8_t>()));
  ASSERT_EQ(statement.step(), StepResult::Row);
  // Parameters count from 1 and columns from 0, so parameter 1 is read in columns 0 and 1, and
  // parameter 2 in columns 2 and 3.
  EXPECT_EQ(statement.columnText(0), "");
  EXPECT_EQ(statement.columnText(1), "text");
  EXPECT_EQ(statement.columnBlob(2), Data{});
  EXPECT_EQ(statement.columnText(3), "blob");
}

TEST_F(StatementTest, NonNullColumnsConvertTheWaySqliteDoes) {
  ASSERT_TRUE(db_.execute("INSERT INTO t(id, v, name) VALUES (42, 3.75, '12')"));
  Statement select = prepare("SELECT id, v, name FROM t");
  ASSERT_EQ(select.step(), StepResult::Row);
  EXPECT_EQ(select.columnText(0), "42");
  EXPECT_EQ(select.columnDouble(0), 42.0);
  // The fraction is cut off, not rounded: 3.75 reads as 3.
  EXPECT_EQ(select.columnInt64(1), 3);
  EXPECT_EQ(select.columnInt64(2), 12);
  // Text read as a blob gives its characters' bytes, here two of them. The extra parentheses keep
  // the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(select.columnBlob(2), (Data{'1', '2'}));
}

TEST_F(StatementTest, NamedParametersAcceptEveryPrefixAndTheBareName) {
  struct Case {
    const char* sql;
    const char* bindAs;
  };
  // SQLite counts the prefix as part of a parameter's name, so a bare "x" has to be matched
  // against the :, @ and $ forms. A numbered parameter has a name too: "?7" stands at index 7 and
  // is found by that text.
  const Case cases[] = {
      {"SELECT :x", ":x"}, {"SELECT :x", "x"}, {"SELECT @x", "@x"},
      {"SELECT @x", "x"},  {"SELECT $x", "x"}, {"SELECT ?7", "?7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sql) + " bound as " + c.bindAs);
    Statement statement = prepare(c.sql);
    ASSERT_TRUE(statement.bindText(c.bindAs, "hit")) << statement.lastError().toString();
    ASSERT_EQ(statement.step(), StepResult::Row);
    EXPECT_EQ(statement.columnText(0), "hit");
  }
}

TEST_F(StatementTest, NamedBindingReachesEveryUseOfTheName) {
  Statement statement = prepare("SELECT :n + :n, :label");
  // Both uses of :n share one parameter, so the count is 2 and not 3.
  EXPECT_EQ(statement.parameterCount(), 2);
  ASSERT_TRUE(statement.bindInt64("n", 20));
  ASSERT_TRUE(statement.bindValue(":label", Value("sum")));
  ASSERT_EQ(statement.step(), StepResult::Row);
  // 20 + 20 gives 40; had one use stayed unbound, the sum would be null.
  EXPECT_EQ(statement.columnInt64(0), 40);
  EXPECT_EQ(statement.columnText(1), "sum");
}

TEST_F(StatementTest, BindingFailuresAreReportedWithTheirCode) {
  // The valid indexes are 1 (:a) and 2 (?2), so 0, 3 and -1 all fall outside.
  Statement statement = prepare("SELECT :a, ?2");
  struct Case {
    const char* label;
    std::function<bool(Statement&)> bind;
    int code;
  };
  // A name given with a prefix has to match as written: "@a" does not find :a, though a bare "a"
  // does.
  const Case cases[] = {
      {"index 0", [](Statement& s) { return s.bindInt64(0, 1); }, SQLITE_RANGE},
      {"index past the end", [](Statement& s) { return s.bindText(3, "x"); }, SQLITE_RANGE},
      {"negative index", [](Statement& s) { return s.bindNull(-1); }, SQLITE_RANGE},
      {"unknown name", [](Statement& s) { return s.bindInt64("b", 1); }, SQLITE_RANGE},
      {"prefixed unknown name", [](Statement& s) { return s.bindInt64("@a", 1); }, SQLITE_RANGE},
      {"empty name", [](Statement& s) { return s.bindNull(std::string_view()); }, SQLITE_RANGE},
      {"array", [](Statement& s) { return s.bindValue(1, Value::Array{1}); }, SQLITE_MISMATCH},
      {"dictionary by name",
       [](Statement& s) {
         // The name exists here, so it is the value that fails. A container has no column form,
         // hence SQLITE_MISMATCH where a bad name or index gives SQLITE_RANGE.
         return s.bindValue("a", Value::Dictionary{{"k", 1}});
       },
       SQLITE_MISMATCH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(c.bind(statement));
    EXPECT_EQ(statement.lastError().code, c.code);
    EXPECT_FALSE(statement.lastError().message.empty());
  }
  // The refused binds leave the statement usable, since it was never stepped.
  EXPECT_TRUE(statement.bindInt64("a", 1));
  EXPECT_TRUE(statement.lastError().ok()) << "a success clears the previous failure";
}

TEST_F(StatementTest, BindingWhileOnARowIsMisuseUntilReset) {
  Statement statement = prepare("SELECT ?");
  ASSERT_TRUE(statement.bindInt64(1, 1));
  ASSERT_EQ(statement.step(), StepResult::Row);
  EXPECT_FALSE(statement.bindInt64(1, 2));
  EXPECT_EQ(statement.lastError().code, SQLITE_MISUSE);
  statement.reset();
  ASSERT_TRUE(statement.bindInt64(1, 2));
  ASSERT_EQ(statement.step(), StepResult::Row);
  EXPECT_EQ(statement.columnInt64(0), 2);
}

TEST_F(StatementTest, ReadsWithoutAColumnOrARowAnswerEmpty) {
  ASSERT_TRUE(db_.execute("INSERT INTO t(id, v, name) VALUES (1, 'x', 'y')"));
  Statement select = prepare("SELECT v, name FROM t");
  // Runs the readers on one column and expects no value from any of them. It holds `select` by
  // reference, so the same checks serve before, on and after the row.
  auto expectEmpty = [&](int index) {
    EXPECT_TRUE(select.columnIsNull(index));
    EXPECT_EQ(select.columnInt64(index), std::nullopt);
    EXPECT_EQ(select.columnDouble(index), std::nullopt);
    EXPECT_EQ(select.columnText(index), std::nullopt);
    EXPECT_EQ(select.columnBlob(index), std::nullopt);
    EXPECT_TRUE(select.columnValue(index).isNull());
  };
  {
    SCOPED_TRACE("before the first step");
    expectEmpty(0);
  }
  ASSERT_EQ(select.step(), StepResult::Row);
  // With two columns, 2 is the first index past the end.
  for (int index : {-1, 2, 1000}) {
    SCOPED_TRACE("column " + std::to_string(index));
    expectEmpty(index);
    EXPECT_EQ(select.columnName(index), "");
  }
  EXPECT_EQ(select.columnIndex("missing"), std::nullopt);
  EXPECT_EQ(select.columnText("missing"), std::nullopt);
  EXPECT_TRUE(select.columnValue("missing").isNull());
  EXPECT_TRUE(select.columnIsNull("missing"));
  // The failed reads above leave the row in place, and its real columns still answer.
  EXPECT_EQ(select.columnText(0), "x");
  ASSERT_EQ(select.step(), StepResult::Done);
  {
    SCOPED_TRACE("after the last row");
    expectEmpty(0);
  }
  // Column facts do not depend on a row.
  EXPECT_EQ(select.columnCount(), 2);
  EXPECT_EQ(select.columnName(1), "name");
}

TEST_F(StatementTest, ResetKeepsBindingsAndClearBindingsNullsThem) {
  Statement statement = prepare("SELECT ?1, ?2");
  ASSERT_TRUE(statement.bindInt64(1, 5));
  ASSERT_TRUE(statement.bindText(2, "five"));
  ASSERT_EQ(statement.step(), StepResult::Row);
  statement.reset();
  // No bind comes between the reset and this step, so the values read next are the ones bound
  // before the first run.
  ASSERT_EQ(statement.step(), StepResult::Row);
  EXPECT_EQ(statement.columnInt64(0), 5);
  EXPECT_EQ(statement.columnText(1), "five");
  statement.reset();
  ASSERT_TRUE(statement.clearBindings());
  ASSERT_EQ(statement.step(), StepResult::Row);
  // A parameter with no binding is null to SQLite, so the step itself still succeeds.
  EXPECT_TRUE(statement.columnIsNull(0));
  EXPECT_TRUE(statement.columnIsNull(1));
}

TEST_F(StatementTest, StepAfterDoneRunsTheStatementAgain) {
  Statement insert = prepare("INSERT INTO t(v) VALUES (1)");
  ASSERT_EQ(insert.step(), StepResult::Done);
  // No reset is needed after Done: this step inserts a second row, so a caller that steps once too
  // often writes twice.
  ASSERT_EQ(insert.step(), StepResult::Done);
  EXPECT_EQ(dbtest::scalar(db_, "SELECT count(*) FROM t"), 2);
}

TEST_F(StatementTest, StepReportsConstraintFailuresAndCanRunAgain) {
  ASSERT_TRUE(db_.execute("CREATE UNIQUE INDEX t_name ON t(name)"));
  Statement insert = prepare("INSERT INTO t(name) VALUES (?)");
  ASSERT_TRUE(insert.bindText(1, "same"));
  ASSERT_EQ(insert.step(), StepResult::Done);
  insert.reset();
  // The reset kept "same" bound, so this run inserts the same name again and breaks the unique
  // index.
  EXPECT_EQ(insert.step(), StepResult::Error);
  EXPECT_EQ(insert.lastError().code, SQLITE_CONSTRAINT);
  // The extended code holds the primary one in its low byte and adds which kind of constraint
  // failed.
  EXPECT_EQ(insert.lastError().extendedCode, SQLITE_CONSTRAINT_UNIQUE);
  EXPECT_NE(insert.lastError().message.find("UNIQUE constraint failed: t.name"), std::string::npos)
      << insert.lastError().message;
  // The failed run has to be reset before a new value can be bound.
  insert.reset();
  ASSERT_TRUE(insert.bindText(1, "other"));
  EXPECT_EQ(insert.step(), StepResult::Done);
}

TEST_F(StatementTest, BindAllChecksTheParametersAgainstTheStatement) {
  struct Case {
    const char* label;
    const char* sql;
    Value params;
    bool ok;
    int code;
  };
  // An array fills parameters by position, even named ones, and must have exactly as many values
  // as there are parameters. A dictionary must cover every parameter and hold no key the statement
  // lacks, so an anonymous ? cannot be served by one. The nested array passes the count, one value
  // for one parameter, and fails when that value is bound, which gives SQLITE_MISMATCH.
  const Case cases[] = {
      {"array fills positions", "SELECT ?, ?", Value::Array{1, "b"}, true, SQLITE_OK},
      {"array fills named positions", "SELECT :a, :b", Value::Array{1, "b"}, true, SQLITE_OK},
      {"dictionary by bare names", "SELECT :a, @b", Value::Dictionary{{"a", 1}, {"b", "b"}}, true,
       SQLITE_OK},
      {"dictionary by prefixed names", "SELECT :a, :b", Value::Dictionary{{":a", 1}, {":b", "b"}},
       true, SQLITE_OK},
      {"null for no parameters", "SELECT 1", Value(), true, SQLITE_OK},
      {"empty array for no parameters", "SELECT 1", Value::Array{}, true, SQLITE_OK},
      {"too few values", "SELECT ?, ?", Value::Array{1}, false, SQLITE_RANGE},
      {"too many values", "SELECT ?", Value::Array{1, 2}, false, SQLITE_RANGE},
      {"null for a parameter", "SELECT ?", Value(), false, SQLITE_RANGE},
      {"unknown key", "SELECT :a", Value::Dictionary{{"a", 1}, {"typo", 2}}, false, SQLITE_RANGE},
      {"missing key", "SELECT :a, :b", Value::Dictionary{{"a", 1}}, false, SQLITE_RANGE},
      {"anonymous parameter by name", "SELECT :a, ?", Value::Dictionary{{"a", 1}}, false,
       SQLITE_RANGE},
      {"scalar instead of a container", "SELECT ?", Value(1), false, SQLITE_RANGE},
      {"nested array", "SELECT ?", Value::Array{Value::Array{}}, false, SQLITE_MISMATCH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Statement statement = prepare(c.sql);
    EXPECT_EQ(statement.bindAll(c.params), c.ok) << statement.lastError().toString();
    EXPECT_EQ(statement.lastError().code, c.code);
    // The successful cases with two parameters all bind 1 and "b" in that order; the "SELECT 1"
    // cases bind nothing and are not run.
    if (c.ok && statement.parameterCount() == 2) {
      ASSERT_EQ(statement.step(), StepResult::Row);
      EXPECT_EQ(statement.columnInt64(0), 1);
      EXPECT_EQ(statement.columnText(1), "b");
    }
  }
}

TEST_F(StatementTest, BindAllRewindsAndForgetsEarlierBindings) {
  Statement statement = prepare("SELECT :a, :b");
  ASSERT_TRUE(statement.bindAll(Value::Array{1, 2}));
  ASSERT_EQ(statement.step(), StepResult::Row);
  // Still on a row: a plain bind would be misuse, bindAll starts over.
  ASSERT_TRUE(statement.bindAll(Value::Dictionary{{"a", 3}, {"b", Value()}}));
  ASSERT_EQ(statement.step(), StepResult::Row);
  EXPECT_EQ(statement.columnInt64(0), 3);
  // A key whose value is null counts as given, and replaces the 2 bound before.
  EXPECT_TRUE(statement.columnIsNull(1));
}

TEST_F(StatementTest, AnEmptyStatementFailsEveryCallWithMisuse) {
  Statement empty;
  EXPECT_FALSE(empty.isValid());
  EXPECT_FALSE(empty.bindInt64(1, 1));
  EXPECT_EQ(empty.lastError().code, SQLITE_MISUSE);
  EXPECT_FALSE(empty.bindText("a", "x"));
  EXPECT_EQ(empty.lastError().code, SQLITE_MISUSE);
  // A null is accepted by a valid statement without parameters, so the refusal here comes from the
  // statement being empty.
  EXPECT_FALSE(empty.bindAll(Value()));
  EXPECT_FALSE(empty.clearBindings());
  EXPECT_EQ(empty.step(), StepResult::Error);
  EXPECT_EQ(empty.lastError().code, SQLITE_MISUSE);
  // Reset reports nothing, so the test is that it can be called with no statement behind it.
  empty.reset();
  EXPECT_EQ(empty.columnCount(), 0);
  EXPECT_EQ(empty.parameterCount(), 0);
  EXPECT_EQ(empty.sql(), "");
  EXPECT_TRUE(empty.columnValue(0).isNull());
}

TEST_F(StatementTest, AMovedStatementKeepsItsPlaceAndLeavesAnEmptyOne) {
  ASSERT_TRUE(db_.execute("INSERT INTO t(v) VALUES (1), (2)"));
  Statement select = prepare("SELECT v FROM t ORDER BY v");
  ASSERT_EQ(select.step(), StepResult::Row);
  Statement moved = std::move(select);
  // The moved-from object is read on purpose, to show it has become an empty Statement.
  EXPECT_FALSE(select.isValid());  // NOLINT(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
  // The row is read without another step: the cursor came along with the move.
  EXPECT_EQ(moved.columnInt64(0), 1);
  // The next row is 2, so the move did not start the query over.
  ASSERT_EQ(moved.step(), StepResult::Row);
  EXPECT_EQ(moved.columnInt64(0), 2);
  EXPECT_EQ(moved.sql(), "SELECT v FROM t ORDER BY v");
}

}  // namespace
}  // namespace platform
