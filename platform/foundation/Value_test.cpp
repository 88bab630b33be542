/*
 * Exercises the dynamic value from four sides: typed reads, number conversions, writes and
 * equality, with a short check of sizes. The reading tests build one sample per kind and require
 * each accessor to answer for its matching kinds alone. Conversions and equality are tables, with
 * rows chosen around the limits of int64 and the 53-bit precision of double. Each test builds its
 * own values, so their order does not matter.
 */
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace platform {
namespace {

// The dictionary holds a string and an integer, so each can be read once correctly and once as the
// wrong type.
TEST(ValueTest, WrongTypeAndMissingKeyReadAsEmpty) {
  Value form = Value::Dictionary{{"type", "memory"}, {"size", int64_t{12 << 20}}};
  EXPECT_EQ(form["type"].asString(), "memory");
  EXPECT_EQ(form["size"].asInteger(), 12 << 20);
  EXPECT_FALSE(form["size"].asString());
  EXPECT_FALSE(form["type"].asInteger());
  EXPECT_TRUE(form["missing"].isNull());
  // The size_t argument selects the index overload, which answers null for a dictionary even
  // though it has elements.
  EXPECT_TRUE(form[size_t{0}].isNull());
  EXPECT_TRUE(Value("text")["key"].isNull());
}

TEST(ValueTest, EveryReaderAnswersOnlyForItsOwnKind) {
  // One sample for each Type, in enum order, so the number in the trace is also the position in
  // this list.
  const Value samples[] = {Value(),
                           Value(true),
                           Value(7),
                           Value(2.5),
                           Value("s"),
                           Value(Data{1, 2}),
                           Value(Date{100}),
                           Value(Value::Array{1}),
                           Value(Value::Dictionary{{"k", 1}})};
  for (const Value& v : samples) {
    SCOPED_TRACE(static_cast<int>(v.type()));
    // The three number readers share one condition: a bool, an integer or a real answers all of
    // them.
    EXPECT_EQ(v.asBool().has_value(), v.isNumber());
    EXPECT_EQ(v.asInteger().has_value(), v.isNumber());
    EXPECT_EQ(v.asReal().has_value(), v.isNumber());
    EXPECT_EQ(v.asString().has_value(), v.isString());
    EXPECT_EQ(v.asData().has_value(), v.isData());
    EXPECT_EQ(v.asDate().has_value(), v.isDate());
    EXPECT_EQ(v.stringPtr() != nullptr, v.isString());
    EXPECT_EQ(v.dataPtr() != nullptr, v.isData());
    EXPECT_EQ(v.arrayPtr() != nullptr, v.isArray());
    EXPECT_EQ(v.dictionaryPtr() != nullptr, v.isDictionary());
    // Lookups into anything but the matching container give the shared null.
    if (!v.isDictionary()) {
      // Compares addresses, not values: the result must be the one static null object, not merely
      // something that equals null.
      EXPECT_EQ(&v["k"], &Value::null());
    }
    if (!v.isArray()) {
      EXPECT_EQ(&v[size_t{0}], &Value::null());
    }
  }
  EXPECT_EQ(Value(Data{1, 2}).asData(), (Data{1, 2}));
  EXPECT_EQ(Value(Date{100}).asDate(), Date{100});
  EXPECT_EQ(Value(Value::Array{1, 2})[size_t{1}].asInteger(), 2);
  // Index 2 is the first one past the end of a two-element array.
  EXPECT_TRUE(Value(Value::Array{1, 2})[size_t{2}].isNull());
}

TEST(ValueTest, NumberConversions) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    Value value;
    int64_t integer;
    double real;
    bool boolean;
  };
  // Rows beyond int64, such as 1e30 and infinity, clamp to the nearest limit instead of being
  // cast, which would be undefined in C++. The uint32_t row exceeds a 32-bit int and stays
  // positive because the constructor widens to 64 bits first.
  const Case cases[] = {
      {Value(true), 1, 1.0, true},
      {Value(false), 0, 0.0, false},
      {Value(-3), -3, -3.0, true},
      {Value(0), 0, 0.0, false},
      {Value(2.9), 2, 2.9, true},  // truncated toward zero
      {Value(-2.9), -2, -2.9, true},
      {Value(0.25), 0, 0.25, true},  // non-zero is true even when it truncates to 0
      {Value(1e30), INT64_MAX, 1e30, true},
      {Value(-1e30), INT64_MIN, -1e30, true},
      {Value(kInf), INT64_MAX, kInf, true},
      {Value(int64_t{1} << 40), int64_t{1} << 40, 1099511627776.0, true},
      {Value(uint32_t{4000000000u}), 4000000000, 4e9, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.real);
    // Comparing the optional with a plain number also fails when the optional is empty, so no
    // separate has_value check is needed.
    EXPECT_EQ(c.value.asInteger(), c.integer);
    EXPECT_EQ(c.value.asReal(), c.real);
    EXPECT_EQ(c.value.asBool(), c.boolean);
  }
  // NaN stays out of the table because the real column is compared with ==, which is false for NaN
  // against itself.
  EXPECT_EQ(Value(kNaN).asInteger(), 0);
  EXPECT_TRUE(std::isnan(*Value(kNaN).asReal()));
  // Unsigned figures above INT64_MAX wrap, as they did in the original's signed storage.
  EXPECT_EQ(Value(uint64_t{UINT64_MAX}).asInteger(), -1);
}

