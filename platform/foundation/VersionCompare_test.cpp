#include "platform/foundation/VersionCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace platform {
namespace {

TEST(VersionCompareTest, OrdersVersionsByNumberAndAnythingElseAsText) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"1.10", "1.9", 1},  // numbers, not text
      {"1.0.0.10", "1.0.0.2", 1},
      {"2.0", "2.0.0.0", 0},          // missing parts are 0
      {"1.2.3.4.5", "1.2.3.4.9", 0},  // a fifth part is read and never compared
      {"1.2.", "1.2", 0},             // an empty last part after two others is 0
      {"1..3", "1.0.3", 0},
      {"10", "9", -1},                     // one part is no version: text order
      {"1.", "1.0", -1},                   // nor is a number with a dot at its end
      {"1.2b", "1.10", 1},                 // a letter makes text of it
      {"v1.2", "v1.10", 1},                // so does a leading letter
      {"1.2.3.4.5.6", "1.2.3.4.5.7", -1},  // six parts are text
      {"123456789.1", "99.1", -1},         // nine digits are text
      {"12345678.1", "99.1", 1},           // eight are a number
      {"", "0.0", -1},
      {"a", "b", -1},
      {"abc", "abc", 0},
      {"é", "e", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareStrings(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(compareStrings(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(VersionCompareTest, SortsVersionsNumericallyAndOtherTextsLiterally) {
  std::vector<std::string> versions = {"1.10", "1.9", "1.2"};
  std::sort(versions.begin(), versions.end(), VersionAwareLess());
  EXPECT_EQ(versions, (std::vector<std::string>{"1.2", "1.9", "1.10"}));

  std::vector<std::string> texts = {"b", "a", "10", "9"};
  std::sort(texts.begin(), texts.end(), VersionAwareLess());
  EXPECT_EQ(texts, (std::vector<std::string>{"10", "9", "a", "b"}));
}

TEST(VersionCompareTest, ParseKeepsTheNumbersReadBeforeAFailure) {
  VersionNumbers numbers{7, 7, 7, 7, 7};
  EXPECT_FALSE(parseDottedVersion("3.4x.5", numbers));
  EXPECT_EQ(numbers, (VersionNumbers{3, 7, 7, 7, 7}));

  numbers = {};
  EXPECT_TRUE(parseDottedVersion("1.2.3.4.5", numbers));
  EXPECT_EQ(numbers, (VersionNumbers{1, 2, 3, 4, 5}));
  EXPECT_FALSE(parseDottedVersion("7", numbers));
}

}  // namespace
}  // namespace platform
