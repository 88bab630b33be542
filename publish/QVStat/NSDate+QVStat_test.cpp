/*
 * Drives the date helpers with a virtual clock and a fixed time zone, so each expected value is
 * exact. The gate test is one sequence on a single `last`: fill it, be refused twice, then pass.
 */
#include <gtest/gtest.h>

#include "platform/foundation/TestSupport.h"
#include "publish/QVStat/NSDate+QVStat.h"

namespace tidora {
namespace {

TEST(QVStatPassed, FillsAnEmptyDateAndWaitsOutTheInterval) {
  platform::testing::ScopedVirtualClock clock(1700000000.5);
  std::optional<platform::Date> last;
  ASSERT_TRUE(qvStat_passed(last, 3600));
  ASSERT_TRUE(last.has_value());
  const platform::Date first = *last;

  EXPECT_FALSE(qvStat_passed(last, 3600));
  // A refusal must leave `last` alone; moving it would let frequent calls put off the next pass
  // for good.
  EXPECT_EQ(*last, first);

  // Half a second short of the hour; the next advance lands on exactly 3600, which must count as
  // passed.
  clock->advance(3599.5);
  EXPECT_FALSE(qvStat_passed(last, 3600));
  EXPECT_EQ(*last, first);

  clock->advance(0.5);
  EXPECT_TRUE(qvStat_passed(last, 3600));
  EXPECT_EQ(last->timeIntervalSince(first), 3600);
}

TEST(QVStatDays, DaysSinceCountsFractions) {
  platform::testing::ScopedVirtualClock clock(1700000000.5);
  const platform::Date now = platform::Clock::now();
  EXPECT_DOUBLE_EQ(qvStat_daysSinceFrom(now.addingTimeInterval(-86400 * 1.5)), 1.5);
  EXPECT_DOUBLE_EQ(qvStat_daysSinceFrom(now.addingTimeInterval(43200)), -0.5);
}

TEST(QVStatDays, SelectDateIsTheStartOfTheUtcDay) {
  const double midnight = 1700006400;  // 2023-11-15 00:00:00 UTC
  // The dates just before midnight must fall to the previous day, also when only a fraction
  // separates them. The 0 row shows that 1970 itself starts a day in this count.
  const struct {
    double seconds;
    double expected;
  } cases[] = {
      {midnight, midnight},
      {midnight + 0.9, midnight},
      {midnight - 1, midnight - 86400},
      {midnight - 0.5, midnight - 86400},
      {midnight + 86399.99, midnight},
      {0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qvStat_selectDate(platform::Date{c.seconds}).secondsSince1970, c.expected)
        << c.seconds;
  }
}

TEST(QVStatDays, ToStringWithFormatNeedsAPattern) {
  // The formatter writes local time, so the expected text holds only with the zone pinned.
  platform::testing::ScopedTimeZone zone("UTC");
  EXPECT_EQ(qvStat_toStringWithFormat(platform::Date{1700006400}, std::nullopt), std::nullopt);
  EXPECT_EQ(qvStat_toStringWithFormat(platform::Date{1700006400}, "yyyy-MM-dd HH:mm"),
            "2023-11-15 00:00");
}

}  // namespace
}  // namespace tidora
