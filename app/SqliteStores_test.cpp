// Every SQLite store of the home meets what may stand at its path the same way: nothing there
// makes a new store; what is no regular file is refused at once and left as it is; a damaged
// file is kept whole, with each file SQLite keeps beside it, under one number, and a new store
// takes its place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/db/Database.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TestSupport.h"
#include "sdk/analytics/MAIDataStore.h"
#include "src/clean/CleanBD.h"

namespace tidora::app {
namespace {

namespace fs = std::filesystem;

fs::path withSuffix(const fs::path& path, std::string_view suffix) {
  return fs::path(path.string() + std::string(suffix));
}

struct Store {
  const char* name;
  std::function<fs::path()> file;
  std::function<bool()> open;  // opens the store as the app does; true when it is open
  std::string mark;
};

const Store kStores[] = {
    {"history", [] { return CleanBD::databasePath(); }, [] { return CleanBD().loadBD(); },
     ".corrupt"},
    {"analytics hits", [] { return MAIDataStore::defaultPath(); },
     [] { return MAIDataStore::dataStoreWithPath(MAIDataStore::defaultPath()) != nullptr; },
     std::string(MAIDataStore::kDamagedFileMark)},
};

// A database as a writer that was killed leaves it, its latest rows in its write-ahead log, with
// one byte of the log's header flipped.
void writeStoreWithADamagedLog(const fs::path& path) {
  const fs::path live = withSuffix(path, ".live");
  platform::Database db;
  ASSERT_TRUE(db.open(live));
  ASSERT_TRUE(db.query("PRAGMA journal_mode = WAL"));
  ASSERT_TRUE(db.execute("PRAGMA wal_autocheckpoint = 0"));
  ASSERT_TRUE(db.execute("CREATE TABLE rows(x); INSERT INTO rows VALUES (1), (2)"));
  ASSERT_TRUE(platform::copyItem(live, path));
  platform::Data log = platform::readFile(withSuffix(live, "-wal")).value();
  log.at(24) ^= 0x01;
  ASSERT_TRUE(platform::writeFileAtomically(withSuffix(path, "-wal"), log));
  db.close();
  for (const std::string_view suffix : {"", "-wal", "-shm"}) {
    ASSERT_TRUE(platform::removeItem(withSuffix(live, suffix)));
  }
}

TEST(SqliteStoresTest, EachStoreMeetsWhatStandsAtItsPathTheSameWay) {
  enum class Outcome { kNewStore, kRefused, kKept };
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> make;
    Outcome outcome;
    // The companions that stand beside the file, each to be kept with it.
    std::vector<std::string_view> companions = {};
  };
  const auto junkWith = [](std::vector<std::string_view> companions) {
    return [companions](const fs::path& path) {
      ASSERT_TRUE(platform::writeFileAtomically(path, std::string("no pages at all")));
      for (const std::string_view companion : companions) {
        ASSERT_TRUE(platform::writeFileAtomically(withSuffix(path, companion),
                                                  "junk" + std::string(companion)));
      }
    };
  };
  const Case cases[] = {
      {"nothing", [](const fs::path&) {}, Outcome::kNewStore},
      {"a FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       Outcome::kRefused},
      {"a folder", [](const fs::path& path) { ASSERT_TRUE(platform::createDirectories(path)); },
       Outcome::kRefused},
      {"junk", junkWith({}), Outcome::kKept},
      {"junk with a log", junkWith({"-wal", "-shm"}), Outcome::kKept, {"-wal", "-shm"}},
      {"junk with a journal", junkWith({"-journal"}), Outcome::kKept, {"-journal"}},
      {"a store whose log header is damaged", writeStoreWithADamagedLog, Outcome::kKept, {"-wal"}},
  };
  for (const Store& store : kStores) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(store.name) + ": " + c.label);
      const platform::testing::ScopedSandbox home;
      const fs::path file = store.file();
      ASSERT_TRUE(platform::createDirectories(file.parent_path()));
      c.make(file);
      std::optional<platform::Data> fileBefore;
      std::vector<platform::Data> before;
      if (c.outcome == Outcome::kKept) {
        fileBefore = platform::readFile(file);
        for (const std::string_view companion : c.companions) {
          before.push_back(platform::readFile(withSuffix(file, companion)).value());
        }
      }
      ::testing::internal::CaptureStderr();
      const bool opened = store.open();
      const std::string said = ::testing::internal::GetCapturedStderr();
      const fs::path copy = withSuffix(file, store.mark);
      EXPECT_EQ(opened, c.outcome != Outcome::kRefused);
      EXPECT_EQ(fs::exists(copy), c.outcome == Outcome::kKept) << said;
      switch (c.outcome) {
        case Outcome::kNewStore:
          EXPECT_TRUE(fs::is_regular_file(file));
          break;
        case Outcome::kRefused: {
          struct stat st {};
          ASSERT_EQ(::lstat(file.c_str(), &st), 0);
          EXPECT_FALSE(S_ISREG(st.st_mode));
          break;
        }
        case Outcome::kKept:
          EXPECT_NE(said.find("it is kept as " + copy.string() + " "), std::string::npos) << said;
          EXPECT_EQ(platform::readFile(copy), fileBefore);
          for (size_t i = 0; i < c.companions.size(); ++i) {
            SCOPED_TRACE(c.companions[i]);
            EXPECT_EQ(platform::readFile(withSuffix(copy, c.companions[i])), before[i]);
          }
          break;
      }
    }
  }
}

// A store that may not be read is the store's trouble, not a damaged file: it is left byte for
// byte, with no copy, and nothing is opened in its place.
TEST(SqliteStoresTest, AStoreThatMayNotBeReadIsLeftAsItIs) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  for (const Store& store : kStores) {
    SCOPED_TRACE(store.name);
    const platform::testing::ScopedSandbox home;
    const fs::path file = store.file();
    ASSERT_TRUE(platform::createDirectories(file.parent_path()));
    ASSERT_TRUE(platform::writeFileAtomically(file, std::string("rows we cannot see")));
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    EXPECT_FALSE(store.open());
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(platform::readFileString(file), "rows we cannot see");
    EXPECT_FALSE(fs::exists(withSuffix(file, store.mark)));
  }
}

}  // namespace
}  // namespace tidora::app
