// What `tidora history` shows: kept rows oldest first on the local clock with the totals from
// the user defaults, a line of its own when nothing has been kept, and the totals with a failure
// rather than a repair when the history file cannot be read.
#include "src/clean/CleanHistoryListing.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "src/clean/CleanBD.h"

namespace tidora {
namespace {

class CleanHistoryListingTest : public ::testing::Test {
 protected:
  CleanHistoryListingTest() {
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    defaults.setInteger("totalmemoryMB", 168);
    defaults.setInteger("lastmemoryMB", 45);
    defaults.setInteger("totalstorageMB", 1800);
  }

  std::string header() const { return "History (" + CleanBD::databasePath().string() + ")\n"; }

  static constexpr const char* kTotals =
      "Totals\n"
      "  memory boosted   168.0 MB (last boost 45.0 MB)\n"
      "  storage cleaned  1.76 GB\n";

  platform::testing::ScopedSandbox sandbox_;
  // 2023-11-14 22:13:20 UTC
  platform::testing::ScopedVirtualClock clock_{1700000000.0};
  platform::testing::ScopedTimeZone zone_{"JST-9"};
};

TEST_F(CleanHistoryListingTest, RowsOldestFirstOnTheLocalClockThenTheTotals) {
  {
    CleanBD history;
    ASSERT_TRUE(history.loadBD());
    clock_->advance(3600);
    ASSERT_GT(history.insertTableRecord(45, "memoryTable"), 0);
    // A row written while the clock stood earlier still comes first.
    clock_->set(1700000000.0);
    ASSERT_GT(history.insertTableRecord(123, "memoryTable"), 0);
    ASSERT_GT(history.insertTableRecord(1500, "storageTable"), 0);
  }
  const auto listing = describeCleanHistory();
  EXPECT_EQ(listing.historyError, "");
  EXPECT_EQ(listing.text, header() +
                              "Memory boosts (2)\n"
                              "  2023-11-15 07:13:20    123.0 MB\n"
                              "  2023-11-15 08:13:20     45.0 MB\n"
                              "Storage cleans (1)\n"
                              "  2023-11-15 07:13:20     1.46 GB\n" +
                              kTotals);
}

TEST_F(CleanHistoryListingTest, NothingKeptSaysSoAndCreatesNothing) {
  const auto listing = describeCleanHistory();
  EXPECT_EQ(listing.historyError, "");
  EXPECT_EQ(listing.text,
            header() + "No history yet: no boost or clean has been kept.\n" + kTotals);
  // Looking makes no folder for the history or the settings either.
  EXPECT_FALSE(platform::fileExists(sandbox_ / "Documents"));
  EXPECT_FALSE(platform::fileExists(sandbox_ / "Library"));

  // A history with both tables still empty reads the same way, with the empty tables shown.
  {
    CleanBD history;
    ASSERT_TRUE(history.loadBD());
  }
  const auto empty = describeCleanHistory();
  EXPECT_EQ(empty.historyError, "");
  EXPECT_EQ(empty.text, header() +
                            "No history yet: no boost or clean has been kept.\n"
                            "Memory boosts (0)\n  none\n"
                            "Storage cleans (0)\n  none\n" +
                            kTotals);
}

// A history file of no bytes holds no entries; it is neither unreadable nor changed by looking.
TEST_F(CleanHistoryListingTest, EmptyHistoryFileIsAHistoryWithNoEntries) {
  const auto path = CleanBD::databasePath();
  ASSERT_TRUE(platform::createDirectories(path.parent_path()));
  ASSERT_TRUE(platform::writeFileAtomically(path, ""));

  const auto listing = describeCleanHistory();
  EXPECT_EQ(listing.historyError, "");
  EXPECT_EQ(listing.text, header() +
                              "No history yet: no boost or clean has been kept.\n"
                              "Memory boosts (0)\n  none\n"
                              "Storage cleans (0)\n  none\n" +
                              kTotals);
  EXPECT_EQ(platform::fileSize(path), 0u);
}

TEST_F(CleanHistoryListingTest, UnreadableHistoryStillGivesTheTotalsAndIsLeftAsItIs) {
  const std::string garbage(1024, 'q');
  const auto path = CleanBD::databasePath();
  ASSERT_TRUE(platform::createDirectories(path.parent_path()));
  ASSERT_TRUE(platform::writeFileAtomically(path, garbage));

  const auto listing = describeCleanHistory();
  EXPECT_NE(listing.historyError.find(path.string()), std::string::npos) << listing.historyError;
  EXPECT_EQ(listing.text, header() +
                              "The history cannot be read: the next boost or clean that keeps a "
                              "result sets the file aside and starts a new one.\n" +
                              kTotals);
  EXPECT_EQ(platform::readFileString(path), garbage);
  EXPECT_FALSE(platform::fileExists(path.string() + ".corrupt"));
}

}  // namespace
}  // namespace tidora
