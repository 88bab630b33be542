/*
 * Pins the exact text an optional Error turns into, and shows that equality weighs the domain, the
 * code and the details together.
 */
#include "platform/foundation/Error.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ErrorTest, DescriptionNamesDomainCodeAndDetailsAsTheLogsPrintedThem) {
  const struct {
    std::optional<Error> error;
    const char* expected;
  } cases[] = {
      {std::nullopt, "(null)"},
      {Error("NSURLErrorDomain", -1001), "Error Domain=NSURLErrorDomain Code=-1001"},
      {Error("MicroblogSDKErrorDomain", 101,
             Value::Dictionary{{"MicroblogSDKErrorCodeKey", "200"}}),
       "Error Domain=MicroblogSDKErrorDomain Code=101 UserInfo={\n"
       "    MicroblogSDKErrorCodeKey = 200;\n}"},
  };
  for (const auto& c : cases) {
    // The overload taking an optional is called, so nullopt can share the table with real errors.
    EXPECT_EQ(description(c.error), c.expected);
  }
}

TEST(ErrorTest, ErrorsAreEqualWhenDomainCodeAndDetailsAre) {
  const Error base("D", 1, Value::Dictionary{{"k", 1}});
  EXPECT_EQ(base, Error("D", 1, Value::Dictionary{{"k", 1}}));
  EXPECT_NE(base, Error("E", 1, Value::Dictionary{{"k", 1}}));
  EXPECT_NE(base, Error("D", 2, Value::Dictionary{{"k", 1}}));
  // Leaving out userInfo gives a null Value, which differs from a dictionary with one entry.
  EXPECT_NE(base, Error("D", 1));
}

}  // namespace
}  // namespace platform
