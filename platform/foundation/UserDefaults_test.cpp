/*
 * Checks that a settings store brings its values back from disk, converts them on typed reads, and
 * neither loses nor overwrites data when a file is damaged, a save fails or threads compete. Many
 * tests change one store and then open a second on the same path, which sees just what reached the
 * disk; saved() reads the file without any store. Loading waits for the first access and saving
 * for synchronize() or the destructor, so the braces around a store decide when its pending
 * changes are written at the latest.
 */
#include "platform/foundation/UserDefaults.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TestSupport.h"

namespace platform {
namespace {
namespace fs = std::filesystem;

// Each test gets its own sandbox and an empty bundle, so standard() lives in
// <temp>/Library/Preferences/tidora.plist.
class UserDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override { Bundle::setMainPath(root_ / "bundle"); }
  void TearDown() override { Bundle::setMainPath({}); }

  // The dictionary saved in `file`, read without UserDefaults.
  static Value saved(const fs::path& file) {
    auto value = readPropertyListFile(file);
    return value ? *value : Value();
  }

  // Declared before file_, whose initializer uses it: members are initialized in declaration
  // order.
  testing::ScopedSandbox root_;
  const fs::path file_ = root_ / "prefs.plist";
};

TEST_F(UserDefaultsTest, ValuesSurviveARestart) {
  const Value::Dictionary nested = {{"plan", "weekly"}, {"hour", 21}};
  const Data bytes = {0, 1, 2, 255};
  {
    UserDefaults defaults(file_);
    defaults.setBool("enabled", true);
    defaults.setInteger("count", -42);
    defaults.setDouble("ratio", 0.25);
    defaults.setString("name", "清理");
    defaults.setDate("last", Date{1700000000.5});
    defaults.setObject("blob", Value(bytes));
    defaults.setObject("list", Value::Array{1, "two"});
    defaults.setObject("nested", nested);
    ASSERT_TRUE(defaults.synchronize());
  }
  UserDefaults reopened(file_);
  EXPECT_TRUE(reopened.boolForKey("enabled"));
  EXPECT_EQ(reopened.integerForKey("count"), -42);
  EXPECT_EQ(reopened.doubleForKey("ratio"), 0.25);
  EXPECT_EQ(reopened.stringForKey("name"), "清理");
  EXPECT_EQ(reopened.dateForKey("last"), Date{1700000000.5});
  EXPECT_EQ(reopened.dataForKey("blob"), bytes);
  EXPECT_EQ(reopened.arrayForKey("list"), (Value::Array{1, "two"}));
  EXPECT_EQ(reopened.dictionaryForKey("nested"), nested);
  EXPECT_TRUE(reopened.object("missing").isNull());
}

TEST_F(UserDefaultsTest, StandardLivesInThePreferencesFolderAndRestarts) {
  UserDefaults& defaults = UserDefaults::standard();
  defaults.setInteger("launches", 3);
  ASSERT_TRUE(defaults.synchronize());
  const fs::path expected = root_ / "Library" / "Preferences" / "tidora.plist";
  EXPECT_EQ(defaults.file(), expected);
  EXPECT_EQ(saved(expected)["launches"], Value(3));

  defaults.setInteger("launches", 4);  // never saved: lost, as in a crash
  // standard() is one object for the life of the process, so a restart is imitated by clearing its
  // values and change counts; without this the 4 in memory would be read.
  UserDefaults::resetStandardForTesting();
  EXPECT_EQ(UserDefaults::standard().integerForKey("launches"), 3);

  // After a restart in another sandbox the store reads that sandbox's file.
  Sandbox::setHome(root_ / "other");
  // The file is chosen on a fresh load, so setHome alone would leave the store on the first
  // sandbox's file and its 3.
  UserDefaults::resetStandardForTesting();
  EXPECT_EQ(UserDefaults::standard().integerForKey("launches"), 0);
}

TEST_F(UserDefaultsTest, DestructionSavesPendingChanges) {
  { UserDefaults(file_).setString("k", "v"); }
  EXPECT_EQ(UserDefaults(file_).stringForKey("k"), "v");
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerReadsButAreNeverSaved) {
  UserDefaults defaults(file_);
  defaults.registerDefaults({{"sound", true}, {"interval", 30}, {"theme", "light"}});
  defaults.registerDefaults({{"interval", 60}});  // a later registration wins
  defaults.setString("theme", "dark");

  EXPECT_TRUE(defaults.boolForKey("sound"));
  EXPECT_EQ(defaults.integerForKey("interval"), 60);
  EXPECT_EQ(defaults.stringForKey("theme"), "dark");
  EXPECT_EQ(defaults.dictionaryRepresentation(),
            (Value::Dictionary{{"sound", true}, {"interval", 60}, {"theme", "dark"}}));

  defaults.remove("theme");
  EXPECT_EQ(defaults.stringForKey("theme"), "light");  // the default shows through again
  defaults.setBool("sound", false);
  ASSERT_TRUE(defaults.synchronize());
  // A stored false hides the registered true, and the file holds it alone: interval was registered
  // but not set, and theme was removed.
  EXPECT_EQ(saved(file_), Value(Value::Dictionary{{"sound", false}}));
  EXPECT_TRUE(UserDefaults(file_).object("interval").isNull());
}

TEST_F(UserDefaultsTest, BoolForKeyReadsStringsTheOriginalWay) {
  // One letter or digit settles it: "Yikes" passes on its Y and "007" on the 7 after its zeros,
  // while "0.5" meets the point first and "+-1" a second sign.
  struct Case {
    const char* text;
    bool expected;
  } cases[] = {
      {"YES", true},  {"yes", true}, {"Y", true},      {"true", true}, {"T", true},
      {"t", true},    {"1", true},   {"9", true},      {"12", true},   {"  \t\nyes", true},
      {"-3", true},   {"+5", true},  {"007", true},    {"1abc", true}, {"Yikes", true},
      {"NO", false},  {"no", false}, {"false", false}, {"0", false},   {"00", false},
      {"0.5", false}, {"-0", false}, {"", false},      {"   ", false}, {"on", false},
      {"abc", false}, {"x1", false}, {"+-1", false},
  };
  UserDefaults defaults(file_);
  for (const Case& c : cases) {
    defaults.setString("flag", c.text);
    EXPECT_EQ(defaults.boolForKey("flag"), c.expected) << '"' << c.text << '"';
  }
}

TEST_F(UserDefaultsTest, TypedReadsConvertLikeTheOriginal) {
  // Value() in the absent case makes setObject remove the key. Reals are cut toward zero, so -2.75
  // reads as -2, not -3. The 20-digit strings lie outside int64 (about 9.2e18) and clamp to its
  // limits, while as doubles they keep their size of 1e20. The word "yes" is true and yet reads as
  // the number 0.
  struct Case {
    const char* name;
    Value value;
    bool asBool;
    int64_t asInteger;
    double asDouble;
    std::optional<std::string> asString;
  } cases[] = {
      {"absent", Value(), false, 0, 0, std::nullopt},
      {"true", true, true, 1, 1, "1"},
      {"false", false, false, 0, 0, "0"},
      {"integer", 42, true, 42, 42, "42"},
      {"zero", 0, false, 0, 0, "0"},
      {"negative real", -2.75, true, -2, -2.75, "-2.75"},
      {"small real", 0.5, true, 0, 0.5, "0.5"},
      {"whole real", 3.0, true, 3, 3, "3"},
      {"numeric string", " 42px", true, 42, 42, " 42px"},
      {"real string", "2.5kg", true, 2, 2.5, "2.5kg"},
      {"signed string", "-17", true, -17, -17, "-17"},
      {"huge string", "99999999999999999999", true, INT64_MAX, 1e20, "99999999999999999999"},
      {"huge negative", "-99999999999999999999", true, INT64_MIN, -1e20, "-99999999999999999999"},
      {"word", "yes", true, 0, 0, "yes"},
      {"date", Date{5}, false, 0, 0, std::nullopt},
      {"data", Data{1}, false, 0, 0, std::nullopt},
      {"array", Value::Array{1}, false, 0, 0, std::nullopt},
  };
  UserDefaults defaults(file_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    defaults.setObject("k", c.value);
    EXPECT_EQ(defaults.boolForKey("k"), c.asBool);
    EXPECT_EQ(defaults.integerForKey("k"), c.asInteger);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("k"), c.asDouble);
    EXPECT_EQ(defaults.stringForKey("k"), c.asString);
  }
  defaults.setObject("k", "text");
  EXPECT_EQ(defaults.dataForKey("k"), std::nullopt);
  EXPECT_EQ(defaults.arrayForKey("k"), std::nullopt);
  EXPECT_EQ(defaults.dictionaryForKey("k"), std::nullopt);
  EXPECT_EQ(defaults.dateForKey("k"), std::nullopt);
}

