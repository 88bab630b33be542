/*
 * Runs the date helpers on fixed moments and compares the results with literal texts and numbers.
 * Moments written as text go through dateAt() and come back through textOf(): with no zone given
 * they are read and written in UTC, while CalendarZone::Local follows the zone a ScopedTimeZone
 * has set. ScopedVirtualClock fixes now in the same manner. Both guards act for their scope, so a
 * test has to create them before the first call that depends on the zone or the clock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/TestSupport.h"
#include "publish/ZNCommon/Extensions/DateTestSupport.h"
#include "publish/ZNCommon/Extensions/NSDate+ZNExtension.h"

namespace tidora {
namespace {

using platform::CalendarZone;
using platform::Date;
using testing::dateAt;
using testing::ScopedTimeZone;
using testing::textOf;

constexpr double kDay = 86400;

// Offsets are plain seconds, so across a daylight-saving change the local clock shows an hour
// more or less, never the same time on the next calendar day.
TEST(NSDateZNExtension, OffsetsCountPlainSecondsAcrossMonthYearAndClockChanges) {
  struct Case {
    const char* zone;
    const char* start;  // local
    // A std::function lets one table hold calls to different helpers, each lambda binding its own
    // amount, so the loop needs no switch over the kind of offset.
    std::function<Date(Date)> move;
    const char* expected;  // local
  };
  // Berlin skips from 02:00 to 03:00 on 2014-03-30, so noon on the 29th plus 86400 s reads 13:00
  // the next day; on 2014-10-26 an hour repeats and the same step reads 11:00. The last row passes
  // a negative amount to beforeMinutes(), which moves forward: 00:30 plus two hours reads 01:30,
  // because New York goes through that hour twice on 2014-11-02.
  const Case cases[] = {
      {"Europe/Berlin", "2013-12-31 23:30:00", [](Date d) { return afterMinutes(d, 45); },
       "2014-01-01 00:15:00.000"},
      {"Europe/Berlin", "2014-01-01 00:00:00", [](Date d) { return beforeSeconds(d, 1); },
       "2013-12-31 23:59:59.000"},
      {"Europe/Berlin", "2012-03-01 06:00:00", [](Date d) { return beforeDays(d, 1); },
       "2012-02-29 06:00:00.000"},
      {"Europe/Berlin", "2014-01-31 18:00:00", [](Date d) { return afterDays(d, 0.5); },
       "2014-02-01 06:00:00.000"},
      {"Europe/Berlin", "2014-03-29 12:00:00", [](Date d) { return afterDays(d, 1); },
       "2014-03-30 13:00:00.000"},
      {"Europe/Berlin", "2014-10-25 12:00:00", [](Date d) { return afterDays(d, 1); },
       "2014-10-26 11:00:00.000"},
      {"Europe/Berlin", "2014-03-30 01:59:00", [](Date d) { return afterMinutes(d, 2); },
       "2014-03-30 03:01:00.000"},
      {"Europe/Berlin", "2014-10-27 12:00:00", [](Date d) { return beforeDays(d, 2); },
       "2014-10-25 13:00:00.000"},
      {"America/New_York", "2014-03-09 01:30:00", [](Date d) { return afterSeconds(d, 3600); },
       "2014-03-09 03:30:00.000"},
      {"America/New_York", "2014-11-02 00:30:00", [](Date d) { return beforeMinutes(d, -120); },
       "2014-11-02 01:30:00.000"},
  };
  for (const Case& c : cases) {
    // The zone has to be in place before dateAt() reads the local text and stay until textOf() has
    // written the result, so it is set afresh for each row.
    ScopedTimeZone zone(c.zone);
    const Date start = dateAt(c.start, CalendarZone::Local);
    EXPECT_EQ(textOf(c.move(start), CalendarZone::Local), c.expected) << c.zone << " " << c.start;
  }
}

TEST(NSDateZNExtension, DiffAndComparisons) {
  const Date earlier{1000.5};
  const Date later{1060};
  // The result is first argument minus second, 1060 - 1000.5 = 59.5, and swapping the arguments
  // flips the sign.
  EXPECT_DOUBLE_EQ(diff(later, earlier), 59.5);
  EXPECT_DOUBLE_EQ(diff(earlier, later), -59.5);

  struct Case {
    Date date;
    Date other;
    bool large;
    bool less;
  };
  // Equal dates answer false to both questions. The last row holds this for 0 and -0.0, which
  // differ in their bits but compare as equal.
  const Case cases[] = {
      {later, earlier, true, false},
      {earlier, later, false, true},
      {later, later, false, false},
      {Date{0}, Date{-0.0}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(largeThan(c.date, c.other), c.large) << c.date.secondsSince1970;
    EXPECT_EQ(lessThan(c.date, c.other), c.less) << c.date.secondsSince1970;
  }
}

// The forms without a date read the installed clock.
TEST(NSDateZNExtension, FormsFromNowFollowTheClock) {
  platform::testing::ScopedVirtualClock clock(1400000000.0);
  const Date now{1400000000.0};
  // Exact equality works here because both sides perform the same single addition to the same
  // fixed now; with a running clock the two readings would differ.
  EXPECT_EQ(afterDays(2), now.addingTimeInterval(2 * kDay));
  EXPECT_EQ(beforeDays(1.5), now.addingTimeInterval(-1.5 * kDay));
  EXPECT_EQ(afterMinutes(3), now.addingTimeInterval(180));
  EXPECT_EQ(beforeMinutes(3), now.addingTimeInterval(-180));
  EXPECT_EQ(afterSeconds(0.25), now.addingTimeInterval(0.25));
  EXPECT_EQ(beforeSeconds(7), now.addingTimeInterval(-7));

  // Elapsed time is now minus the date, so a moment 90 s ahead gives -90 and is not clamped to
  // zero.
  EXPECT_DOUBLE_EQ(sinceFrom(Date{1400000000.0 - 90}), 90);
  EXPECT_DOUBLE_EQ(sinceFrom(Date{1400000000.0 + 90}), -90);
  EXPECT_DOUBLE_EQ(daysSinceFrom(now.addingTimeInterval(-1.5 * kDay)), 1.5);
  EXPECT_DOUBLE_EQ(daysSinceFromSecondsSince1970(1400000000.0 - 3 * kDay), 3);

  // The comparison is strict: now has not passed at its own instant, but it has once the clock
  // stands one millisecond later.
  EXPECT_FALSE(hasPassed(now));
  EXPECT_TRUE(hasPassed(now.addingTimeInterval(-0.001)));
  clock->advance(0.001);
  EXPECT_TRUE(hasPassed(now));
}

TEST(NSDateZNExtension, PassedIsAThrottleOncePerPeriod) {
  platform::testing::ScopedVirtualClock clock(1400000000.0);
  std::optional<Date> last;

  // An empty variable counts as passed whatever the period is, and this two-argument form then
  // stores now in it, which starts the first period.
  EXPECT_TRUE(passed(last, 60));
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(*last, Date{1400000000.0});

  EXPECT_FALSE(passed(last, 60));
  clock->advance(59.999);
  // A refused call must not move the stored date. If it did, frequent callers would keep pushing
  // the period ahead and it would never end; here it still runs from the first success.
  EXPECT_FALSE(passed(last, 60));
  EXPECT_EQ(*last, Date{1400000000.0});
  clock->advance(0.001);
  EXPECT_TRUE(passed(last, 60)) << "exactly one period has passed";
  EXPECT_EQ(*last, Date{1400000060.0});
  EXPECT_FALSE(passed(last, 60));
}

TEST(NSDateZNExtension, PassedWithoutUpdateLeavesTheVariableAlone) {
  platform::testing::ScopedVirtualClock clock(1400000000.0);
  std::optional<Date> last;
  EXPECT_TRUE(passed(last, 60, false));
  EXPECT_FALSE(last.has_value()) << "an empty variable passes but stays empty";

  last = Date{1400000000.0 - 120};
  EXPECT_TRUE(passed(last, 60, false));
  EXPECT_EQ(*last, Date{1400000000.0 - 120});
  // With the stored date 120 s back, a period of 200 refuses while a period of 120 passes, since
  // the test is elapsed < seconds and 120 < 120 is false. The date moves to now in the last call
  // alone, the one that asks for an update.
  EXPECT_FALSE(passed(last, 200, false));
  EXPECT_TRUE(passed(last, 120, true));
  EXPECT_EQ(*last, Date{1400000000.0});
}

// The split is in UTC whatever the local zone, so the zone is set to one far from UTC to show
// that it is not read.
TEST(NSDateZNExtension, DayAndTimeSplitInUtc) {
  ScopedTimeZone zone("Asia/Shanghai");
  struct Case {
    const char* date;
    const char* day;
    const char* time;
    const char* minute;
  };
  // The 1969 row guards the choice of reference. That moment is -21569.5 s from 1970, and a
  // remainder taken from there would be negative and cut up to 1970-01-01; counted from year 1 the
  // seconds are positive, so the cut goes back to 1969-12-31. The rows ending in .900 and .999
  // check that fractions are dropped, not rounded up into the next minute or day.
  const Case cases[] = {
      {"2014-05-05 23:59:59.900", "2014-05-05 00:00:00.000", "0001-01-01 23:59:59.900",
       "2014-05-05 23:59:00.000"},
      {"2014-05-05 10:15:59.999", "2014-05-05 00:00:00.000", "0001-01-01 10:15:59.999",
       "2014-05-05 10:15:00.000"},
      {"2014-05-05 00:00:00.000", "2014-05-05 00:00:00.000", "0001-01-01 00:00:00.000",
       "2014-05-05 00:00:00.000"},
      {"2013-12-31 23:59:59.000", "2013-12-31 00:00:00.000", "0001-01-01 23:59:59.000",
       "2013-12-31 23:59:00.000"},
      {"2012-02-29 12:34:56.000", "2012-02-29 00:00:00.000", "0001-01-01 12:34:56.000",
       "2012-02-29 12:34:00.000"},
      {"1969-12-31 18:00:30.500", "1969-12-31 00:00:00.000", "0001-01-01 18:00:30.500",
       "1969-12-31 18:00:00.000"},
      {"0001-01-01 08:30:00.000", "0001-01-01 00:00:00.000", "0001-01-01 08:30:00.000",
       "0001-01-01 08:30:00.000"},
  };
  for (const Case& c : cases) {
    const Date date = dateAt(c.date);
    EXPECT_EQ(textOf(selectDate(date)), c.day) << c.date;
    EXPECT_EQ(textOf(selectTime(date)), c.time) << c.date;
    EXPECT_EQ(textOf(truncatedSeconds(date)), c.minute) << c.date;
    // The time part lies about 6.2e10 s before 1970, where neighbouring doubles are about 7.6e-6 s
    // apart. A fraction such as .9 is therefore rounded when it is stored, and day plus time can
    // miss the original by a few microseconds.
    EXPECT_NEAR(combineDate(date, date).secondsSince1970, date.secondsSince1970, 1e-5) << c.date;
  }
  EXPECT_EQ(selectDate(dateAt("2014-05-05 00:00:00")).timeIntervalSince(Date::distantPast()),
            std::floor(dateAt("2014-05-05 00:00:00").timeIntervalSince(Date::distantPast())));
}

TEST(NSDateZNExtension, CombineTakesTheDayOfOneAndTheTimeOfTheOther) {
  struct Case {
    const char* date;
    const char* time;
    const char* expected;
  };
  // Only the time of day is taken from the second date, so its own day may lie before or after the
  // first one, or before 1970. A time of 23:59:59.250 must stay within the day it is added to.
  const Case cases[] = {
      {"2014-05-05 23:10:00", "2011-01-20 08:30:00", "2014-05-05 08:30:00.000"},
      {"2014-05-05 00:00:00", "0001-01-01 23:59:59.250", "2014-05-05 23:59:59.250"},
      {"2013-12-31 01:00:00", "2014-06-01 23:00:00", "2013-12-31 23:00:00.000"},
      {"2012-02-29 12:00:00", "1969-12-31 06:15:00", "2012-02-29 06:15:00.000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textOf(combineDate(dateAt(c.date), dateAt(c.time))), c.expected) << c.date;
  }
  // A stored time part keeps its time of day through another split.
  const Date part = selectTime(dateAt("2011-01-20 08:30:00"));
  // The part already lies on the distant past's day, so splitting it again subtracts nothing and
  // 08:30 survives. Plans that store such a part can pass it to combineDate() as it is.
  EXPECT_EQ(textOf(combineDate(dateAt("2014-05-05 17:00:00"), part)), "2014-05-05 08:30:00.000");
}

// A date the split cannot count must neither crash nor turn into some other day.
TEST(NSDateZNExtension, SplitOfUncountableDates) {
  const double inf = std::numeric_limits<double>::infinity();
  // The infinities fail the finiteness test, and 1e300 is finite but beyond the 9.2e18 limit that
  // keeps the cast to 64 bits defined. selectTime() has to check this before it subtracts, because
  // infinity minus infinity would give NaN instead of the distant past.
  for (const double seconds : {inf, -inf, 1e300}) {
    EXPECT_EQ(selectDate(Date{seconds}), Date{seconds});
    EXPECT_EQ(truncatedSeconds(Date{seconds}), Date{seconds});
    EXPECT_EQ(selectTime(Date{seconds}), Date::distantPast());
  }
  const Date nan{std::numeric_limits<double>::quiet_NaN()};
  // NaN is not equal to itself, so the unchanged result can be recognised by isnan() but not by
  // EXPECT_EQ.
  EXPECT_TRUE(std::isnan(selectDate(nan).secondsSince1970));
  EXPECT_EQ(selectTime(nan), Date::distantPast());
}

TEST(NSDateZNExtension, DateWithHourIsOnTheCalendarsFirstDay) {
  // dateWithHour() starts from the local first day while textOf() prints UTC, so the zone is set
  // to UTC to make the two agree.
  ScopedTimeZone zone("UTC");
  EXPECT_EQ(textOf(dateWithHour(8, 30, 15)), "0001-01-01 08:30:15.000");
  // 25 hours and 61 minutes are 90000 + 3660 = 93660 s, one day and 7260 s, hence 02:01 on the
  // second day.
  EXPECT_EQ(textOf(dateWithHour(25, 61, 0)), "0001-01-02 02:01:00.000");
  EXPECT_EQ(textOf(dateWithHour(0, 0, 0)), "0001-01-01 00:00:00.000");
}

TEST(NSDateZNExtension, FormattingAndParsingOnTheLocalClock) {
  ScopedTimeZone zone("Europe/Berlin");
  const Date summer = dateAt("2014-07-01 10:00:00");
  EXPECT_EQ(toStringWithFormat(summer, "yyyy-MM-dd HH:mm:ss"), "2014-07-01 12:00:00");
  EXPECT_EQ(toStringWithFormat(summer, "HH:mm"), "12:00");
  EXPECT_EQ(toStringWithFormat(summer, std::nullopt), std::nullopt);

  struct Case {
    std::optional<std::string_view> text;
    std::optional<std::string_view> format;
    std::optional<Date> expected;
  };
  // Expected moments are in UTC: Berlin is one hour ahead in winter and two in summer, so 03:30 on
  // 2014-03-30, just after the change, is 01:30 UTC. A pattern without a time gives local
  // midnight. Text shorter than its pattern is refused, not filled up with zeros.
  const Case cases[] = {
      {"2014-01-01 00:00:00", "yyyy-MM-dd HH:mm:ss", dateAt("2013-12-31 23:00:00")},
      {"2014-03-30 03:30:00", "yyyy-MM-dd HH:mm:ss", dateAt("2014-03-30 01:30:00")},
      {"2014-07-01", "yyyy-MM-dd", dateAt("2014-06-30 22:00:00")},
      {"2014-07-01 12:00", "yyyy-MM-dd HH:mm:ss", std::nullopt},
      {"not a date", "yyyy-MM-dd HH:mm:ss", std::nullopt},
      {"", "yyyy-MM-dd", std::nullopt},
      {std::nullopt, "yyyy-MM-dd", std::nullopt},
      {"2014-07-01", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fromString(c.text, c.format), c.expected) << c.text.value_or("(nil)");
  }

  EXPECT_EQ(fromString("2014-10-26 12:00:00"), dateAt("2014-10-26 11:00:00"));
  // A day the month does not have gives nullopt instead of rolling over into March.
  EXPECT_EQ(fromString("2014-02-30 12:00:00"), std::nullopt);
  EXPECT_EQ(fromString(std::nullopt), std::nullopt);
  // The round trip is exact because this moment has no fraction of a second, which the pattern
  // would lose.
  EXPECT_EQ(fromString(*toStringWithFormat(summer, "yyyy-MM-dd HH:mm:ss")), summer);
}

TEST(NSDateZNExtension, WeekIndexOfKnownDays) {
  struct Case {
    int year;
    int month;
    int day;
    int expected;
  };
  // 2014-01-01 counts as month 13 of 2013: 13 + 3 + 5 - 40 + 36 + 1 - 1 = 17, and 17 mod 7 = 3,
  // Wednesday. 1900-03-01 sums to -24, whose C++ remainder is -3; adding 7 before the second
  // remainder brings it to 4, Thursday.
  const Case cases[] = {
      {2014, 1, 1, 3}, {2000, 2, 29, 2}, {2000, 3, 1, 3}, {2013, 12, 31, 2},
      {1900, 3, 1, 4}, {1900, 2, 28, 3}, {2100, 1, 1, 5}, {2016, 2, 29, 1},
      {1970, 1, 1, 4}, {1, 1, 1, 1},     {2014, 3, 9, 0}, {2014, 3, 15, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getWeekIndexWithYear(c.year, c.month, c.day), c.expected)
        << c.year << "-" << c.month << "-" << c.day;
  }
}

// Every day of four centuries, against the calendar.
TEST(NSDateZNExtension, WeekIndexAgreesWithTheCalendar) {
  const Date first = dateAt("1800-01-01 12:00:00");
  // 146097 days are 400 * 365 + 97 leap days, one full Gregorian cycle, so each leap-year rule for
  // centuries is met.
  for (int i = 0; i < 146097; ++i) {
    const Date date = first.addingTimeInterval(i * kDay);
    const auto c = platform::dateComponents(date, CalendarZone::Utc);
    // platform::weekday() counts from 1 for Sunday, the helper from 0.
    const int expected = platform::weekday(date, CalendarZone::Utc) - 1;
    if (getWeekIndexWithYear(c.year, c.month, c.day) != expected) {
      FAIL() << c.year << "-" << c.month << "-" << c.day << " gives "
             << getWeekIndexWithYear(c.year, c.month, c.day) << ", not " << expected;
    }
  }
}

// The weekday is of the local day, which can differ from the UTC day.
TEST(NSDateZNExtension, SelectWeekDayReadsTheLocalDay) {
  platform::testing::ScopedVirtualClock clock(1388534400.0);  // 2014-01-01, no summer time
  struct Case {
    const char* zone;
    const char* local;
    int expected;
  };
  // 00:30 on 2014-01-01 in Shanghai is still Tuesday in UTC, and 23:30 in New York is already
  // Thursday there; both must give 3, the local Wednesday.
  const Case cases[] = {
      {"Asia/Shanghai", "2014-01-01 00:30:00", 3},
      {"Asia/Shanghai", "2013-12-31 23:59:59", 2},
      {"America/New_York", "2014-01-01 23:30:00", 3},
      {"America/New_York", "2014-01-04 20:00:00", 6},
      {"UTC", "2014-01-05 00:00:00", 0},
  };
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.zone);
    EXPECT_EQ(selectWeekDay(dateAt(c.local, CalendarZone::Local)), c.expected)
        << c.zone << " " << c.local;
  }
  // -1 lies outside 0 to 6, so a date without a calendar form cannot be taken for a Sunday.
  EXPECT_EQ(selectWeekDay(Date{std::numeric_limits<double>::infinity()}), -1);
  EXPECT_EQ(selectWeekDay(Date{std::numeric_limits<double>::quiet_NaN()}), -1);
}

}  // namespace
}  // namespace tidora
