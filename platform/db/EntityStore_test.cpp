/*
 * Drives EntityStore end to end on files in a temporary directory, or in memory when the path is
 * empty. A test opens a store, works through the unit of work it hands to the calling thread, and
 * saves; to learn what reached the file it opens a second store or a plain Database on the same
 * path. A unit shows its own inserts and removals before a save, while other threads and stores
 * see saved rows only, so the place of save() decides what a check expects. Stores are closed
 * before a test alters their file from outside.
 */
#include "platform/db/EntityStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "platform/db/DbTestSupport.h"
#include "platform/foundation/TestSupport.h"

namespace platform {
namespace {

// The tests lean on these flags: a save needs payload to be set, label may stay unset, and name in
// Setting is unique, which the store backs with the index Setting_name_unique. A reopened file is
// accepted because open() gets the same model again.
std::vector<EntityDescription> model() {
  return {
      {"Item",
       {{"stamp", AttributeType::Date, true, true},
        {"payload", AttributeType::Binary, false, true},
        {"label", AttributeType::String, true, false}}},
      {"Setting",
       {{"name", AttributeType::String, true, true, true},
        {"text", AttributeType::String},
        {"number", AttributeType::Integer64}}},
  };
}

// gtest builds a new fixture for every test, so each one starts with its own directory and no file
// from another test. Within a test file() names the same path each time, which is how a second
// open reaches the data of the first.
class EntityStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir_.path() / "store.sql"; }

  // Uses EXPECT because the ASSERT macros only work in functions returning void. After a failed
  // open the null store is still returned, and the error message is in the test log.
  std::shared_ptr<EntityStore> openOrFail(const std::filesystem::path& path) {
    EntityStoreError error;
    auto store = EntityStore::open(path, model(), &error);
    EXPECT_TRUE(store) << error.message;
    return store;
  }

  // Sets stamp and payload so that the object can be saved. An empty label is not written at all,
  // so the attribute stays unset and labels() shows it as "-".
  static EntityObjectPtr addItem(UnitOfWork& unit, double stamp, std::string label = "") {
    EntityObjectPtr item = unit.insert("Item");
    EXPECT_TRUE(item->setValue("stamp", Date{stamp}));
    EXPECT_TRUE(item->setValue("payload", Data{1, 2, 3}));
    if (!label.empty()) {
      EXPECT_TRUE(item->setValue("label", label));
    }
    return item;
  }

  static std::vector<std::string> labels(const std::vector<EntityObjectPtr>& objects) {
    std::vector<std::string> out;
    for (const auto& o : objects) out.push_back(o->value("label").asString().value_or("-"));
    return out;
  }

  testing::ScopedTempDir dir_;
};

