/*
 * Checks the typed settings accessors against the shared store in memory and against what reached
 * its file. Tests write through one accessor and read back through others, or reopen the file with
 * savedValue to prove that a write was saved and not just held in memory. Together they cover
 * parsing, defaults, immediate saving, the flag swap and dates. Steps within a test build on the
 * state left by earlier ones, so their order matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/TestSupport.h"
#include "publish/ZNCommon/Extensions/NSUserDefaults+ZNExtension.h"

namespace tidora {
namespace {

using platform::Date;
using platform::UserDefaults;
using platform::Value;

class UserDefaultsExtensionTest : public ::testing::Test {
 protected:
  // What a fresh start would read back from the saved file.
  Value savedValue(std::string_view key) {
    // A second UserDefaults on the same file loads it anew, so a value set but not saved would not
    // show up here.
    UserDefaults fresh(defaults().file());
    return fresh.object(key);
  }
  UserDefaults& defaults() { return UserDefaults::standard(); }

  // Tests reuse keys such as "t" and "d" and expect them missing at first, so each needs to begin
  // with an empty store.
  platform::testing::ScopedSandbox sandbox_;
};

TEST_F(UserDefaultsExtensionTest, TypedGettersParseTheStoredDescription) {
  // One stored object and what each getter must make of it; asInteger serves both integerVal and
  // longlongVal.
  struct Case {
    const char* name;
    Value stored;
    int asInt;
    int64_t asInteger;
    double asDouble;
    bool asBool;
  };
  // Fractions are cut off, so 2.75 reads as 2, and 5000000000 is held to the largest 32-bit int,
  // 2147483647. "YES" has no digits and gives 0 as a number but true as a flag.
  const Case cases[] = {
      {"integer", Value(42), 42, 42, 42.0, true},
      {"numeric text", Value("42"), 42, 42, 42.0, true},
      {"real", Value(2.75), 2, 2, 2.75, true},
      {"real text with unit", Value(" 2.5kg"), 2, 2, 2.5, true},
      {"true reads as 1", Value(true), 1, 1, 1.0, true},
      {"false reads as 0", Value(false), 0, 0, 0.0, false},
      {"text YES", Value("YES"), 0, 0, 0.0, true},
      {"text no", Value("no"), 0, 0, 0.0, false},
      {"beyond 32 bits", Value(int64_t{5000000000}), 2147483647, 5000000000, 5e9, true},
      {"negative", Value(-3), -3, -3, -3.0, true},
      {"date reads its year", Value(Date{0}), 1970, 1970, 1970.0, true},
      {"array", Value(Value::Array{Value(1)}), 0, 0, 0.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    val(defaults(), "k", c.stored);
    EXPECT_EQ(intVal(defaults(), "k"), c.asInt);
    EXPECT_EQ(integerVal(defaults(), "k"), c.asInteger);
    EXPECT_EQ(longlongVal(defaults(), "k"), c.asInteger);
    EXPECT_DOUBLE_EQ(doubleVal(defaults(), "k"), c.asDouble);
    EXPECT_EQ(boolVal(defaults(), "k"), c.asBool);
    // A stored object wins over any default and is left as it is.
    EXPECT_EQ(intVal(defaults(), "k", 99, true), c.asInt);
    EXPECT_EQ(val(defaults(), "k"), c.stored);
  }
}

TEST_F(UserDefaultsExtensionTest, DefaultsAreAnsweredAndStoredOnlyWhenAsked) {
  EXPECT_EQ(intVal(defaults(), "a"), 0);
  EXPECT_EQ(intVal(defaults(), "a", 5, false), 5);
  // The read above passed save as false, so the key must still be missing; the next read stores 5.
  EXPECT_TRUE(val(defaults(), "a").isNull());
  EXPECT_EQ(intVal(defaults(), "a", 5, true), 5);
  EXPECT_EQ(savedValue("a"), Value(5));

  EXPECT_DOUBLE_EQ(doubleVal(defaults(), "d", 1.5, true), 1.5);
  EXPECT_EQ(savedValue("d"), Value(1.5));
  EXPECT_TRUE(boolVal(defaults(), "b", true, true));
  EXPECT_EQ(savedValue("b"), Value(true));
  EXPECT_EQ(longlongVal(defaults(), "l", int64_t{1} << 40, true), int64_t{1} << 40);
  EXPECT_EQ(savedValue("l"), Value(int64_t{1} << 40));
  EXPECT_EQ(val(defaults(), "v", Value("x"), true), Value("x"));
  EXPECT_EQ(savedValue("v"), Value("x"));
}

TEST_F(UserDefaultsExtensionTest, EverySetterSavesAtOnce) {
  intVal(defaults(), "i", 7);
  integerVal(defaults(), "n", int64_t{1} << 35);
  longlongVal(defaults(), "l", -1);
  doubleVal(defaults(), "d", 0.25);
  boolVal(defaults(), "b", true);
  dateVal(defaults(), "t", Date{1700000000});
  val(defaults(), "v", Value::Array{Value("a")});
  EXPECT_EQ(savedValue("i"), Value(7));
  EXPECT_EQ(savedValue("n"), Value(int64_t{1} << 35));
  EXPECT_EQ(savedValue("l"), Value(-1));
  EXPECT_EQ(savedValue("d"), Value(0.25));
  EXPECT_EQ(savedValue("b"), Value(true));
  EXPECT_EQ(savedValue("t"), Value(Date{1700000000}));
  EXPECT_EQ(savedValue("v"), Value(Value::Array{Value("a")}));

  // Null and nullopt are removals, and these too must reach the file at once.
  val(defaults(), "v", Value());
  dateVal(defaults(), "t", std::nullopt);
  EXPECT_TRUE(savedValue("v").isNull());
  EXPECT_TRUE(savedValue("t").isNull());
}

TEST_F(UserDefaultsExtensionTest, TestAndSetAnswersThePreviousValue) {
  // The missing flag reads as false, then true is stored. The next call finds no change, and the
  // third answers true while storing false.
  EXPECT_FALSE(boolValDefaultValueNewValue(defaults(), "flag", false, true));
  EXPECT_EQ(savedValue("flag"), Value(true));
  EXPECT_TRUE(boolValDefaultValueNewValue(defaults(), "flag", false, true));
  EXPECT_TRUE(boolValDefaultValueNewValue(defaults(), "flag", false, false));
  EXPECT_EQ(savedValue("flag"), Value(false));
  // A missing key reads its default, which is stored even when the new value matches it.
  EXPECT_TRUE(boolValDefaultValueNewValue(defaults(), "other", true, true));
  EXPECT_EQ(savedValue("other"), Value(true));
}

TEST_F(UserDefaultsExtensionTest, DatesOnlyCountWhenADateIsStored) {
  const Date fallback{1600000000};
  EXPECT_EQ(dateVal(defaults(), "t"), std::nullopt);

  // Text that looks like a date is not a date object: without save it survives, with save the
  // fallback replaces it.
  val(defaults(), "t", Value("2020-01-01"));
  EXPECT_EQ(dateVal(defaults(), "t"), std::nullopt);
  EXPECT_EQ(dateVal(defaults(), "t", fallback, false), fallback);
  EXPECT_EQ(savedValue("t"), Value("2020-01-01"));
  EXPECT_EQ(dateVal(defaults(), "t", fallback, true), fallback);
  EXPECT_EQ(savedValue("t"), Value(fallback));

  dateVal(defaults(), "t", Date{1700000000});
  EXPECT_EQ(dateVal(defaults(), "t", fallback, true), Date{1700000000});
}

}  // namespace
}  // namespace tidora
