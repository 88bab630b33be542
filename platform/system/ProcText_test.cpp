#include "platform/system/ProcText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace platform::proctext {
namespace {

// A lenient number parser would read a damaged /proc line as a figure; these must all refuse.
TEST(ProcTextTest, ParseUnsignedAcceptsOnlyWholeDecimalNumbers) {
  const struct {
    const char* text;
    std::optional<uint64_t> expected;
  } cases[] = {
      {"0", 0},
      {"24682192", 24682192},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},  // overflow
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"12kB", std::nullopt},
      {"12 ", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseUnsigned(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(ProcTextTest, SplitFieldsFoldsRunsOfSpacesAndTabs) {
  EXPECT_EQ(splitFields("  cpu0 \t219  0\t153 \n"),
            (std::vector<std::string_view>{"cpu0", "219", "0", "153"}));
  EXPECT_TRUE(splitFields(" \t ").empty());
}

TEST(ProcTextTest, ForEachLineVisitsTheLastLineWithoutLineEnd) {
  std::vector<std::string> lines;
  forEachLine("a\n\nb c\nlast", [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "", "b c", "last"}));
}

TEST(ProcTextTest, ReadFileOfAMissingFileIsEmptyHanded) {
  EXPECT_EQ(readFile("/proc/no-such-file-here"), std::nullopt);
  // A read that fails after the open (as for a process that exits meanwhile, or a folder) is
  // no content, not an exception.
  EXPECT_EQ(readFile("/proc/self"), std::nullopt);
  // /proc files report a size of 0; the content must still arrive.
  const auto status = readFile("/proc/self/status");
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(status->find("Pid:"), std::string::npos);
}

}  // namespace
}  // namespace platform::proctext