// The inner scope ends the first store, so what the second one finds can only come from the file.
// Four items are counted before that, three saved and one pending, and three remain afterwards.
TEST_F(EntityStoreTest, SavedWorkOutlivesTheStoreAndUnsavedWorkDoesNot) {
  {
    auto store = openOrFail(file());
    UnitOfWork& unit = store->unitOfWork();
    addItem(unit, 30, "c");
    addItem(unit, 10, "a");
    addItem(unit, 20, "b");
    EXPECT_TRUE(unit.hasChanges());
    ASSERT_TRUE(unit.save());
    EXPECT_FALSE(unit.hasChanges());
    addItem(unit, 5, "never saved");
    EXPECT_EQ(unit.count("Item"), 4);
  }
  auto store = openOrFail(file());
  UnitOfWork& unit = store->unitOfWork();
  EXPECT_EQ(unit.count("Item"), 3);
  // The items went in with stamps 30, 10 and 20, so the order a, b, c proves the sort and not the
  // order of insertion.
  auto all = unit.fetch({"Item", std::nullopt, "stamp"});
  ASSERT_TRUE(all);
  EXPECT_EQ(labels(*all), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ((*all)[0]->value("stamp"), Value(Date{10}));
  EXPECT_EQ((*all)[0]->value("payload"), Value(Data{1, 2, 3}));
  // The last two fields ask for descending order and one row at most, which gives the item with
  // stamp 30.
  EXPECT_EQ(unit.fetch({"Item", std::nullopt, "stamp", false, 1}).value()[0]->value("label"),
            Value("c"));
}

// Saved stamps are 10, 20, 30 and 40. Removing the two oldest and adding a pending 15 leaves 15,
// 30 and 40, so the two oldest are now "pending" and "saved3" and the count is 3.
TEST_F(EntityStoreTest, ReadsSeeTheUnitsOwnUnsavedWork) {
  auto store = openOrFail(file());
  UnitOfWork& unit = store->unitOfWork();
  for (int i = 1; i <= 4; ++i) addItem(unit, i * 10, "saved" + std::to_string(i));
  ASSERT_TRUE(unit.save());
  auto oldest = unit.fetch({"Item", std::nullopt, "stamp", true, 2}).value();
  unit.remove(oldest[0]);
  unit.remove(oldest[1]);
  addItem(unit, 15, "pending");
  EXPECT_TRUE(unit.hasChanges());

  // The limit counts what the unit sees: the two deleted rows give way to the next ones.
  auto first = unit.fetch({"Item", std::nullopt, "stamp", true, 2}).value();
  EXPECT_EQ(labels(first), (std::vector<std::string>{"pending", "saved3"}));
  EXPECT_EQ(unit.count("Item"), 3);
  // Fetched twice, a row is one object.
  EXPECT_EQ(unit.fetch({"Item", std::pair<std::string, Value>{"label", "saved4"}}).value()[0],
            unit.fetch({"Item", std::nullopt, "stamp", false, 1}).value()[0]);

  // Another thread's unit sees only what was saved.
  std::optional<int64_t> elsewhere;
  // unitOfWork() answers a unit for the calling thread, so a new thread is needed to look from
  // outside this one. join() comes before the read of elsewhere, which the thread writes by
  // reference.
  std::thread([&] { elsewhere = store->unitOfWork().count("Item"); }).join();
  EXPECT_EQ(elsewhere, 4);
  ASSERT_TRUE(unit.save());
  std::thread([&] { elsewhere = store->unitOfWork().count("Item"); }).join();
  EXPECT_EQ(elsewhere, 3);
}

TEST_F(EntityStoreTest, ChangesAndDeletionsReachTheFileOnSave) {
  auto store = openOrFail(file());
  UnitOfWork& unit = store->unitOfWork();
  EntityObjectPtr item = addItem(unit, 1, "before");
  ASSERT_TRUE(unit.save());
  // Setting a value on an object that is already saved makes the unit dirty again; no further call
  // registers the change.
  ASSERT_TRUE(item->setValue("label", "after"));
  EXPECT_TRUE(unit.hasChanges());
  ASSERT_TRUE(unit.save());
  addItem(unit, 2, "x");
  // Covers both kinds of item at once: the saved one and "x", which was never written. Both vanish
  // from this unit's count immediately, while the file still holds the saved row until the next
  // save.
  ASSERT_TRUE(unit.removeAll("Item"));
  EXPECT_TRUE(item->isDeleted());
  EXPECT_EQ(unit.count("Item"), 0);
  {
    auto other = openOrFail(file());
    EXPECT_EQ(other->unitOfWork().fetch({"Item"}).value()[0]->value("label"), Value("after"));
  }
  ASSERT_TRUE(unit.save());
  auto other = openOrFail(file());
  EXPECT_EQ(other->unitOfWork().count("Item"), 0);
}

// SQLite gives a new row the id of the newest row deleted before it. An object inserted in the
// save that deleted that row must still be its unit's own: deleted later, and the very object a
// fetch answers.
TEST_F(EntityStoreTest, AnObjectTakingTheIdOfARowDeletedInTheSameSaveStaysTheUnits) {
  auto store = openOrFail(file());
  UnitOfWork& unit = store->unitOfWork();
  addItem(unit, 1, "old");
  EntityObjectPtr newest = addItem(unit, 2, "newest");
  ASSERT_TRUE(unit.save());
  // The removal and the insertion must share one save; with a save between them the id would be
  // reused across two saves and the case would not arise.
  unit.remove(newest);
  EntityObjectPtr added = addItem(unit, 3, "added");
  ASSERT_TRUE(unit.save());

  auto fetched = unit.fetch({.entity = "Item", .sortBy = "stamp"});
  ASSERT_TRUE(fetched);
  ASSERT_EQ(labels(*fetched), (std::vector<std::string>{"old", "added"}));
  // Compares the object pointers, not the values: a second object for the same row would carry
  // equal values and still fail here.
  EXPECT_EQ((*fetched)[1], added);
  unit.remove(added);
  EXPECT_TRUE(added->isDeleted());
  EXPECT_TRUE(unit.hasChanges());
  ASSERT_TRUE(unit.save());
  EXPECT_EQ(openOrFail(file())->unitOfWork().count("Item"), 1);
}

// The good item is inserted first and is valid, yet the file must stay at 0 rows, so one bad
// object holds back the whole save. Both objects remain pending, and once the bad one is completed
// the same unit writes 2 rows.
TEST_F(EntityStoreTest, ASaveThatFailsWritesNothingAndKeepsTheWork) {
  auto store = openOrFail(file());
  UnitOfWork& unit = store->unitOfWork();
  addItem(unit, 1, "good");
  EntityObjectPtr bad = unit.insert("Item");
  ASSERT_TRUE(bad->setValue("stamp", Date{2}));
  EntityStoreError error;
  EXPECT_FALSE(unit.save(&error));
  EXPECT_EQ(error.code, EntityStoreError::kSaveFailed);
  EXPECT_NE(error.message.find("payload"), std::string::npos) << error.message;
  EXPECT_TRUE(unit.hasChanges());
  EXPECT_EQ(openOrFail(file())->unitOfWork().count("Item"), 0);

  // An empty Data counts as a value, so it satisfies the required payload where an unset attribute
  // did not.
  ASSERT_TRUE(bad->setValue("payload", Data{}));
  EXPECT_TRUE(unit.save(&error)) << error.message;
  EXPECT_EQ(openOrFail(file())->unitOfWork().count("Item"), 2);
}

TEST_F(EntityStoreTest, ValuesMustFitTheirAttributes) {
  auto store = openOrFail({});
  EntityObjectPtr setting = store->unitOfWork().insert("Setting");
  struct Case {
    const char* attribute;
    Value value;
    bool taken;
  };
  // No conversion takes place: the string "7" and a Date are both refused for the integer
  // attribute. A null Value is accepted for text, and an unknown attribute name is refused like a
  // wrong type.
  const Case cases[] = {
      {"name", "ClientId", true},   {"name", int64_t{1}, false}, {"number", int64_t{7}, true},
      {"number", "7", false},       {"text", Value(), true},     {"missing", "x", false},
      {"number", Date{1.0}, false}, {"text", Data{1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    EXPECT_EQ(setting->setValue(c.attribute, c.value), c.taken);
  }
  // The two refused writes to number came after the 7, so this also shows that a refused value
  // leaves the earlier one in place.
  EXPECT_EQ(setting->value("number"), Value(int64_t{7}));
  EXPECT_EQ(store->unitOfWork().insert("Nothing"), nullptr);
  EntityStoreError error;
  // Sorting by an attribute the entity lacks fails the fetch instead of returning unsorted rows.
  EXPECT_FALSE(store->unitOfWork().fetch({"Item", std::nullopt, "nowhere"}, &error));
  EXPECT_EQ(error.code, EntityStoreError::kOperationFailed);
}

TEST_F(EntityStoreTest, AnInMemoryStoreKeepsNothing) {
  {
    auto store = openOrFail({});
    addItem(store->unitOfWork(), 1);
    ASSERT_TRUE(store->unitOfWork().save());
    EXPECT_EQ(store->unitOfWork().count("Item"), 1);
  }
  // Each open with an empty path starts a database of its own, so the saved item is gone with the
  // first store.
  EXPECT_EQ(openOrFail({})->unitOfWork().count("Item"), 0);
}

TEST_F(EntityStoreTest, FilesThatAreNoStoreOfThisModelAreRefused) {
  const auto junk = dir_.path() / "junk.sql";
  std::ofstream(junk) << std::string(4096, 'x');
  const auto truncated = dir_.path() / "truncated.sql";
  {
    auto store = openOrFail(truncated);
    // 200 labels of 200 characters are 40,000 bytes of text, which spreads the table over many
    // pages. Halving the file then removes pages that the database still refers to.
    for (int i = 0; i < 200; ++i) addItem(store->unitOfWork(), i, std::string(200, 'l'));
    ASSERT_TRUE(store->unitOfWork().save());
  }
  std::filesystem::resize_file(truncated, std::filesystem::file_size(truncated) / 2);
  const auto otherModel = dir_.path() / "other.sql";
  {
    // This file is a sound SQLite database, but its stored description belongs to another model.
    // It still counts as damaged, because opening it again cannot succeed with this model.
    Database db = dbtest::openOrFail(otherModel);
    ASSERT_TRUE(
        db.execute("CREATE TABLE EntityStoreModel (description TEXT);"
                   "INSERT INTO EntityStoreModel VALUES ('Thing(x:700;)')"));
  }
  const auto aFile = dir_.path() / "plain";
  std::ofstream(aFile) << "x";

  struct Case {
    std::filesystem::path path;
    bool damaged;  // the file itself is the trouble
  };
  const Case cases[] = {
      {junk, true},
      {truncated, true},
      {otherModel, true},
      {dir_.path() / "no" / "such" / "dir.sql", false},
      {aFile / "store.sql", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EntityStoreError error;
    EXPECT_EQ(EntityStore::open(c.path, model(), &error), nullptr);
    EXPECT_EQ(error.code, EntityStoreError::kOpenFailed);
    EXPECT_EQ(error.fileDamaged, c.damaged);
    EXPECT_FALSE(error.message.empty());
  }
}

TEST_F(EntityStoreTest, AUniqueAttributeKeepsOneRowPerValue) {
  auto store = openOrFail(file());
  // Two threads each make the same setting in their own unit.
  for (const char* text : {"first", "second"}) {
    // Joining inside the loop runs the two saves one after the other, so "second" is certain to be
    // the later one. It also keeps the captured text alive while the thread uses it.
    std::thread([&] {
      UnitOfWork& unit = store->unitOfWork();
      EntityObjectPtr s = unit.insert("Setting");
      s->setValue("name", "ClientId");
      s->setValue("text", text);
      EXPECT_TRUE(unit.save());
    }).join();
  }
  auto rows = store->unitOfWork().fetch({"Setting"}).value();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->value("text"), Value("second"));
}

TEST_F(EntityStoreTest, AFileWithRepeatedUniqueValuesKeepsTheLatestRow) {
  // Opening once creates the tables, and the reset closes the store so that the plain Database
  // below can change the schema.
  openOrFail(file()).reset();
  {
    Database db = dbtest::openOrFail(file());
    // The unique index has to go first, or the second ClientId row would be rejected. On the next
    // open the store must drop the older duplicate, while OptOut, which has no twin, is kept.
    ASSERT_TRUE(
        db.execute("DROP INDEX Setting_name_unique;"
                   "INSERT INTO Setting (name, text) VALUES ('ClientId', 'old');"
                   "INSERT INTO Setting (name, text) VALUES ('OptOut', NULL);"
                   "INSERT INTO Setting (name, text) VALUES ('ClientId', 'new')"));
  }
  auto store = openOrFail(file());
  auto rows = store->unitOfWork().fetch({"Setting", std::nullopt, "name"}).value();
  ASSERT_EQ(rows.size(), 2u);
  // Sorted by name, ClientId comes before OptOut, so row 0 is the one that had the duplicate.
  EXPECT_EQ(rows[0]->value("text"), Value("new"));
}

TEST_F(EntityStoreTest, UnitsOfSeveralThreadsNeverTearTheFile) {
  auto store = openOrFail(file());
  constexpr int kThreads = 4, kSaves = 25, kPerSave = 4;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      UnitOfWork& unit = store->unitOfWork();
      for (int s = 0; s < kSaves; ++s) {
        // s * 10 + i stays below 1000, so no two items share a stamp, whichever thread adds them.
        for (int i = 0; i < kPerSave; ++i) addItem(unit, t * 1000 + s * 10 + i);
        EXPECT_TRUE(unit.save());
        EXPECT_TRUE(unit.count("Item"));
        // Each thread also drains one of its own rows now and then.
        if (s % 5 == 0) {
          // The fetch asks for the oldest item in the store, so two threads may pick the same row
          // and remove it only once between them.
          auto oldest = unit.fetch({"Item", std::nullopt, "stamp", true, 1}).value();
          if (!oldest.empty()) unit.remove(oldest[0]);
          unit.save();
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  // The threads are done and the store is closed before the file is inspected through its own
  // connection.
  store.reset();
  Database db = dbtest::openOrFail(file());
  auto check = db.query("PRAGMA integrity_check");
  ASSERT_TRUE(check);
  // SQLite answers an intact file with a single row reading "ok"; otherwise the rows describe the
  // problems.
  EXPECT_EQ(Value(check->front().begin()->second), Value("ok"));
  const int64_t rows = dbtest::scalar(db, "SELECT count(*) FROM Item");
  EXPECT_LE(rows, kThreads * kSaves * kPerSave);
  // 4 threads * 25 saves * 4 items make 400 rows. Each thread removes at most one row at s = 0, 5,
  // 10, 15 and 20, so at most 20 go and at least 380 stay.
  EXPECT_GE(rows, kThreads * kSaves * kPerSave - kThreads * (kSaves / 5));
}

}  // namespace
}  // namespace platform
