#include "publish/ZNCommon/DottedVersion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidora {
namespace {

TEST(CompareDottedVersions, Table) {
  struct Case {
    std::string first, second;
    int result;
  };
  const std::vector<Case> cases = {
      // Equal numbers of parts.
      {"1.2.10", "1.2.9", 1},
      {"1.2.9", "1.2.10", -1},
      {"4.2.12151.346", "4.2.12151.346", 0},
      {"10.0", "9.9", 1},
      {"01.02", "1.2", 0},
      // Different numbers of parts: the missing ones count as 0.
      {"1.2", "1.2.0.0", 0},
      {"1.2", "1.2.0.1", -1},
      {"2", "1.9.9.9", 1},
      {"", "0.0.0.1", -1},
      {"", "", 0},
      // Only four numbers take part; a fifth is read and ignored, a sixth never read.
      {"1.2.3.4.9", "1.2.3.4.1", 0},
      {"1.2.3.4.5.6", "1.2.3.4", 0},
      // A part ended by anything but a dot, and everything after it, is not read.
      {"1.2a", "1.3", -1},
      {"1.2a", "1", 0},
      {"1.2-beta.7", "1.0", 0},
      {"1.2-beta.7", "0.9", 1},
      {"v2.0", "0", 0},
      {"1.2 ", "1", 0},
      // A part of more than eight digits, and everything after it, is not read.
      {"1.123456789.5", "1", 0},
      {"1.12345678.5", "1.12345678.4", 1},
      {"99999999", "1", 1},
      // Empty parts count as 0.
      {"1..3", "1.0.3", 0},
      {".5", "0.5", 0},
      {"1.2.", "1.2", 0},
      // A zero byte ends the text.
      {std::string("1.2\0.9", 6), "1.2", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareDottedVersions(c.first, c.second), c.result)
        << '"' << c.first << "\" vs \"" << c.second << '"';
    EXPECT_EQ(CompareDottedVersions(c.second, c.first), -c.result)
        << '"' << c.second << "\" vs \"" << c.first << '"';
  }
}

TEST(SplitDottedVersion, KeepsTheCallersValuesForPartsNotRead) {
  struct Case {
    std::string text;
    DottedVersionNumbers numbers;
  };
  const std::vector<Case> cases = {
      {"1.2.3.4.5", {1, 2, 3, 4, 5}}, {"1.2.3.4.5.6", {1, 2, 3, 4, 5}},
      {"7", {7, -1, -1, -1, -1}},     {"7.x", {7, -1, -1, -1, -1}},
      {"x", {-1, -1, -1, -1, -1}},    {"", {0, -1, -1, -1, -1}},
      {"3..", {3, 0, 0, -1, -1}},     {"1.123456789", {1, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    DottedVersionNumbers numbers;
    numbers.fill(-1);
    SplitDottedVersion(c.text, numbers);
    EXPECT_EQ(numbers, c.numbers) << c.text;
  }
}

}  // namespace
}  // namespace tidora
