/*
 * Puts real files, folders, links and FIFOs at a store's path and checks how the inspection, the
 * database opening and the setting aside of damaged files treat them. The helpers build a store
 * whose rows are still in its write-ahead log, and tests then damage one part of it. Inspection is
 * judged by its kind and a piece of its reason, so rewording a reason can break a test here. Each
 * test works in a temporary folder of its own.
 */
#include "platform/db/StoreFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/db/Database.h"
#include "platform/db/DbTestSupport.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using StoreKind = StoreFileState::Kind;

// Adds to the whole file name and leaves the extension, as SQLite names its companions: "store.db"
// becomes "store.db-wal".
fs::path withSuffix(const fs::path& path, std::string_view suffix) {
  return fs::path(path.string() + std::string(suffix));
}

// A store as a process that was killed leaves it at `to`: its rows are in the write-ahead log
// only, copied while its writer still had it open.
void makeStoreLeftByAKilledWriter(const fs::path& to) {
  // The writer works under another name, so that closing it touches its own files and not the copy
  // at `to`.
  const fs::path live = withSuffix(to, ".live");
  Database db = dbtest::openOrFail(live);
  ASSERT_TRUE(db.query("PRAGMA journal_mode = WAL"));
  // With automatic checkpoints off, SQLite does not move the rows from the log into the database
  // file before they are copied.
  ASSERT_TRUE(db.execute("PRAGMA wal_autocheckpoint = 0"));
  ASSERT_TRUE(db.execute("CREATE TABLE hits(x); INSERT INTO hits VALUES (1), (2)"));
  ASSERT_TRUE(fs::exists(withSuffix(live, "-wal")));
  ASSERT_TRUE(copyItem(live, to));
  // The log's index is not copied; SQLite can build it again from the log.
  ASSERT_TRUE(copyItem(withSuffix(live, "-wal"), withSuffix(to, "-wal")));
  // Closing has to come after the copies: the last connection to close normally writes the log
  // into the database and deletes it.
  db.close();
  ASSERT_TRUE(removeItem(live));
}

// Changes the lowest bit of one byte, so the byte is sure to differ. The offset must lie inside
// the file.
void flipByte(const fs::path& path, size_t offset) {
  Data bytes = readFile(path).value();
  ASSERT_LT(offset, bytes.size());
  bytes[offset] ^= 0x01;
  ASSERT_TRUE(writeFileAtomically(path, bytes));
}

class StoreFileTest : public ::testing::Test {
 protected:
  // A new folder for each test, so fixed names such as "store.db" never meet an earlier test's
  // files.
  testing::ScopedTempDir dir_;
};

// Every one of the 32 bytes of a log header counts: a flip of any is a header SQLite would drop
// its log for, and with it every row in it.
TEST_F(StoreFileTest, ALogHeaderChecksOnlyAsSQLiteWroteIt) {
  const fs::path store = dir_ / "store.db";
  makeStoreLeftByAKilledWriter(store);
  const Data log = readFile(withSuffix(store, "-wal")).value();
  ASSERT_GE(log.size(), 32u);
  EXPECT_TRUE(logHeaderChecks(std::span(log.data(), 32)));
  // Bytes 0 to 3 are the magic number, 4 to 7 the version, and 24 to 31 the stored checksum over
  // the first 24. Flipping byte 3 is the subtle case: the magic number still passes, but it now
  // names the other byte order, so the sums no longer match.
  for (size_t offset = 0; offset < 32; ++offset) {
    Data flipped(log.begin(), log.begin() + 32);
    flipped[offset] ^= 0x01;
    EXPECT_FALSE(logHeaderChecks(flipped)) << "byte " << offset;
  }
  // One byte short of a header is refused by its size, before any byte is read.
  EXPECT_FALSE(logHeaderChecks(std::span(log.data(), 31)));
}

