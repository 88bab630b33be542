#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ValueTest, WrongTypeAndMissingKeyReadAsEmpty) {
  Value form = Value::Dictionary{{"type", "memory"}, {"size", int64_t{12 << 20}}};
  EXPECT_EQ(form["type"].asString(), "memory");
  EXPECT_EQ(form["size"].asInteger(), 12 << 20);
  EXPECT_FALSE(form["size"].asString());
  EXPECT_FALSE(form["type"].asInteger());
  EXPECT_TRUE(form["missing"].isNull());
  EXPECT_TRUE(form[size_t{0}].isNull());
  EXPECT_TRUE(Value("text")["key"].isNull());
}

}  // namespace
}  // namespace platform
