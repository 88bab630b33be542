#include "publish/QVStat/QVStatV5RecordStore.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TestSupport.h"
#include "publish/QVStat/QVStatV5RecordAddActions.h"

namespace tidora {
namespace {

using platform::Date;
using platform::Value;
namespace fs = std::filesystem;

constexpr double kNow = 1700000000.0;  // 2023-11-14 22:13:20 UTC
constexpr double kDay = 86400.0;
constexpr char kPage[] = "iphone_tidora_page_enter";
constexpr char kFunc[] = "iphone_tidora_func_using";

// A sandbox home, a virtual clock and UTC, with a recorder whose registry the test fills.
class QVStatV5StoreTest : public ::testing::Test {
 protected:
  std::shared_ptr<QVStatV5Record> record(const std::string& name, Value::Dictionary values = {},
                                         double secondsAgo = 0) {
    auto r = std::make_shared<QVStatV5Record>(nullptr, name, Date{clock_->seconds() - secondsAgo});
    r->addValues(values);
    return r;
  }
  void add(const std::string& name, Value::Dictionary values = {}) {
    recorder_->addRecord(record(name, std::move(values)));
  }
  fs::path cacheFile(const std::string& name) const {
    return sandbox_ / "Documents" / "v5_cache" / name;
  }
  // The "records" array of a cache file as written; null when the file is missing or odd.
  Value fileRecords(const std::string& name) const {
    auto file = platform::readPropertyListFile(cacheFile(name));
    return file ? (*file)["records"] : Value();
  }
  // Writes `bytes` at `path` inside the sandbox home, making the folders on the way.
  void writeFile(const fs::path& path, std::string_view bytes) const {
    ASSERT_TRUE(platform::createDirectories(path.parent_path()));
    ASSERT_TRUE(platform::writeFileAtomically(path, bytes));
  }
  void writeCacheFile(const std::string& name, const Value& content) const {
    auto bytes = platform::serializePropertyList(content, platform::PlistFormat::Binary);
    ASSERT_TRUE(bytes);
    writeFile(cacheFile(name),
              std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  }
  // A fresh recorder over the same registry, as after a restart: it knows only the files.
  void restart() { recorder_ = std::make_unique<QVStatV5Recorder>(registry_); }
  std::vector<int64_t> timesOf(const QVStatV5RecordList& records) const {
    std::vector<int64_t> times;
    for (const auto& r : records) times.push_back(r->valueForKey("times")->asInteger().value());
    return times;
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{kNow};
  platform::testing::ScopedTimeZone zone_{"UTC0"};
  std::shared_ptr<QVStatV5RecordActionManager> registry_ =
      std::make_shared<QVStatV5RecordActionManager>();
  std::unique_ptr<QVStatV5Recorder> recorder_ = std::make_unique<QVStatV5Recorder>(registry_);
};

TEST_F(QVStatV5StoreTest, SavedRecordsComeBackAfterARestart) {
  add(kPage, {{"page", "home"}, {"times", 2}, {"rate", 0.5}});
  add(kFunc, {{"func", "boost"}});
  add(kPage, {{"page", "settings"}});
  ASSERT_TRUE(recorder_->modified());
  recorder_->saveAll();
  EXPECT_FALSE(recorder_->modified());
  const QVStatV5RecordList before = recorder_->allRecords();

  const Value onDisk = fileRecords(kPage);
  ASSERT_EQ(onDisk.size(), 2u);
  EXPECT_EQ(onDisk[0]["page"], Value("home"));
  EXPECT_EQ(onDisk[1]["actionname"], Value(kPage));

  // What a crash in the middle of an atomic write leaves beside the files is no collection.
  ASSERT_TRUE(platform::copyItem(cacheFile(kPage), cacheFile(std::string(kPage) + ".tmp-Ab12Cd")));
  restart();
  const QVStatV5RecordList after = recorder_->allRecords();
  ASSERT_EQ(after.size(), 3u);
  ASSERT_EQ(before.size(), 3u);
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(Value(after[i]->toDictionary()), Value(before[i]->toDictionary())) << i;
  }
}

TEST_F(QVStatV5StoreTest, NamesWithArgumentsShareTheFileAndTheRuleOfTheirStoredName) {
  registry_->addAction(QVStatAccumulationV5RecordAddAction::actionWithAccumulationName("times"),
                       kQVStatV5AddActionType, std::string(kFunc) + "#boost");
  EXPECT_TRUE(registry_->hasActionOfRecordName(kFunc));
  EXPECT_FALSE(registry_->hasActionOfRecordName(std::string(kFunc) + "#boost"));

  add(std::string(kFunc) + "#with_args", {{"times", 1}});
  add(kFunc, {{"times", 2}});
  recorder_->saveAll();

  EXPECT_EQ(platform::listDirectory(sandbox_ / "Documents" / "v5_cache"),
            std::vector<std::string>{kFunc});
  const Value onDisk = fileRecords(kFunc);
  ASSERT_EQ(onDisk.size(), 1u);
  EXPECT_EQ(onDisk[0]["times"], Value(3));
}

TEST_F(QVStatV5StoreTest, RegistryFilesOneRulePerNameAndType) {
  auto first = QVStatDefaultV5RecordAddAction::action();
  auto second = QVStatOnlyOneV5RecordAddAction::action();
  registry_->addAction(first, kQVStatV5AddActionType, kPage);
  registry_->addAction(second, kQVStatV5AddActionType, kPage);
  registry_->addAction(nullptr, kQVStatV5AddActionType, kFunc);
  registry_->addAction(first, "OTHER", kPage);
  EXPECT_EQ(registry_->actionForRecordName(kPage, kQVStatV5AddActionType), second);
  EXPECT_FALSE(registry_->hasActionOfRecordName(kFunc));

  registry_->removeForRecordName(kPage, kQVStatV5AddActionType);
  EXPECT_EQ(registry_->actionForRecordName(kPage, kQVStatV5AddActionType), nullptr);
  EXPECT_EQ(registry_->actionForRecordName(kPage, "OTHER"), first);
  registry_->removeForRecordName(kPage);
  EXPECT_FALSE(registry_->hasActionOfRecordName(kPage));
}

// Something filed under "ADD" that is no merge rule leaves the name to the append rule.
TEST_F(QVStatV5StoreTest, AnEntryThatIsNoAddRuleAppends) {
  registry_->addAction(std::make_shared<QVStatV5RecordAction>(), kQVStatV5AddActionType, kPage);
  add(kPage, {{"times", 1}});
  add(kPage, {{"times", 1}});
  EXPECT_EQ(recorder_->allRecords().size(), 2u);
}

TEST_F(QVStatV5StoreTest, RecordsWithoutAUsableNameAreNotAdded) {
  for (const char* name : {"", "#args", "..", "../escape", "a/b", "x.tmp-123456"}) {
    add(name, {{"times", 1}});
  }
  recorder_->addRecord(nullptr);
  recorder_->addRecord(std::make_shared<QVStatV5Record>());
  EXPECT_FALSE(recorder_->modified());
  recorder_->saveAll();
  EXPECT_TRUE(recorder_->allRecords().empty());
  EXPECT_FALSE(platform::fileExists(sandbox_ / "Documents" / "escape"));
}

// The file system ends a name at a zero byte, so such a name would read and write the file of
// the name before it: its records would be listed, and sent, a second time.
TEST_F(QVStatV5StoreTest, ANameWithAZeroByteNeverReachesAnotherNamesFile) {
  add(kPage, {{"times", 1}});
  recorder_->saveAll();
  restart();

  const std::string aliased = std::string(kPage) + std::string(1, '\0') + "x";
  add(aliased, {{"times", 2}});
  recorder_->saveAll();
  EXPECT_EQ(timesOf(recorder_->allRecords()), (std::vector<int64_t>{1}));
  recorder_->clearAllRecords();
  restart();
  EXPECT_TRUE(recorder_->allRecords().empty());
}

TEST_F(QVStatV5StoreTest, RecordsSevenDaysOldAreDroppedOnLoad) {
  struct Case {
    const char* title;
    Value entry;
    bool kept;
  };
  auto at = [](double daysAgo) {
    return Value(Value::Dictionary{
        {"actionname", kPage}, {"actiontime", Date{kNow - daysAgo * kDay}}, {"daysAgo", daysAgo}});
  };
  const Case cases[] = {
      {"6.9 days old", at(6.9), true},
      {"7.0 days old", at(7.0), false},
      {"a week and more", at(30), false},
      {"a few seconds", at(0.0001), true},
      {"from the future", at(-1), true},
      {"no time", Value(Value::Dictionary{{"actionname", kPage}}), false},
      {"time that is no date", Value(Value::Dictionary{{"actiontime", "yesterday"}}), false},
      {"not a dictionary", Value("records"), false},
  };
  Value::Array entries;
  for (const Case& c : cases) entries.push_back(c.entry);
  writeCacheFile(kPage, Value(Value::Dictionary{{"records", entries}}));

  const QVStatV5RecordList loaded = recorder_->allRecords();
  std::vector<Value> kept;
  for (const auto& r : loaded) kept.push_back(*r->valueForKey("daysAgo"));
  std::vector<Value> expected;
  for (const Case& c : cases) {
    if (c.kept) expected.push_back(c.entry["daysAgo"]);
  }
  EXPECT_EQ(kept, expected);
}

// A time an upload line cannot write (its milliseconds do not fit a 64-bit integer) comes only
// from a damaged file; such a record is dropped on load like one without a time.
TEST_F(QVStatV5StoreTest, ATimeNoUploadLineCanWriteIsDroppedOnLoad) {
  Value::Array entries;
  for (double seconds : {kNow - 60, 1e18, 1e300, std::numeric_limits<double>::infinity()}) {
    entries.push_back(
        Value(Value::Dictionary{{"actionname", kPage}, {"actiontime", Date{seconds}}}));
  }
  writeCacheFile(kPage, Value(Value::Dictionary{{"records", entries}}));

  const QVStatV5RecordList loaded = recorder_->allRecords();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0]->description(),
            "actionname=iphone_tidora_page_enter&actiontime=1699999940000");
}

// A file that reads as no record list is kept beside the new one for a look, and said in one line
// naming both, as the home's other damaged files are; the copy is never taken for a collection.
TEST_F(QVStatV5StoreTest, AnOddCacheFileIsSetAsideAndReplacedByTheNextSave) {
  struct Case {
    const char* title;
    std::string bytes;
    bool damaged = true;  // no property-list dictionary
  };
  const auto plist = [](const Value& v) {
    auto bytes = platform::serializePropertyList(v, platform::PlistFormat::Xml);
    return std::string(bytes->begin(), bytes->end());
  };
  const Case cases[] = {
      {"an array", plist(Value(Value::Array{Value(Value::Dictionary{{"actionname", kPage}})}))},
      {"a string", plist(Value("records"))},
      {"not a property list", "\x01\x02 not a plist"},
      {"empty", ""},
      {"records that is no array", plist(Value(Value::Dictionary{{"records", "x"}})), false},
  };
  const fs::path file = cacheFile(kPage);
  const fs::path aside = file.string() + ".corrupt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    restart();
    platform::removeItem(aside);
    writeFile(file, c.bytes);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(recorder_->allRecords().empty());
    const std::string said = ::testing::internal::GetCapturedStderr();
    if (c.damaged) {
      EXPECT_NE(said.find("the statistics records file " + file.string() +
                          " cannot be read; it is kept as " + aside.string()),
                std::string::npos)
          << said;
      EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
      EXPECT_EQ(platform::readFileString(aside), c.bytes);
    } else {
      EXPECT_EQ(said, "");
    }

    add(kPage, {{"page", "new"}});
    recorder_->saveAll();
    const Value onDisk = fileRecords(kPage);
    ASSERT_EQ(onDisk.size(), 1u);
    EXPECT_EQ(onDisk[0]["page"], Value("new"));
    restart();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(recorder_->allRecords().size(), 1u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(platform::listDirectory(file.parent_path()).size(), c.damaged ? 2u : 1u);
  }
}

TEST_F(QVStatV5StoreTest, KeepLatestDeletesTheFileUntilTheNextSave) {
  registry_->addAction(QVStatOnlyOneV5RecordAddAction::action(), kQVStatV5AddActionType, kPage);
  add(kPage, {{"v", 1}});
  recorder_->saveAll();
  ASSERT_TRUE(platform::fileExists(cacheFile(kPage)));
  add(kPage, {{"v", 2}});
  EXPECT_FALSE(platform::fileExists(cacheFile(kPage)));
  recorder_->saveAll();
  const Value onDisk = fileRecords(kPage);
  ASSERT_EQ(onDisk.size(), 1u);
  EXPECT_EQ(onDisk[0]["v"], Value(2));
}

// Whether the collection is still in memory shows when its file disappears behind its back.
TEST_F(QVStatV5StoreTest, SavesDropTheCollectionsFromMemoryEvery120Seconds) {
  add(kPage);
  recorder_->saveAll();  // the first save of a process drops
  ASSERT_TRUE(platform::removeItem(cacheFile(kPage)));
  EXPECT_TRUE(recorder_->allRecords().empty());

  add(kPage);
  clock_->advance(60);
  recorder_->saveAll();  // 60 seconds after the drop: kept
  ASSERT_TRUE(platform::removeItem(cacheFile(kPage)));
  EXPECT_EQ(recorder_->allRecords().size(), 1u);

  clock_->advance(60);
  recorder_->saveAll();  // 120 seconds: dropped; nothing was modified, so nothing rewritten
  EXPECT_TRUE(recorder_->allRecords().empty());
}

// A folder in the way of the cache file makes every write of it fail.
TEST_F(QVStatV5StoreTest, AFailedWriteKeepsTheRecordsAndTriesAgain) {
  writeFile(cacheFile(kPage) / "blocker", "x");
  add(kPage, {{"page", "home"}});
  recorder_->saveAll();  // first save: a drop is due, but the unsaved collection stays
  EXPECT_TRUE(recorder_->modified());
  clock_->advance(200);
  recorder_->saveAll();
  EXPECT_TRUE(recorder_->modified());
  ASSERT_EQ(recorder_->allRecords().size(), 1u);

  ASSERT_TRUE(platform::removeItem(cacheFile(kPage)));
  recorder_->saveAll();
  EXPECT_FALSE(recorder_->modified());
  const Value onDisk = fileRecords(kPage);
  ASSERT_EQ(onDisk.size(), 1u);
  EXPECT_EQ(onDisk[0]["page"], Value("home"));
}

TEST_F(QVStatV5StoreTest, ARecordAPropertyListCannotHoldDoesNotKeepTheOthersOffTheDisk) {
  add(kPage, {{"page", "home"}});
  add(kPage, {{"list", Value::Array{Value(1), Value()}}});
  add(kPage, {{"page", "set"}});
  recorder_->saveAll();
  EXPECT_FALSE(recorder_->modified());
  const Value onDisk = fileRecords(kPage);
  ASSERT_EQ(onDisk.size(), 2u);
  EXPECT_EQ(onDisk[0]["page"], Value("home"));
  EXPECT_EQ(onDisk[1]["page"], Value("set"));
}

TEST_F(QVStatV5StoreTest, ClearAllRecordsLeavesNoFileBehind) {
  add(kPage);
  add(kFunc);
  recorder_->saveAll();
  add(kPage);  // reloaded into memory
  recorder_->clearAllRecords();
  EXPECT_TRUE(platform::listDirectory(sandbox_ / "Documents" / "v5_cache").empty());
  EXPECT_TRUE(recorder_->allRecords().empty());
  EXPECT_FALSE(recorder_->modified());
}

TEST_F(QVStatV5StoreTest, RecordsAddedDuringAnUploadSurviveIt) {
  registry_->addAction(QVStatAccumulationV5RecordAddActionEx::actionWithKeyField("page", "times"),
                       kQVStatV5AddActionType, kPage);
  add(kPage, {{"page", "home"}, {"times", 1}});
  add(kPage, {{"page", "home"}, {"times", 1}});
  add(kPage, {{"page", "set"}, {"times", 1}});
  recorder_->saveAll();

  const QVStatV5RecordList batch = recorder_->beginUpload();
  EXPECT_EQ(timesOf(batch), (std::vector<int64_t>{2, 1}));
  EXPECT_TRUE(recorder_->beginUpload().empty());  // one upload at a time

  // Same page, same day: the records in flight stay as sent, a new record starts the key.
  add(kPage, {{"page", "home"}, {"times", 1}});
  add(kPage, {{"page", "home"}, {"times", 4}});
  EXPECT_EQ(timesOf(batch), (std::vector<int64_t>{2, 1}));

  recorder_->finishUpload(true);
  EXPECT_EQ(timesOf(recorder_->allRecords()), (std::vector<int64_t>{5}));
  EXPECT_EQ(fileRecords(kPage).size(), 1u);

  // The index forgets the records sent: "home" folds into the survivor, "set" starts anew.
  add(kPage, {{"page", "home"}, {"times", 1}});
  add(kPage, {{"page", "set"}, {"times", 3}});
  EXPECT_EQ(timesOf(recorder_->allRecords()), (std::vector<int64_t>{6, 3}));
  recorder_->saveAll();
  restart();
  EXPECT_EQ(timesOf(recorder_->beginUpload()), (std::vector<int64_t>{6, 3}));
}

TEST_F(QVStatV5StoreTest, ADropDuringAnUploadDoesNotSendTwice) {
  add(kPage, {{"times", 1}});
  add(kFunc, {{"times", 1}});
  recorder_->saveAll();

  const QVStatV5RecordList batch = recorder_->beginUpload();
  ASSERT_EQ(batch.size(), 2u);
  add(kFunc, {{"times", 7}});
  clock_->advance(300);
  recorder_->saveAll();  // a drop is due while the upload runs
  recorder_->finishUpload(true);

  // The sent collection with nothing new is gone from disk; the other keeps only the new record.
  EXPECT_FALSE(platform::fileExists(cacheFile(kPage)));
  EXPECT_EQ(fileRecords(kFunc).size(), 1u);
  EXPECT_EQ(timesOf(recorder_->beginUpload()), (std::vector<int64_t>{7}));
}

// After the host took the records, the disk refuses to write or delete their files (it is full,
// say). The records sent must not come back from the old files: the collections stay in memory
// until a save can write them.
TEST_F(QVStatV5StoreTest, ARemovalTheDiskRefusesIsWrittenLaterNotSentAgain) {
  add(kPage, {{"times", 1}});
  add(kFunc, {{"times", 2}});
  recorder_->saveAll();
  ASSERT_EQ(recorder_->beginUpload().size(), 2u);
  add(kFunc, {{"times", 3}});
  add(kPage, {{"times", 4}});
  recorder_->saveAll();  // the records in flight and the new ones are all on disk now

  // The cache folder turns into a file: nothing in it can be written or deleted.
  const fs::path folder = sandbox_ / "Documents" / "v5_cache";
  const fs::path aside = sandbox_ / "Documents" / "aside";
  fs::rename(folder, aside);
  writeFile(folder, "not a folder");
  recorder_->finishUpload(true);
  clock_->advance(200);
  recorder_->saveAll();  // a drop is due
  EXPECT_TRUE(recorder_->modified());

  // The disk comes back with the files as the refused writes left them.
  ASSERT_TRUE(platform::removeItem(folder));
  fs::rename(aside, folder);
  EXPECT_EQ(timesOf(recorder_->allRecords()), (std::vector<int64_t>{3, 4}));
  recorder_->saveAll();
  EXPECT_FALSE(recorder_->modified());
  restart();
  EXPECT_EQ(timesOf(recorder_->allRecords()), (std::vector<int64_t>{3, 4}));
}

TEST_F(QVStatV5StoreTest, AnEmptiedCollectionWhoseFileCannotGoIsNotSentAgain) {
  add(kPage, {{"times", 1}});
  recorder_->saveAll();
  ASSERT_EQ(recorder_->beginUpload().size(), 1u);
  {
    // The file cannot be deleted or rewritten while the host takes its one record.
    const platform::testing::ScopedImmutable stuck(cacheFile(kPage));
    if (!stuck.made()) GTEST_SKIP() << "files cannot be made immutable here";
    recorder_->finishUpload(true);
    clock_->advance(200);
    recorder_->saveAll();  // a drop is due
    EXPECT_TRUE(recorder_->modified());
    EXPECT_TRUE(recorder_->allRecords().empty());
  }
  recorder_->saveAll();
  EXPECT_FALSE(recorder_->modified());
  restart();
  EXPECT_TRUE(recorder_->allRecords().empty());
}

TEST_F(QVStatV5StoreTest, AnUploadNotSentKeepsEverythingAndMergesAgain) {
  registry_->addAction(QVStatAccumulationV5RecordAddAction::actionWithAccumulationName("times"),
                       kQVStatV5AddActionType, kPage);
  add(kPage, {{"times", 1}});
  const QVStatV5RecordList batch = recorder_->beginUpload();
  ASSERT_EQ(batch.size(), 1u);
  add(kPage, {{"times", 2}});
  recorder_->finishUpload(false);
  EXPECT_EQ(timesOf(recorder_->allRecords()), (std::vector<int64_t>{1, 2}));

  add(kPage, {{"times", 4}});  // neither is in flight any more: folds into the newer
  EXPECT_EQ(timesOf(recorder_->allRecords()), (std::vector<int64_t>{1, 6}));
  EXPECT_EQ(timesOf(recorder_->beginUpload()), (std::vector<int64_t>{1, 6}));
}

TEST_F(QVStatV5StoreTest, ConcurrentAddsAndSavesLoseNothing) {
  registry_->addAction(QVStatAccumulationV5RecordAddAction::actionWithAccumulationName("times"),
                       kQVStatV5AddActionType, kPage);
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) add(kPage, {{"times", 1}});
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < kEach; ++i) {
      recorder_->saveAll();
      recorder_->allRecords();
    }
  });
  for (auto& thread : threads) thread.join();
  recorder_->saveAll();
  restart();
  int64_t total = 0;
  for (int64_t t : timesOf(recorder_->allRecords())) total += t;
  EXPECT_EQ(total, kThreads * kEach);
}

}  // namespace
}  // namespace tidora