TEST_F(StoreFileTest, TellsWhatStandsAtAStoresPath) {
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> make;
    StoreKind kind;
    // An empty part is found in every string, so those cases check the kind alone.
    std::string reason;  // a part of the reason; empty for none
  };
  // The returned function keeps its own copy of the bytes, since it runs after the table is built.
  const auto writeBytes = [](std::string bytes) {
    return [bytes](const fs::path& path) { ASSERT_TRUE(writeFileAtomically(path, bytes)); };
  };
  // `flip` is the offset of the log byte to change; SIZE_MAX leaves the log whole.
  const auto leftByAKilledWriter = [](size_t flip) {
    return [flip](const fs::path& path) {
      makeStoreLeftByAKilledWriter(path);
      if (flip != SIZE_MAX) flipByte(withSuffix(path, "-wal"), flip);
    };
  };
  // The header cut short has the right first 16 bytes, but 19 in all, under the 100 a database
  // header takes. Offset 24 hits the stored checksum and offset 3 the magic number's byte order
  // bit, so both end in the same reason.
  const Case cases[] = {
      {"nothing", [](const fs::path&) {}, StoreKind::kAbsent, ""},
      {"an empty file, a store not made yet", writeBytes(""), StoreKind::kStore, ""},
      {"junk", writeBytes("these are no pages"), StoreKind::kDamaged, "is no SQLite database"},
      {"a header cut short", writeBytes(std::string("SQLite format 3\0", 16) + "cut"),
       StoreKind::kDamaged, "is no SQLite database"},
      {"a store whose rows are in its log", leftByAKilledWriter(SIZE_MAX), StoreKind::kStore, ""},
      {"a log whose header checksum is flipped", leftByAKilledWriter(24), StoreKind::kDamaged,
       "write-ahead log whose header is damaged"},
      {"a log whose magic number is flipped", leftByAKilledWriter(3), StoreKind::kDamaged,
       "write-ahead log whose header is damaged"},
      {"a log shorter than its header holds nothing",
       [](const fs::path& path) {
         makeStoreLeftByAKilledWriter(path);
         // Five bytes are fewer than the 32 of a log header, so the log can hold no frame and the
         // store is still good.
         ASSERT_TRUE(writeFileAtomically(withSuffix(path, "-wal"), std::string("short")));
       },
       StoreKind::kStore, ""},
      {"an empty file beside a log with frames",
       [](const fs::path& path) {
         makeStoreLeftByAKilledWriter(path);
         // The log stays whole: it alone turns an empty file from a store not made yet into a
         // damaged one.
         ASSERT_TRUE(writeFileAtomically(path, std::string()));
       },
       StoreKind::kDamaged, "is empty beside a write-ahead log"},
      {"a FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       StoreKind::kUnusable, "is a FIFO, not a regular file"},
      {"a folder", [](const fs::path& path) { ASSERT_TRUE(createDirectories(path)); },
       StoreKind::kUnusable, "is a folder, not a regular file"},
      {"a link to nothing",
       [](const fs::path& path) { fs::create_symlink(path.string() + ".gone", path); },
       StoreKind::kUnusable, "is a symbolic link that leads nowhere"},
      {"a FIFO for a log",
       [](const fs::path& path) {
         makeStoreLeftByAKilledWriter(path);
         ASSERT_TRUE(removeItem(withSuffix(path, "-wal")));
         // The database file itself is good; the log's path is looked at by the same rules, and
         // its FIFO makes the store unusable. The real log is removed first because mkfifo fails
         // where a file exists.
         ASSERT_EQ(::mkfifo(withSuffix(path, "-wal").c_str(), 0600), 0);
       },
       StoreKind::kUnusable, "has a write-ahead log that cannot be used: "},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A path for each case keeps one case's log from standing beside the next case's store.
    const fs::path path = dir_ / ("store-" + std::to_string(round++) + ".db");
    c.make(path);
    const StoreFileState state = inspectStoreFile(path);
    EXPECT_EQ(state.kind, c.kind) << state.reason;
    EXPECT_NE(state.reason.find(c.reason), std::string::npos) << state.reason;
  }
}

TEST_F(StoreFileTest, AFileThatMayNotBeReadIsUnusableAndLeftAsItIs) {
  // Permission bits do not stop root, so the refusal could not be seen.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const fs::path path = dir_ / "store.db";
  ASSERT_TRUE(writeFileAtomically(path, std::string("whatever it holds")));
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  const StoreFileState state = inspectStoreFile(path);
  // The content is no database, but it cannot be read, so the file is unusable and not damaged: a
  // damaged one would be replaced.
  EXPECT_EQ(state.kind, StoreKind::kUnusable);
  EXPECT_NE(state.reason.find("Permission denied"), std::string::npos) << state.reason;
  Database db;
  EXPECT_FALSE(db.open(path, Database::OpenMode::ReadWriteCreate));
  EXPECT_NE(db.lastError().message.find("Permission denied"), std::string::npos)
      << db.lastError().toString();
}

// SQLite opens a FIFO and then waits for ever on its first read: every mode is refused at once,
// naming the file and what it is.
TEST_F(StoreFileTest, ADatabaseIsNeverOpenedOnAFifo) {
  const fs::path fifo = dir_ / "store.db";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const auto mode : {Database::OpenMode::ReadWriteCreate, Database::OpenMode::ReadWrite,
                          Database::OpenMode::ReadOnly}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Database db;
    EXPECT_FALSE(db.open(fifo, mode));
    EXPECT_EQ(db.lastError().code, SQLITE_CANTOPEN);
    EXPECT_NE(db.lastError().message.find(fifo.string() + " is a FIFO, not a regular file"),
              std::string::npos)
        << db.lastError().toString();
  }
}

// A damaged store goes aside with every file SQLite keeps beside it, each under the copy's
// number, so that the log and journal holding its latest rows are kept with it.
TEST_F(StoreFileTest, ADamagedStoreGoesAsideWithEveryCompanion) {
  const fs::path path = dir_ / "hits.sql";
  // Only a journal of an earlier copy stands here, with no ".damaged" file, to show that one taken
  // companion name rules out the whole number.
  ASSERT_TRUE(writeFileAtomically(withSuffix(path, ".damaged-journal"), std::string("older")));
  // The empty suffix is the store itself. Each file's content names its suffix, so a mix-up
  // between them would show below.
  for (const std::string_view companion : {"", "-wal", "-journal", "-shm"}) {
    ASSERT_TRUE(writeFileAtomically(withSuffix(path, companion), "junk" + std::string(companion)));
  }
  ::testing::internal::CaptureStderr();
  const auto aside = keepDamagedStoredFile(path, sqliteStoreRules("analytics hits", ".damaged"));
  ::testing::internal::GetCapturedStderr();
  // ".damaged" is taken by an earlier copy's journal.
  ASSERT_EQ(aside, withSuffix(path, ".damaged.1"));
  for (const std::string_view companion : {"", "-wal", "-journal", "-shm"}) {
    SCOPED_TRACE(companion);
    EXPECT_FALSE(fs::exists(withSuffix(path, companion)));
    EXPECT_EQ(readFileString(withSuffix(*aside, companion)), "junk" + std::string(companion));
  }
  // The earlier copy's journal is not overwritten by the new one.
  EXPECT_EQ(readFileString(withSuffix(path, ".damaged-journal")), "older");
}

}  // namespace
}  // namespace platform
