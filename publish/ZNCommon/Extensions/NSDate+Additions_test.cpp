/*
 * Pins how dates read on the local clock: hour, minute, second, day text and weekday, across time
 * zones, seasons and years before 1970. The tests set a time zone, and those whose result depends
 * on the season also set a virtual current time, since the offset is taken from now and not from
 * the date. The remaining tests cover time parts on 0001-01-01, separators, dates that are not
 * finite and the arithmetic of the old weekday formula.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/TestSupport.h"
#include "publish/ZNCommon/Extensions/DateTestSupport.h"
#include "publish/ZNCommon/Extensions/NSDate+Additions.h"

namespace tidora {
namespace {

using platform::CalendarZone;
using platform::Date;
using testing::dateAt;
using testing::ScopedTimeZone;

constexpr double kWinter = 1389000000.0;  // 2014-01-06, no summer time in the north
constexpr double kSummer = 1404000000.0;  // 2014-06-29, summer time in the north

// One row: the zone and the current time that together fix the offset, a UTC date, and the
// readings expected from it. In the first row Shanghai is 8 hours ahead, so 16:30:15 on 4 March
// reads 00:30:15 on 5 March, a Wednesday (3).
struct ClockCase {
  const char* zone;
  double now;
  const char* utc;  // the date, in UTC
  int hour;
  int minute;
  int second;
  const char* day;  // getYearMonthDayWithSplite with "/"
  int weekday;
};

// The local clock is the date moved by the zone's offset as it is now.
TEST(NSDateAdditions, LocalClockReadings) {
  // The last Berlin row shows the rule best: with now in winter the offset is one hour, so 22:30
  // UTC on 1 July reads 23:30 that day, although clocks in Berlin showed 00:30 on 2 July at that
  // moment.
  const ClockCase cases[] = {
      {"Asia/Shanghai", kWinter, "2014-03-04 16:30:15", 0, 30, 15, "2014/03/05", 3},
      {"Asia/Shanghai", kWinter, "2014-03-05 15:59:59.999", 23, 59, 59, "2014/03/05", 3},
      {"America/New_York", kWinter, "2014-01-01 04:30:00", 23, 30, 0, "2013/12/31", 2},
      {"UTC", kWinter, "2012-02-29 12:00:00", 12, 0, 0, "2012/02/29", 3},
      {"Asia/Kolkata", kWinter, "2013-12-31 18:29:00", 23, 59, 0, "2013/12/31", 2},
      {"Asia/Kolkata", kWinter, "2013-12-31 18:30:00", 0, 0, 0, "2014/01/01", 3},
      // Summer time counts when it is summer now, whatever the date's season.
      {"Europe/Berlin", kSummer, "2014-07-01 10:00:00", 12, 0, 0, "2014/07/01", 2},
      {"Europe/Berlin", kSummer, "2014-01-01 22:30:00", 0, 30, 0, "2014/01/02", 4},
      {"Europe/Berlin", kWinter, "2014-07-01 22:30:00", 23, 30, 0, "2014/07/01", 2},
      // Before 1970 the readings are those of the day too, not negative numbers.
      {"Asia/Shanghai", kWinter, "1969-12-31 10:20:30", 18, 20, 30, "1969/12/31", 3},
      {"America/New_York", kWinter, "1950-06-01 03:00:00.500", 22, 0, 0, "1950/05/31", 3},
  };
  for (const ClockCase& c : cases) {
    // Zone and clock must both be in place before the readings below, which take the offset at the
    // moment they are called.
    ScopedTimeZone zone(c.zone);
    platform::testing::ScopedVirtualClock clock(c.now);
    const Date date = dateAt(c.utc);
    EXPECT_EQ(getHourNumber(date), c.hour) << c.zone << " " << c.utc;
    EXPECT_EQ(getMinNumber(date), c.minute) << c.zone << " " << c.utc;
    // The 1950 row also pins the rounding. Its half second lies before 1970, where cutting toward
    // zero would give second 1; the floor gives 0.
    EXPECT_EQ(getSecondNumber(date), c.second) << c.zone << " " << c.utc;
    EXPECT_EQ(getYearMonthDayWithSplite(date, "/"), c.day) << c.zone << " " << c.utc;
    EXPECT_EQ(getWeekIndex(date), c.weekday) << c.zone << " " << c.utc;
    // The two weekday functions must agree, as getWeekIndex passes on what selectWeekDay answers.
    EXPECT_EQ(selectWeekDay(date), c.weekday) << c.zone << " " << c.utc;
  }
}

// The reminder plans keep "every day at 08:30" as a time part on 0001-01-01; read back on the
// local clock it must still say 08:30, in summer and in winter.
TEST(NSDateAdditions, TimePartsReadBackAtTheirLocalTime) {
  struct Case {
    const char* zone;
    double now;
    const char* local;
  };
  // Now and date share a season in every row, so the zone has the same offset at both: two hours
  // for Berlin at kSummer and on 2014-07-01. With mixed seasons the expected hour, taken from the
  // date itself, could differ by one.
  const Case cases[] = {
      {"Asia/Shanghai", kWinter, "2014-05-05 08:30:45"},
      {"Europe/Berlin", kSummer, "2014-07-01 08:30:45"},
      {"Europe/Berlin", kWinter, "2014-01-10 08:30:45"},
      {"America/New_York", kWinter, "2014-01-10 08:30:45"},
      {"America/New_York", kSummer, "2014-07-01 23:30:45"},
  };
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.zone);
    platform::testing::ScopedVirtualClock clock(c.now);
    const Date part = selectTime(dateAt(c.local, CalendarZone::Local));
    const auto expected = platform::dateComponents(dateAt(c.local, CalendarZone::Local));
    EXPECT_EQ(getHourNumber(part), expected.hour) << c.zone << " " << c.local;
    EXPECT_EQ(getMinNumber(part), expected.minute) << c.zone << " " << c.local;
    EXPECT_EQ(getSecondNumber(part), expected.second) << c.zone << " " << c.local;
  }
}

TEST(NSDateAdditions, DayTextSeparators) {
  ScopedTimeZone zone("UTC");
  const Date date = dateAt("2014-03-05 12:00:00");
  EXPECT_EQ(getYearMonthDayWithSplite(date, "-"), "2014-03-05");
  EXPECT_EQ(getYearMonthDayWithSplite(date, ""), "20140305");
  EXPECT_EQ(getYearMonthDayWithSplite(date, " / "), "2014 / 03 / 05");
  // The year keeps its leading zeros, because the texts are cut from the description and not
  // formatted from numbers.
  EXPECT_EQ(getYearMonthDayWithSplite(Date::distantPast(), "."), "0001.01.01");

  const auto texts = localDayTexts(date);
  ASSERT_TRUE(texts.has_value());
  EXPECT_EQ(texts->year, "2014");
  EXPECT_EQ(texts->month, "03");
  EXPECT_EQ(texts->day, "05");
}

// The text functions answer nullopt and the weekday -1, but the time readings fall back to 0,
// which a caller cannot tell from a real midnight.
TEST(NSDateAdditions, DatesWithoutACalendarFormGiveNothing) {
  ScopedTimeZone zone("UTC");
  for (const double seconds :
       {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN()}) {
    const Date date{seconds};
    EXPECT_EQ(localDayTexts(date), std::nullopt);
    EXPECT_EQ(getYearMonthDayWithSplite(date, "-"), std::nullopt);
    EXPECT_EQ(getWeekIndex(date), -1);
    EXPECT_EQ(getHourNumber(date), 0);
    EXPECT_EQ(getMinNumber(date), 0);
    EXPECT_EQ(getSecondNumber(date), 0);
  }
}

// The old formula, pinned as it computes (Wednesday 2014-03-05 gives 0, January can go negative).
TEST(NSDateAdditions, BeforeWeekIndexKeepsItsArithmetic) {
  struct Case {
    int year;
    int month;
    int day;
    int expected;
  };
  // Worked for 2014-03-05: 2014 / 400 = 5, plus day 5, plus 14, plus 14 / 4 = 3, plus (39 + 13) /
  // 5 = 10, minus 2 * 20, plus 3, is 0. For 2014-01-01 the sum is -9, and -9 % 7 is -2 because the
  // remainder keeps the sign. The rows with the int limits would overflow 32-bit arithmetic at 13
  // * month.
  const Case cases[] = {
      {2014, 3, 5, 0},
      {2014, 1, 1, -2},
      {2000, 12, 25, 5},
      {0, 0, 0, 5},
      {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 1, 2},
      {std::numeric_limits<int>::min(), std::numeric_limits<int>::min(), 0, -2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getBeforeWeekIndexWithYear(c.year, c.month, c.day), c.expected)
        << c.year << "-" << c.month << "-" << c.day;
  }
}

}  // namespace
}  // namespace tidora
