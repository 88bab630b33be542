/*
 * Checks the merge and join helpers on small literal dictionaries, then the record text built on
 * top of the join. The expected strings rely on entries coming out in key order, and the tables
 * name their cases so that a failure tells which one broke.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "publish/QVStat/NSDictionary+QVStat.h"
#include "publish/QVStat/NSDictionary+QVStatV5.h"

namespace tidora {
namespace {

using platform::Value;
using Dict = Value::Dictionary;

TEST(QVStatCombine, TheOtherDictionaryWins) {
  const Dict record{{"func", "boost"}, {"times", 1}};
  const struct {
    const char* name;
    Dict other;
    Dict expected;
  } cases[] = {
      {"other empty", {}, record},
      {"other wins", {{"times", 5}}, {{"func", "boost"}, {"times", 5}}},
      {"entries added", {{"args", "x"}}, {{"args", "x"}, {"func", "boost"}, {"times", 1}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(qvStat_combineDictionary(record, c.other), c.expected) << c.name;
  // The table keeps `record` as the first argument, so the case of an empty first dictionary is
  // checked apart.
  EXPECT_EQ(qvStat_combineDictionary({}, record), record);
}

TEST(QVStatCombine, CopyToDictionarySkipsNoTargetAndItself) {
  Dict target{{"a", 1}, {"b", 2}};
  qvStat_copyToDictionary({{"b", 3}, {"c", 4}}, &target);
  EXPECT_EQ(target, (Dict{{"a", 1}, {"b", 3}, {"c", 4}}));
  // Source and target are the same object here, and the call must leave it as it is; the null
  // target below must simply be ignored.
  qvStat_copyToDictionary(target, &target);
  EXPECT_EQ(target.size(), 3u);
  qvStat_copyToDictionary(target, nullptr);
}

TEST(QVStatJoin, SeparatorOnlyAfterText) {
  const Dict dictionary{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}};
  // Leaves entries out with nullopt, unlike emptyFirst, which returns a text that is present but
  // empty. Both must avoid a leading separator. Dereferencing asInteger() requires integer values
  // in the dictionary.
  const auto evenOnly = [](const std::string& key,
                           const Value& value) -> std::optional<std::string> {
    if (*value.asInteger() % 2 != 0) return std::nullopt;
    return key;
  };
  const auto emptyFirst = [](const std::string& key, const Value&) {
    return std::optional<std::string>(key == "a" ? "" : key);
  };
  // With `ignoreNull` set or not, the odd entries are skipped and the result is the same.
  EXPECT_EQ(qvStat_joinBy(dictionary, ",", evenOnly, true), "b,d");
  EXPECT_EQ(qvStat_joinBy(dictionary, ",", evenOnly), "b,d");
  EXPECT_EQ(qvStat_joinBy(dictionary, ",", emptyFirst), "b,c,d");
  EXPECT_EQ(qvStat_joinBy({}, ",", emptyFirst), "");
  // A null converter gives nullopt, while an empty dictionary with a working converter gives "".
  EXPECT_EQ(qvStat_joinBy(dictionary, ",", nullptr), std::nullopt);
}

// Fractions are cut toward zero, so -1.5 gives -1000. Near the 64-bit limit doubles are 2 apart:
// 9223372036854774 still fits after multiplying by 1000, but the next one, 9223372036854776, does
// not and is written as 9223372036854775000.
TEST(QVStatV5Join, WritesEscapedPairsAndDatesInWholeMilliseconds) {
  const struct {
    const char* name;
    Dict record;
    std::string expected;
  } cases[] = {
      {"empty", {}, ""},
      {"date fraction dropped", {{"t", platform::Date{1700000000.9}}}, "t=1700000000000"},
      {"escaped", {{"a b", "x=y&z/w"}, {"n", 12}}, "a%20b=x%3Dy%26z%2Fw&n=12"},
      {"bool and real", {{"f", true}, {"r", 1.5}}, "f=1&r=1.5"},
      {"before 1970", {{"t", platform::Date{-1.5}}}, "t=-1000"},
      {"largest whole", {{"t", platform::Date{9223372036854774.0}}}, "t=9223372036854774000"},
      {"next whole", {{"t", platform::Date{9223372036854776.0}}}, "t=9223372036854775000"},
      {"lowest whole", {{"t", platform::Date{-9223372036854774.0}}}, "t=-9223372036854774000"},
      {"beyond 64 bits", {{"t", platform::Date{7.5e160}}}, "t=9223372036854775000"},
      {"far before", {{"t", platform::Date{-1e19}}}, "t=-9223372036854775000"},
      {"infinite", {{"t", platform::Date{-INFINITY}}}, "t=-9223372036854775000"},
      {"not a number", {{"t", platform::Date{NAN}}}, "t=0"},
  };
  for (const auto& c : cases) EXPECT_EQ(qvStat_v5Join(c.record), c.expected) << c.name;
}

}  // namespace
}  // namespace tidora
