// The result history on disk: the first use copies the bundle's empty database, rows keep their
// time and figure across connections, bad figures and unknown tables insert nothing, a missing
// or damaged template answers false without leaving a file behind, a damaged history is set
// aside, and many writers on separate connections all get their row in.
#include "src/clean/CleanBD.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"

namespace tidora {

void PrintTo(const CleanHistoryRow& row, std::ostream* os) {
  *os << "{" << row.cleanInterval << ", " << row.cleanMB << "}";
}

namespace {

constexpr double kNow = 1700000000.75;

class CleanBDTest : public ::testing::Test {
 protected:
  std::filesystem::path bundleTemplate() const {
    auto found = platform::Bundle::main().pathForResource("cleanData", "dat");
    return found.value_or(std::filesystem::path());
  }

  std::vector<CleanHistoryRow> rowsOf(std::string_view table) {
    CleanBD history;
    if (!history.loadExistingBD()) return {};
    return history.rows(table).value_or(std::vector<CleanHistoryRow>{});
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{kNow};
  platform::testing::ScopedTempDir scratch_;
};

TEST_F(CleanBDTest, FirstLoadCopiesTheBundledTemplateIntoDocuments) {
  ASSERT_FALSE(bundleTemplate().empty()) << "the bundle ships cleanData.dat";
  EXPECT_FALSE(platform::fileExists(CleanBD::databasePath()));

  CleanBD history;
  ASSERT_TRUE(history.loadBD());
  EXPECT_EQ(CleanBD::databasePath(), sandbox_ / "Documents" / "cleanData.dat");
  EXPECT_TRUE(platform::fileExists(CleanBD::databasePath()));
  ASSERT_NE(history.db(), nullptr);
  EXPECT_TRUE(history.db()->tableExists("memoryTable"));
  EXPECT_TRUE(history.db()->tableExists("storageTable"));
  // The bundle's copy stays empty: the app writes only into its own.
  EXPECT_EQ(history.rows("memoryTable")->size(), 0u);
  EXPECT_TRUE(history.close());
  EXPECT_EQ(history.db(), nullptr);
}

TEST_F(CleanBDTest, InsertKeepsTheTimeInWholeSecondsAndTheFigureAcrossConnections) {
  {
    CleanBD history;
    ASSERT_TRUE(history.loadBD());
    EXPECT_EQ(history.insertTableRecord(123, "memoryTable"), 1);
    clock_->advance(90.5);
    EXPECT_EQ(history.insertTableRecord(45, "memoryTable"), 2);
    EXPECT_EQ(history.insertTableRecord(300, "storageTable"), 1);
  }
  // A later connection, as after a restart of the app, finds the rows and copies nothing over
  // them.
  CleanBD again;
  ASSERT_TRUE(again.loadBD());
  EXPECT_EQ(again.insertTableRecord(7, "storageTable"), 2);
  again.close();

  EXPECT_EQ(rowsOf("memoryTable"),
            (std::vector<CleanHistoryRow>{{1700000000, 123}, {1700000091, 45}}));
  EXPECT_EQ(rowsOf("storageTable"),
            (std::vector<CleanHistoryRow>{{1700000091, 300}, {1700000091, 7}}));
}

TEST_F(CleanBDTest, RefusedInsertsWriteNothing) {
  struct Case {
    const char* name;
    int32_t mb;
    std::string table;
  };
  const Case cases[] = {
      {"a quick boost shows 0", 0, "memoryTable"},
      {"a wrapped figure", -5, "storageTable"},
      {"an unknown table", 10, "otherTable"},
      {"a table name carrying SQL", 10, "memoryTable(cleanInterval, cleanMB) VALUES(1, 1); --"},
      {"a table name in other case", 10, "MEMORYTABLE"},
  };
  CleanBD history;
  ASSERT_TRUE(history.loadBD());
  for (const Case& c : cases) {
    EXPECT_EQ(history.insertTableRecord(c.mb, c.table), -1) << c.name;
  }
  EXPECT_FALSE(history.rows("otherTable").has_value());
  history.close();
  EXPECT_TRUE(rowsOf("memoryTable").empty());
  EXPECT_TRUE(rowsOf("storageTable").empty());

  CleanBD notLoaded;
  EXPECT_EQ(notLoaded.insertTableRecord(10, "memoryTable"), -1);
  EXPECT_FALSE(notLoaded.rows("memoryTable").has_value());
}

TEST_F(CleanBDTest, UnusableTemplateAnswersFalseAndLeavesNoHistoryFile) {
  // A database that holds only one of the two tables.
  const std::filesystem::path halfSchema = scratch_ / "half.dat";
  {
    platform::Database db;
    ASSERT_TRUE(db.open(halfSchema));
    ASSERT_TRUE(db.execute("CREATE TABLE memoryTable (cleanInterval INTEGER, cleanMB INTEGER)"));
  }
  struct Case {
    const char* name;
    std::filesystem::path path;
  };
  const Case cases[] = {
      {"missing", scratch_ / "absent.dat"},
      {"empty file", scratch_.write("empty.dat", "")},
      {"not a database", scratch_.write("text.dat", std::string(4096, 'x'))},
      {"truncated database", scratch_.write("cut.dat", "SQLite format 3\0 cut short")},
      {"wrong schema", halfSchema},
  };
  for (const Case& c : cases) {
    CleanBD history;
    EXPECT_FALSE(history.loadBD(c.path)) << c.name;
    EXPECT_EQ(history.db(), nullptr) << c.name;
    EXPECT_EQ(history.insertTableRecord(10, "memoryTable"), -1) << c.name;
    EXPECT_FALSE(platform::fileExists(CleanBD::databasePath())) << c.name;
  }
  // A good template afterwards is still taken up.
  CleanBD history;
  EXPECT_TRUE(history.loadBD(bundleTemplate()));
}

TEST_F(CleanBDTest, DamagedHistoryIsSetAsideAndStartedAfresh) {
  ASSERT_TRUE(platform::createDirectories(CleanBD::databasePath().parent_path()));
  // Damaged twice: the second copy must not replace the first.
  const std::string garbage[] = {std::string(2048, '\x5a'), std::string(1024, '\x33')};
  for (size_t i = 0; i < std::size(garbage); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(platform::writeFileAtomically(CleanBD::databasePath(), garbage[i]));
    std::filesystem::path aside = CleanBD::databasePath();
    aside += i == 0 ? ".corrupt" : ".corrupt.1";

    ::testing::internal::CaptureStderr();
    CleanBD history;
    ASSERT_TRUE(history.loadBD());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(history.insertTableRecord(12, "storageTable"), 1);
    EXPECT_NE(said.find(CleanBD::databasePath().string()), std::string::npos) << said;
    EXPECT_NE(said.find(aside.string()), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    EXPECT_EQ(platform::readFileString(aside), garbage[i]);
  }
  EXPECT_EQ(platform::readFileString(CleanBD::databasePath().string() + ".corrupt"), garbage[0]);
}

TEST_F(CleanBDTest, ListingNeedsAnExistingHistoryAndCopiesNothing) {
  CleanBD reader;
  EXPECT_FALSE(reader.loadExistingBD());
  EXPECT_FALSE(platform::fileExists(CleanBD::databasePath()));

  CleanBD writer;
  ASSERT_TRUE(writer.loadBD());
  writer.insertTableRecord(5, "memoryTable");
  ASSERT_TRUE(reader.loadExistingBD());
  // Read-only: the listing connection cannot change the history.
  EXPECT_EQ(reader.insertTableRecord(6, "memoryTable"), -1);
  EXPECT_EQ(reader.rows("memoryTable")->size(), 1u);
}

// Each writer opens its own connection for each row, as the background inserts do, so they
// contend for SQLite's write lock all the time; every one of them must still get its row in.
TEST_F(CleanBDTest, ConcurrentWritersOnSeparateConnectionsLoseNoRow) {
  // No history yet either: the first writers also race to put the template in place.
  constexpr int kThreads = 8;
  constexpr int kRowsEach = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t, &failures] {
      const std::string_view table = t % 2 == 0 ? "memoryTable" : "storageTable";
      for (int i = 0; i < kRowsEach; ++i) {
        CleanBD history;
        if (!history.loadBD() || history.insertTableRecord(t * 100 + i + 1, table) <= 0) {
          failures.fetch_add(1);
        }
      }
    });
  }
  for (std::thread& writer : writers) writer.join();

  EXPECT_EQ(failures.load(), 0);
  const auto memory = rowsOf("memoryTable");
  const auto storage = rowsOf("storageTable");
  EXPECT_EQ(memory.size() + storage.size(), static_cast<size_t>(kThreads * kRowsEach));
  int64_t sum = 0;
  for (const auto& row : memory) sum += row.cleanMB;
  for (const auto& row : storage) sum += row.cleanMB;
  int64_t expected = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kRowsEach; ++i) expected += t * 100 + i + 1;
  }
  EXPECT_EQ(sum, expected);
}

}  // namespace
}  // namespace tidora