TEST_F(UserDefaultsTest, NullRemovesAKeyAndIsRefusedInsideAValue) {
  UserDefaults defaults(file_);
  defaults.setString("a", "x");
  EXPECT_TRUE(defaults.setObject("a", Value()));
  EXPECT_TRUE(defaults.object("a").isNull());

  EXPECT_FALSE(defaults.setObject("list", Value::Array{1, Value()}));
  // The null sits two levels down, in an array in a dictionary; containsNull recurses to find it,
  // and the check comes before anything is stored.
  EXPECT_FALSE(defaults.setObject("map", Value::Dictionary{{"k", Value::Array{Value()}}}));
  EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
  defaults.setInteger("n", 1);
  EXPECT_TRUE(defaults.synchronize());  // a refused value cannot block later saves
}

TEST_F(UserDefaultsTest, SynchronizeWritesOnlyWhenSomethingChanged) {
  UserDefaults defaults(file_);
  // The store has not been read yet, which synchronize() takes as unchanged, so it returns true
  // before it reaches the disk.
  EXPECT_TRUE(defaults.synchronize());
  EXPECT_FALSE(fileExists(file_));  // nothing to save, nothing written

  defaults.setInteger("n", 1);
  ASSERT_TRUE(defaults.synchronize());
  ASSERT_TRUE(removeItem(file_));
  defaults.setInteger("n", 1);  // the same value is no change
  defaults.remove("absent");
  // Neither call above counted a change: setObject returns early when kind and value match, and
  // remove does for an absent key. The two counts still agree at 1, so the removed file does not
  // come back.
  EXPECT_TRUE(defaults.synchronize());
  EXPECT_FALSE(fileExists(file_));

  defaults.setInteger("n", 2);
  EXPECT_TRUE(defaults.synchronize());
  EXPECT_EQ(saved(file_)["n"], Value(2));

  // 1 and true compare equal as numbers, but a new kind is a change that must be saved.
  defaults.setInteger("n", 1);
  ASSERT_TRUE(defaults.synchronize());
  defaults.setBool("n", true);
  ASSERT_TRUE(defaults.synchronize());
  EXPECT_TRUE(saved(file_)["n"].isBool());
}