TEST(ValueTest, WritesTurnNullIntoAContainerAndRefuseOtherKinds) {
  Value dictionary;
  EXPECT_TRUE(dictionary.set("a", 1));
  EXPECT_TRUE(dictionary.set("a", 2));  // replaces
  EXPECT_TRUE(dictionary.isDictionary());
  EXPECT_EQ(dictionary.size(), 1u);
  EXPECT_EQ(dictionary["a"].asInteger(), 2);
  EXPECT_FALSE(dictionary.append(3));  // a dictionary is not an array
  // The answer tells whether the value is a dictionary, not whether a key was removed, so a
  // missing key still gives true.
  EXPECT_TRUE(dictionary.erase("missing"));
  EXPECT_TRUE(dictionary.erase("a"));
  EXPECT_FALSE(dictionary.contains("a"));
  EXPECT_TRUE(dictionary.isDictionary());  // stays a (now empty) dictionary

  Value array;
  EXPECT_TRUE(array.append("x"));
  // A null is stored as an ordinary element and counts towards the size.
  EXPECT_TRUE(array.append(Value()));
  EXPECT_TRUE(array.isArray());
  EXPECT_EQ(array.size(), 2u);
  EXPECT_FALSE(array.set("k", 1));
  EXPECT_FALSE(array.erase("k"));

  // The loop takes copies because elements of an initializer list are const, while set and append
  // need a value they may change.
  for (Value scalar : {Value(1), Value("s"), Value(Data{}), Value(Date{})}) {
    const Value before = scalar;
    EXPECT_FALSE(scalar.set("k", 1));
    EXPECT_FALSE(scalar.append(1));
    // Refused writes must leave both kind and content as they were; the copy taken beforehand is
    // independent of the value.
    EXPECT_EQ(scalar, before);
  }
}

TEST(ValueTest, SizeCountsElementsOrBytes) {
  // The literal is one character of three UTF-8 bytes.
  EXPECT_EQ(Value("\xE4\xB8\xAD").size(), 3u);  // bytes, not characters
  EXPECT_EQ(Value(Data{1, 2, 3, 4}).size(), 4u);
  EXPECT_EQ(Value(Value::Array{1, 2}).size(), 2u);
  EXPECT_EQ(Value(42).size(), 0u);
  EXPECT_EQ(Value().size(), 0u);
}

TEST(ValueTest, Equality) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Value a;
    Value b;
    bool equal;
  };
  // The INT64_MAX row fails at the upper bound, which excludes 2^63, while INT64_MIN is exactly
  // -2^63 and passes the inclusive lower bound. The array and dictionary rows show that the number
  // rule holds at depth: comparing containers compares their elements with the same operator, so 1
  // equals 1.0 and true equals 1 inside them.
  const Case cases[] = {
      {Value(), Value(nullptr), true},
      {Value(1), Value(1.0), true},  // one number class
      {Value(true), Value(1), true},
      {Value(false), Value(0.0), true},
      {Value(true), Value(2), false},
      {Value(1), Value(1.5), false},
      {Value(kNaN), Value(kNaN), true},
      {Value(kNaN), Value(0), false},
      // 2^53 + 1 has no double; the nearest double is 2^53, which must not compare equal.
      {Value(int64_t{9007199254740993}), Value(9007199254740992.0), false},
      {Value(int64_t{9007199254740992}), Value(9007199254740992.0), true},
      {Value(INT64_MAX), Value(9.2233720368547758e18), false},  // 2^63 is out of range
      {Value(INT64_MIN), Value(-9.2233720368547758e18), true},
      {Value("1"), Value(1), false},
      {Value(""), Value(Data{}), false},
      {Value("a"), Value("a"), true},
      {Value(Date{5}), Value(Date{5}), true},
      {Value(Date{5}), Value(5), false},
      {Value(Value::Array{}), Value(Value::Dictionary{}), false},
      {Value(Value::Array{1, "x"}), Value(Value::Array{1.0, "x"}), true},
      {Value(Value::Array{1, "x"}), Value(Value::Array{"x", 1}), false},
      {Value(Value::Dictionary{{"a", Value::Array{true}}}),
       Value(Value::Dictionary{{"a", Value::Array{1}}}), true},
      {Value(Value::Dictionary{{"a", 1}}), Value(Value::Dictionary{{"b", 1}}), false},
      {Value(Value::Dictionary{{"a", 1}}), Value(Value::Dictionary{{"a", 1}, {"b", 2}}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << static_cast<int>(c.a.type()) << " vs " << static_cast<int>(c.b.type()));
    EXPECT_EQ(c.a == c.b, c.equal);
    // Both orders are tried because a mixed pair takes its real from whichever side holds it.
    EXPECT_EQ(c.b == c.a, c.equal);
    // Value declares only ==, so != here is the negation that C++20 derives from it.
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
}

}  // namespace
}  // namespace platform
