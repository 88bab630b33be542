/*
 * Checks when a cache entry is kept and when it is made anew: the lookup keeps a value of the
 * right type, the setter replaces it regardless.
 */
#include <gtest/gtest.h>

#include "publish/QVStat/NSMutableDictionary+QVStat.h"

namespace tidora {
namespace {

using platform::Value;

TEST(QVStatAutoCreate, KeepsAMatchingValueAndReplacesAnyOther) {
  Value::Dictionary cache{{"list", Value::Array{1}}, {"count", "3"}};
  Value* list = qvStat_objectForKey(cache, "list", Value::Type::Array);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(*list, Value(Value::Array{1}));

  // The text "3" has the wrong type and is replaced by 0, not converted to 3. Writing through the
  // pointer must then change the cache itself.
  Value* count = qvStat_objectForKey(cache, "count", Value::Type::Integer);
  EXPECT_EQ(*count, Value(0));
  *count = 4;
  EXPECT_EQ(cache.at("count"), Value(4));

  Value* fresh = qvStat_objectForKey(cache, "new", Value::Type::Dictionary);
  EXPECT_EQ(*fresh, Value(Value::Dictionary{}));
  EXPECT_EQ(cache.size(), 3u);
}

// The first row matters most: the stored array already has the requested type and must still be
// emptied. Later rows replace what the row before left under the same key.
TEST(QVStatAutoCreate, SetObjectWithTypeAlwaysReplaces) {
  Value::Dictionary cache{{"list", Value::Array{1}}};
  const struct {
    Value::Type type;
    Value expected;
  } cases[] = {
      {Value::Type::Array, Value::Array{}}, {Value::Type::Dictionary, Value::Dictionary{}},
      {Value::Type::String, std::string()}, {Value::Type::Integer, 0},
      {Value::Type::Bool, false},           {Value::Type::Null, Value()},
  };
  for (const auto& c : cases) {
    Value* set = qvStat_setObjectWithType(cache, "list", c.type);
    EXPECT_EQ(set->type(), c.type);
    EXPECT_EQ(cache.at("list"), c.expected);
  }
}

}  // namespace
}  // namespace tidora