TEST_F(UserDefaultsTest, AFailedSaveKeepsTheChangesPending) {
  // The parent of this settings file is itself a file, so creating the folder fails before
  // anything is written.
  const fs::path blocked = root_ / "blocker" / "prefs.plist";
  ASSERT_TRUE(writeFileAtomically(root_ / "blocker", std::string_view("a file, not a folder")));
  UserDefaults defaults(blocked);
  defaults.setInteger("n", 7);
  std::string error;
  EXPECT_FALSE(defaults.synchronize(&error));
  EXPECT_FALSE(error.empty());

  ASSERT_TRUE(removeItem(root_ / "blocker"));
  // No setter has run since the failure: the failed save left savedChanges_ at 0 against changes_
  // at 1, so the retry still has something to write.
  EXPECT_TRUE(defaults.synchronize());  // the folder is created on save
  EXPECT_EQ(saved(blocked)["n"], Value(7));
}

TEST_F(UserDefaultsTest, UnreadableFileStartsEmptyAndIsSetAside) {
  Value::Dictionary good = {{"kept", "yes"}, {"count", 12}};
  Data binary = *serializePropertyList(Value(good), PlistFormat::Binary);
  // The last case is a well-formed property list, but with an array at its top, which
  // parseUserDefaultsFile refuses just like bytes that do not parse. An empty file counts as
  // damaged, not as missing.
  struct Case {
    const char* name;
    Data bytes;
  } cases[] = {
      {"truncated", Data(binary.begin(), binary.begin() + binary.size() / 2)},
      {"garbage", Data{'n', 'o', 't', ' ', 'a', ' ', 'p', 'l', 'i', 's', 't'}},
      {"empty", Data{}},
      {"array root", *serializePropertyList(Value(Value::Array{1, 2}), PlistFormat::Binary)},
  };
  // Each damaged file gets a copy of its own; an earlier one is never replaced.
  std::vector<fs::path> copies;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path corrupt = file_;
    // The suffix comes from the number of copies made so far, so the name must be built before
    // push_back: ".corrupt" first, then ".corrupt.1" to ".corrupt.3".
    corrupt += copies.empty() ? ".corrupt" : ".corrupt." + std::to_string(copies.size());
    copies.push_back(corrupt);
    ASSERT_TRUE(writeFileAtomically(file_, c.bytes));
    {
      UserDefaults defaults(file_);
      ::testing::internal::CaptureStderr();
      // This first read loads the file and prints the message, so the capture has to start before
      // it; constructing the store reads nothing.
      EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
      EXPECT_TRUE(defaults.object("fresh").isNull());  // read once, said once
      const std::string said = ::testing::internal::GetCapturedStderr();
      EXPECT_NE(said.find(file_.string()), std::string::npos) << said;
      EXPECT_NE(said.find(corrupt.string()), std::string::npos) << said;
      // The first newline is also the last character, so exactly one line was printed.
      EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
      EXPECT_FALSE(fileExists(file_));
      EXPECT_EQ(readFile(corrupt), c.bytes);
      defaults.setString("fresh", "start");
      EXPECT_TRUE(defaults.synchronize());
    }
    EXPECT_EQ(UserDefaults(file_).stringForKey("fresh"), "start");
    ASSERT_TRUE(removeItem(file_));
  }
  // Checked again after the loop, since a later case could have overwritten an earlier copy;
  // copies and cases run in the same order.
  for (size_t i = 0; i < copies.size(); ++i) EXPECT_EQ(readFile(copies[i]), cases[i].bytes);
}

