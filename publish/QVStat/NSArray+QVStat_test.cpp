/*
 * Checks the array helpers on small literal inputs: the join's cap and postfix, the two
 * converters' filtering, and the dictionary fill's keys, overwrites and null values. Empty
 * callbacks and a null target are covered too.
 */
#include <gtest/gtest.h>

#include "publish/QVStat/NSArray+QVStat.h"

namespace tidora {
namespace {

using platform::Value;

// Three numbers with a cap of 3 leave nothing out, so no postfix follows; a cap of 0 leaves out
// all three, so the postfix stands alone. The empty array has nothing to cut and stays "".
TEST(QVStatArrayJoin, CapsTheCountAndAddsThePostfixOnlyWhenCut) {
  const Value::Array numbers{1, 2, 3};
  const struct {
    const char* name;
    Value::Array array;
    int64_t maxCount;
    std::optional<std::string_view> postfix;
    std::string expected;
  } cases[] = {
      {"empty", {}, 5, "...", ""},
      {"all", numbers, INT32_MAX, std::nullopt, "1,2,3"},
      {"exactly max", numbers, 3, "...", "1,2,3"},
      {"cut", numbers, 2, "...", "1,2..."},
      {"cut without postfix", numbers, 2, std::nullopt, "1,2"},
      {"zero", numbers, 0, "...", "..."},
      {"descriptions", {Value(), "a b", 1.5}, INT32_MAX, std::nullopt, "<null>,a b,1.5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qvStat_joinBy(c.array, ",", c.maxCount, c.postfix), c.expected) << c.name;
  }
}

TEST(QVStatArraySelect, KeepsArrayResultsAndPresentResults) {
  const Value::Array input{1, 2, 3};
  // 1 and 3 each give a pair, which is flattened into 1, 1, 3, 3.
  const auto pairsOfOdd = [](const Value& v) -> Value {
    if (*v.asInteger() % 2 == 0) return v;  // not an array: skipped
    return Value::Array{v, v};
  };
  EXPECT_EQ(qvStat_selectAllUsingConverter(input, pairsOfOdd), (Value::Array{1, 1, 3, 3}));
  EXPECT_TRUE(qvStat_selectAllUsingConverter(input, nullptr).empty());

  // Only 2 passes, and comes out as 4.
  const auto evenDoubled = [](const Value& v) -> std::optional<Value> {
    if (*v.asInteger() % 2 != 0) return std::nullopt;
    return *v.asInteger() * 2;
  };
  EXPECT_EQ(qvStat_selectUsingConverter(input, evenDoubled), (Value::Array{4}));
  EXPECT_TRUE(qvStat_selectUsingConverter(input, nullptr).empty());
}

TEST(QVStatArrayFill, LaterElementsReplaceEarlierAndMissingValuesAreNull) {
  const Value::Array records{
      Value::Dictionary{{"name", "a"}, {"n", 1}},
      Value::Dictionary{{"n", 9}},
      Value::Dictionary{{"name", "b"}},
      Value::Dictionary{{"name", "a"}, {"n", 2}},
  };
  // The second record has no name, so its 9 reaches neither dictionary.
  const auto name = [](const Value& v) { return v["name"].asString(); };
  const auto count = [](const Value& v) -> std::optional<Value> {
    if (auto n = v["n"].asInteger()) return *n;
    return std::nullopt;
  };
  Value::Dictionary byName;
  qvStat_fillDictionary(records, &byName, name, count);
  // "a" is first set to 1, then replaced by the last record's 2; "b" has no count but still gets
  // an entry, holding null.
  EXPECT_EQ(byName, (Value::Dictionary{{"a", 2}, {"b", Value()}}));

  Value::Dictionary whole;
  qvStat_fillDictionary(records, &whole, name);
  EXPECT_EQ(whole.at("a"), records[3]);

  // The entry put in beforehand shows that a call without `keyOf` does not clear the target.
  Value::Dictionary untouched{{"x", 1}};
  qvStat_fillDictionary(records, &untouched, nullptr, count);
  EXPECT_EQ(untouched.size(), 1u);
  // Has no expectation: it passes by returning without writing through the null target.
  qvStat_fillDictionary(records, nullptr, name, count);
}

}  // namespace
}  // namespace tidora