// A process that only reads neither sets the damaged file aside nor saves over it.
TEST_F(UserDefaultsTest, AProcessThatOnlyReadsLeavesDamagedSettingsAndSavesNothing) {
  const Data garbage{'n', 'o', 't', ' ', 'a', ' ', 'p', 'l', 'i', 's', 't'};
  ASSERT_TRUE(writeFileAtomically(file_, garbage));
  setOnlyReading(true);
  {
    UserDefaults defaults(file_);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(file_.string() + " cannot be read; it is left as it is"), std::string::npos)
        << said;
    // The setter still changes memory, and the pending change matters: without it synchronize()
    // would return true as unchanged and not reach the refusal.
    defaults.setString("fresh", "start");
    std::string error;
    EXPECT_FALSE(defaults.synchronize(&error));
    EXPECT_FALSE(error.empty());
  }  // nor on destruction
  // The mode has to last until the store is gone. Switched off inside the block, it would let the
  // destructor save the pending value over the damaged file.
  setOnlyReading(false);
  EXPECT_EQ(readFile(file_), garbage);
  EXPECT_FALSE(fileExists(file_.string() + ".corrupt"));
}

TEST_F(UserDefaultsTest, LeftoverTemporaryFileFromAnInterruptedSaveIsIgnored) {
  {
    UserDefaults defaults(file_);
    defaults.setString("state", "last good");
    ASSERT_TRUE(defaults.synchronize());
  }
  // A save that died before its rename leaves a half-written temporary file beside the real one.
  fs::path temp = file_;
  temp += ".tmp-Ab12Cd";
  // The signature of a binary property list and two more bytes, 10 in all: the right kind of file,
  // cut short. The store asks for file_ by its exact path, so this name does not come into play.
  ASSERT_TRUE(writeFileAtomically(temp, std::string_view("bplist00\x01\x02", 10)));

  UserDefaults defaults(file_);
  EXPECT_EQ(defaults.stringForKey("state"), "last good");
  defaults.setString("state", "newer");
  ASSERT_TRUE(defaults.synchronize());
  EXPECT_EQ(UserDefaults(file_).stringForKey("state"), "newer");
}

TEST_F(UserDefaultsTest, ConcurrentSettersAreAllSaved) {
  constexpr int kThreads = 8;
  constexpr int kKeysPerThread = 100;
  UserDefaults defaults(file_);
  defaults.registerDefaults({{"shared", 0}});
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&defaults, t] {
      for (int i = 0; i < kKeysPerThread; ++i) {
        defaults.setInteger(fmt::format("t{}-k{}", t, i), t * 1000 + i);
        // The read and the write lock separately, so two threads can both read 5 and both store 6.
        // Increments may be lost, which is why the end compares this total with the value in
        // memory and not with 800.
        defaults.setInteger("shared", defaults.integerForKey("shared") + 1);
        // At i = 0, 25, 50 and 75 a save runs among the other threads' setters. Its snapshot
        // carries the change count of that moment, so a value set during the write stays pending
        // for a later save.
        if (i % 25 == 0) defaults.synchronize();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(defaults.synchronize());

  UserDefaults reopened(file_);
  Value::Dictionary all = reopened.dictionaryRepresentation();
  // 8 * 100 separate keys plus "shared" make 801; the reopened store has no registered defaults
  // that could add to the count.
  EXPECT_EQ(all.size(), size_t{kThreads * kKeysPerThread + 1});
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kKeysPerThread; ++i) {
      ASSERT_EQ(reopened.integerForKey(fmt::format("t{}-k{}", t, i)), t * 1000 + i);
    }
  }
  EXPECT_EQ(reopened.object("shared"), defaults.object("shared"));
}

}  // namespace
}  // namespace platform
