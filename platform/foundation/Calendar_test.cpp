/*
 * Checks the calendar functions against fixed numbers of seconds since 1970 whose clock time in a
 * named zone is known. The usual shape is a table of cases run through one loop, with the failing
 * row named in the message. A test that reads local time first puts a ScopedTimeZone in place, and
 * each local reading after it depends on that object still being alive; readings with
 * CalendarZone::Utc do not. Reading, writing and parsing are tested apart on fixed values, then
 * against each other in round trips. The last test swaps the local zone through LocalZoneAsUtc
 * instead of TZ.
 */
#include "platform/foundation/Calendar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/foundation/TestSupport.h"

namespace platform {
namespace {

using testing::ScopedTimeZone;

// Doubles, to add up directly with the seconds a Date holds. kDay is a plain 24-hour day, so a
// local day with a clock change differs from it by kHour.
constexpr double kHour = 3600;
constexpr double kDay = 86400;

// Each zone reads the same moment, so one input crosses midnight in some rows and not in others:
// 22:13 UTC plus Kolkata's 5:30 is 03:43 on the next day, which moves the weekday from 3 to 4.
// Kolkata also catches code that takes offsets as whole hours.
TEST(CalendarTest, ComponentsAndWeekdayFollowTheZone) {
  struct Case {
    const char* zone;
    DateComponents components;
    int weekday;
  };
  // 1700000000 is Tuesday 2023-11-14 22:13:20 UTC.
  const Case cases[] = {
      {"UTC", {2023, 11, 14, 22, 13, 20}, 3},
      {"Asia/Shanghai", {2023, 11, 15, 6, 13, 20}, 4},
      {"America/New_York", {2023, 11, 14, 17, 13, 20}, 3},
      {"Asia/Kolkata", {2023, 11, 15, 3, 43, 20}, 4},
  };
  for (const auto& c : cases) {
    // It needs a name: an unnamed temporary would be destroyed at the semicolon, before the checks
    // below run.
    ScopedTimeZone zone(c.zone);
    const Date date{1700000000.75};
    EXPECT_EQ(dateComponents(date), c.components) << c.zone;
    EXPECT_EQ(weekday(date), c.weekday) << c.zone;
    EXPECT_EQ(hour(date), c.components.hour) << c.zone;
    EXPECT_EQ(minute(date), c.components.minute) << c.zone;
    // The way back gives 1700000000, not 1700000000.75, because components hold whole seconds.
    EXPECT_EQ(dateFromComponents(c.components), Date{1700000000}) << c.zone;
    // The UTC option ignores the local zone.
    EXPECT_EQ(dateComponents(date, CalendarZone::Utc), (DateComponents{2023, 11, 14, 22, 13, 20}));
  }
}

// The days before 1970 matter most here: 1969-12-31 is day -1, where a remainder taken without
// care for the sign turns negative and falls outside 1-7. The leap day and the day after March 1st
// check that February 29th is counted once.
TEST(CalendarTest, WeekdaysNumberFromSunday) {
  struct Case {
    DateComponents day;
    int weekday;
  };
  // Only the date is given, so hour, minute and second keep their default of 0 and each moment is
  // midnight UTC.
  const Case cases[] = {
      {{2023, 12, 31}, 1}, {{2024, 1, 1}, 2},   {{2024, 2, 29}, 5},
      {{2024, 3, 2}, 7},   {{1969, 12, 31}, 4}, {{1900, 1, 1}, 2},
  };
  for (const auto& c : cases) {
    const auto date = dateFromComponents(c.day, CalendarZone::Utc);
    ASSERT_TRUE(date);
    EXPECT_EQ(weekday(*date, CalendarZone::Utc), c.weekday) << c.day.year << "-" << c.day.month;
  }
}

// A field out of range has to move the larger ones, at times through the whole chain: minute -1 on
// 2024-01-01 borrows from hour, day, month and year and gives 2023-12-31 23:59. Day 0 of March
// depends on the year, giving 29 in 2024 and 28 in 2023.
TEST(CalendarTest, ComponentsOutOfRangeCarryOver) {
  struct Case {
    DateComponents given;
    DateComponents normalized;
  };
  const Case cases[] = {
      {{2023, 13, 1}, {2024, 1, 1}},
      {{2024, 3, 0}, {2024, 2, 29}},
      {{2023, 3, 0}, {2023, 2, 28}},
      {{2024, 1, 31, 24, 0, 0}, {2024, 2, 1, 0, 0, 0}},
      {{2024, 1, 1, 0, -1, 0}, {2023, 12, 31, 23, 59, 0}},
      {{2024, 0, 1}, {2023, 12, 1}},
  };
  // The same table serves both zones because none of its dates lies near a Berlin clock change.
  for (CalendarZone zone : {CalendarZone::Utc, CalendarZone::Local}) {
    ScopedTimeZone local("Europe/Berlin");
    for (const auto& c : cases) {
      const auto date = dateFromComponents(c.given, zone);
      ASSERT_TRUE(date);
      EXPECT_EQ(dateComponents(*date, zone), c.normalized);
    }
  }
}

TEST(CalendarTest, AddDaysKeepsTheClockTimeAcrossDaylightSaving) {
  struct Case {
    const char* zone;
    double from;
    int days;
    double expected;
  };
  // The expected values show the true length of each step: 1711879200 - 1711796400 is 82800 s, or
  // 23 hours, and 1730026800 - 1729936800 is 90000 s, or 25 hours. In the two rows that start at
  // 02:30, the step is exactly 86400 s, since the hour lost to the change is given back by moving
  // on to 03:30.
  const Case cases[] = {
      // Berlin springs forward on 2024-03-31: noon to noon is 23 hours.
      {"Europe/Berlin", 1711796400, 1, 1711879200},
      // And falls back on 2024-10-27: 25 hours.
      {"Europe/Berlin", 1729936800, 1, 1730026800},
      {"Europe/Berlin", 1730026800, -1, 1729936800},
      // 02:30 does not exist on 2024-03-31; the result moves forward to 03:30.
      {"Europe/Berlin", 1711762200, 1, 1711848600},
      {"America/New_York", 1709969400, 1, 1710055800},
      // 210 days later is noon on 2024-10-26, summer time: one hour short of 210 * 24 hours.
      {"Europe/Berlin", 1711796400, 210, 1711796400 + 210 * kDay - kHour},
      {"UTC", 1711796400, 1, 1711796400 + kDay},
  };
  for (const auto& c : cases) {
    ScopedTimeZone zone(c.zone);
    EXPECT_EQ(addDays(Date{c.from}, c.days), Date{c.expected}) << c.zone << " " << c.from;
  }
  // Berlin is set again so that the UTC check below means something: the local answer for the same
  // date is an hour less. The fraction .25 is exact in binary, so comparing for equality is sound.
  ScopedTimeZone zone("Europe/Berlin");
  // The UTC option counts plain 24-hour days whatever the local zone does.
  EXPECT_EQ(addDays(Date{1711796400}, 1, CalendarZone::Utc), Date{1711796400 + kDay});
  // The fraction of a second survives.
  EXPECT_EQ(addDays(Date{1711796400.25}, 1), Date{1711879200.25});
}

// A day's start can't be found by subtracting the clock time shown: noon in Berlin on 2024-03-31
// is only 11 hours (39600 s) after midnight. Day counts likewise follow the dates on the zone's
// clock, not the time elapsed.
TEST(CalendarTest, StartOfDayAndDaysBetween) {
  {
    ScopedTimeZone zone("Europe/Berlin");
    // Noon on the spring-forward day starts at 00:00 CET, 23:00 UTC the day before.
    EXPECT_EQ(startOfDay(Date{1711879200}), Date{1711839600});
    EXPECT_EQ(startOfDay(Date{1711839600}), Date{1711839600});  // already midnight
    EXPECT_EQ(startOfDay(Date{1711879200}, CalendarZone::Utc), Date{1711843200});
  }
  {
    // Santiago skips midnight on 2024-09-08: the day starts at 01:00.
    ScopedTimeZone zone("America/Santiago");
    // Noon less 11 hours: 1725768000 is 04:00 UTC, which is the first moment of that day, shown as
    // 01:00.
    EXPECT_EQ(startOfDay(Date{1725807600}), Date{1725768000});
  }
  ScopedTimeZone zone("Asia/Shanghai");
  struct Case {
    double from;
    double to;
    int days;
  };
  // This is 16:00 UTC on 2024-05-05, so a minute either side changes the day in Shanghai but not
  // in UTC, as the last check of this test uses.
  const double midnight = 1714924800;  // 2024-05-06 00:00 in Shanghai
  const Case cases[] = {
      {midnight + 60, midnight + kDay - 60, 0},
      {midnight - 60, midnight + 60, 1},  // two minutes apart, yet yesterday
      {midnight + 60, midnight - 60, -1},
      {midnight, midnight + 30 * kDay, 30},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(calendarDaysBetween(Date{c.from}, Date{c.to}), c.days) << c.from << " " << c.to;
  }
  // In UTC the same two moments fall on one day.
  EXPECT_EQ(calendarDaysBetween(Date{midnight - 60}, Date{midnight + 60}, CalendarZone::Utc), 0);
}

TEST(CalendarTest, FormatsPatterns) {
  ScopedTimeZone zone("Asia/Shanghai");
  // 0.0625 is 1/16, exact in binary, so the digits expected below owe nothing to rounding of the
  // input. A single S must give 0, where rounding to one digit would give 1: digits that don't fit
  // are dropped.
  const Date date{1714950489.0625};  // 2024-05-06 07:08:09.0625 in Shanghai, a Monday
  struct Case {
    std::string_view pattern;
    CalendarZone zone;
    std::string_view expected;
  };
  // The literals with hex escapes are split in two because such an escape takes in every hex digit
  // that follows: \x88 joined to the pattern letter d, or to the digit 6, would be read as one
  // longer escape.
  const Case cases[] = {
      {"yyyy-MM-dd", CalendarZone::Local, "2024-05-06"},
      {"yyyyMMdd", CalendarZone::Local, "20240506"},
      {"yyyy-MM-dd HH:mm Z", CalendarZone::Local, "2024-05-06 07:08 +0800"},
      {"yyyy-MM-dd HH:mm Z", CalendarZone::Utc, "2024-05-05 23:08 +0000"},
      {"HH:mm", CalendarZone::Local, "07:08"},
      {"yyyy-MM-dd HH:mm:ss", CalendarZone::Local, "2024-05-06 07:08:09"},
      {"yyyyMMddHHmmss", CalendarZone::Local, "20240506070809"},
      {"yyyy-MM-dd'T'HH:mm:ss.SSSZZZZZ", CalendarZone::Local, "2024-05-06T07:08:09.062+08:00"},
      {"yyyy-MM-dd'T'HH:mm:ssZZZZZ", CalendarZone::Utc, "2024-05-05T23:08:09Z"},
      {"EEE, dd MMM yyyy HH:mm:ss z", CalendarZone::Utc, "Sun, 05 May 2024 23:08:09 GMT"},
      {"EEEE d MMMM yy", CalendarZone::Local, "Monday 6 May 24"},
      {"M/d h:mm a", CalendarZone::Local, "5/6 7:08 AM"},
      {"hh a", CalendarZone::Utc, "11 PM"},
      {"ZZZZ", CalendarZone::Local, "GMT+08:00"},
      {"z", CalendarZone::Local, "CST"},
      {"yyyy\xE5\xB9\xB4M\xE6\x9C\x88"
       "d\xE6\x97\xA5",
       CalendarZone::Local,
       "2024\xE5\xB9\xB4"
       "5\xE6\x9C\x88"
       "6\xE6\x97\xA5"},
      {"'at' HH 'o''clock' ''", CalendarZone::Local, "at 07 o'clock '"},
      {"S SS SSSS SSSSSSS", CalendarZone::Local, "0 06 0625 0625000"},
      {"", CalendarZone::Local, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatDate(date, c.pattern, c.zone), c.expected) << c.pattern;

  // The newest zone object decides, though the earlier ones are still alive in this scope. The two
  // zones check an offset with minutes and one with a minus sign, where moment 0 still falls in
  // 1969.
  ScopedTimeZone india("Asia/Kolkata");
  EXPECT_EQ(formatDate(Date{0}, "Z ZZZZZ"), "+0530 +05:30");
  ScopedTimeZone newYork("America/New_York");
  EXPECT_EQ(formatDate(Date{0}, "yyyy-MM-dd HH:mm Z"), "1969-12-31 19:00 -0500");
}

TEST(CalendarTest, ParsesPatternsStrictly) {
  ScopedTimeZone zone("Asia/Shanghai");
  struct Case {
    std::string_view text;
    std::string_view pattern;
    // Used only when the text carries no offset of its own.
    CalendarZone zone;
    double expected;
  };
  // The rows with an offset pass the zone that would give a wrong answer if it won: 07:08 +0800 is
  // 23:08 UTC the day before, although Utc is asked for. 12:00 AM must become hour 0, and 7:08 pm
  // hour 19. Names and the pm mark match in any case, as "may" and "pm" show.
  const Case cases[] = {
      {"2024-05-06", "yyyy-MM-dd", CalendarZone::Local, 1714924800},
      {"2024-05-06", "yyyy-MM-dd", CalendarZone::Utc, 1714953600},
      {"20240506", "yyyyMMdd", CalendarZone::Local, 1714924800},
      {"2024-05-06 07:08 +0800", "yyyy-MM-dd HH:mm Z", CalendarZone::Utc, 1714950480},
      {"2024-05-05 18:08 -0500", "yyyy-MM-dd HH:mm Z", CalendarZone::Local, 1714950480},
      {"08:30", "HH:mm", CalendarZone::Local, 946686600},  // on 2000-01-01
      {"2024-05-06 07:08:09", "yyyy-MM-dd HH:mm:ss", CalendarZone::Local, 1714950489},
      {"20240506070809", "yyyyMMddHHmmss", CalendarZone::Local, 1714950489},
      {"2024-05-05T23:08:09.250Z", "yyyy-MM-dd'T'HH:mm:ss.SSSZZZZZ", CalendarZone::Local,
       1714950489.25},
      {"Sun, 05 May 2024 23:08:09 GMT", "EEE, dd MMM yyyy HH:mm:ss z", CalendarZone::Local,
       1714950489},
      {"5/6/24 7:08 pm", "M/d/yy h:mm a", CalendarZone::Local, 1714993680},
      {"12:00 AM", "hh:mm a", CalendarZone::Utc, 946684800},
      {"2024-02-29", "yyyy-MM-dd", CalendarZone::Utc, 1709164800},
      {"6 may 2024", "d MMM yyyy", CalendarZone::Local, 1714924800},
  };
  for (const auto& c : cases) {
    const auto date = parseDate(c.text, c.pattern, c.zone);
    // ASSERT rather than EXPECT, because the next line reads the optional and must not run when it
    // is empty.
    ASSERT_TRUE(date) << c.text << " as " << c.pattern;
    EXPECT_EQ(*date, Date{c.expected}) << c.text << " as " << c.pattern;
  }
}

TEST(CalendarTest, RefusesTextThatDoesNotMatch) {
  ScopedTimeZone zone("Europe/Berlin");
  struct Case {
    std::string_view text;
    std::string_view pattern;
  };
  // Each row breaks one rule: values that don't exist, a wrong digit count, stray or missing
  // characters, an offset not in the form or range Z takes, an hour outside 1-12 for hh, or an
  // unknown name. CST is refused here with Berlin as the local zone, though z writes that very
  // name for Shanghai.
  const Case cases[] = {
      {"2024-13-01", "yyyy-MM-dd"},
      {"2024-00-10", "yyyy-MM-dd"},
      {"2023-02-29", "yyyy-MM-dd"},
      {"2024-04-31", "yyyy-MM-dd"},
      {"2024-5-06", "yyyy-MM-dd"},
      {"24-05-06", "yyyy-MM-dd"},
      {"2024-05-06 ", "yyyy-MM-dd"},
      {" 2024-05-06", "yyyy-MM-dd"},
      {"2024/05/06", "yyyy-MM-dd"},
      {"2024-05", "yyyy-MM-dd"},
      {"20240506", "yyyy-MM-dd"},
      {"2024050", "yyyyMMdd"},
      {"24:00", "HH:mm"},
      {"12:60", "HH:mm"},
      {"1a:00", "HH:mm"},
      {"", "HH:mm"},
      {"2024-05-06 07:08:60", "yyyy-MM-dd HH:mm:ss"},
      {"2024-05-06 07:08 +8", "yyyy-MM-dd HH:mm Z"},
      {"2024-05-06 07:08 +08:00", "yyyy-MM-dd HH:mm Z"},
      {"2024-05-06 07:08 +2400", "yyyy-MM-dd HH:mm Z"},
      {"2024-05-06 07:08", "yyyy-MM-dd HH:mm Z"},
      {"13:00 PM", "hh:mm a"},
      {"00:00 AM", "hh:mm a"},
      {"10:00 XM", "hh:mm a"},
      {"6 Mai 2024", "d MMM yyyy"},
      {"Sun, 05 May 2024 23:08:09 CST", "EEE, dd MMM yyyy HH:mm:ss z"},
      {"2024-05-06", "yyyy-QQ-dd"},  // unsupported letter
      {"2024", "'yyyy"},             // unterminated quote
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseDate(c.text, c.pattern), std::nullopt) << c.text << " as " << c.pattern;
  }
  // The date itself is valid, so the empty result comes from the pattern alone; the part before
  // the bad letter is not written either.
  EXPECT_EQ(formatDate(Date{0}, "yyyy-QQ"), "");
  EXPECT_EQ(formatDate(Date{0}, "'open"), "");
}

TEST(CalendarTest, FormatThenParseGivesTheSameMoment) {
  ScopedTimeZone zone("America/New_York");
  const char* patterns[] = {"yyyy-MM-dd HH:mm:ss", "yyyyMMddHHmmss", "yyyy-MM-dd HH:mm:ss Z",
                            "EEEE, MMMM d, yyyy h:mm:ss a"};
  // Steps of seven hours and one second run through a whole leap year, both clock changes
  // included, while the hour and second shown keep shifting. The values are whole numbers a double
  // holds exactly, so the sum gathers no error.
  for (double seconds = 1704067200; seconds < 1704067200 + 366 * kDay; seconds += 7 * kHour + 1) {
    for (const char* pattern : patterns) {
      const std::string text = formatDate(Date{seconds}, pattern);
      const auto back = parseDate(text, pattern);
      ASSERT_TRUE(back) << text;
      // The repeated hour of the fall-back night is ambiguous without an offset.
      if (*back != Date{seconds}) {
        // Both readings of a repeated 01:xx lie exactly one hour apart, so this is the one
        // mismatch accepted, and only at hour 1.
        EXPECT_EQ(std::fabs(back->timeIntervalSince(Date{seconds})), kHour) << text;
        EXPECT_EQ(dateComponents(Date{seconds}).hour, 1) << text;
      }
    }
  }
}

TEST(CalendarTest, FractionsShowOnlyTheDigitsTheDateHolds) {
  // Far from 1970 a double holds fewer decimals of a second; what it holds is written back as
  // it was read, not as the binary value's first digits.
  const char* const pattern = "yyyy-MM-dd'T'HH:mm:ss.SSSZZZZZ";
  // At 9999-12-31 neighbouring doubles are 1/32768 s apart, so .999 is held as about .998993 and
  // cutting after three digits would print 998. The year 1 row lies before 1970: its seconds are
  // negative, yet the fraction must still count forward from the whole second below.
  for (const char* text : {"2024-05-05T23:08:09.123Z", "4028-03-01T07:00:05.061Z",
                           "9999-12-31T23:59:59.999Z", "0001-01-01T00:00:00.001Z"}) {
    const auto date = parseDate(text, pattern, CalendarZone::Utc);
    ASSERT_TRUE(date) << text;
    EXPECT_EQ(formatDate(*date, pattern, CalendarZone::Utc), text);
  }
  // Near the calendar's limit a date holds 1/64 s: 0.3 is held as 0.296875, a tenth's worth.
  EXPECT_EQ(formatDate(Date{9e13 + 0.3}, "ss.SSS", CalendarZone::Utc), "00.300");
  EXPECT_EQ(formatDate(Date{1714950489.0625}, "SSSSSSS", CalendarZone::Utc), "0625000");
}

TEST(CalendarTest, DatesWithoutACalendarFormAreLeftAlone) {
  for (double seconds :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300}) {
    const Date date{seconds};
    const Date added = addDays(date, 1);
    // NaN is not equal even to itself, hence the second condition; infinity and 1e300 must come
    // back unchanged.
    EXPECT_TRUE(added.secondsSince1970 == seconds || std::isnan(seconds));
    EXPECT_EQ(formatDate(date, "yyyy"), "");
    EXPECT_EQ(dateComponents(date, CalendarZone::Utc), DateComponents{});
    EXPECT_EQ(weekday(date, CalendarZone::Utc), 5);  // 1970-01-01 was a Thursday
  }
  // The year fits an int but not the calendar, so the answer is nullopt, not a wrapped or clamped
  // date.
  EXPECT_EQ(dateFromComponents(DateComponents{2000000000, 1, 1}), std::nullopt);
}

TEST(CalendarTest, LocalZoneNameAndOffset) {
  struct Case {
    const char* tz;
    std::string_view name;
    // The offset needs a moment as well as a zone: Berlin gives 3600 in January and 7200 in July.
    double at;
    int offset;
  };
  // A leading colon and the zoneinfo directory are stripped from the name, while a POSIX rule is
  // kept whole. Such a rule counts hours west of UTC, so CST-8 lies east and gives +28800.
  const Case cases[] = {
      {"Europe/Berlin", "Europe/Berlin", 1704067200, 3600},
      {"Europe/Berlin", "Europe/Berlin", 1719792000, 7200},  // summer
      {":Asia/Tokyo", "Asia/Tokyo", 1704067200, 9 * 3600},
      {"/usr/share/zoneinfo/America/New_York", "America/New_York", 1704067200, -5 * 3600},
      {"CST-8", "CST-8", 1704067200, 8 * 3600},
      {"", "UTC", 1704067200, 0},
  };
  for (const auto& c : cases) {
    ScopedTimeZone zone(c.tz);
    EXPECT_EQ(localTimeZoneName(), c.name) << c.tz;
    EXPECT_EQ(localTimeZoneOffset(Date{c.at}), c.offset) << c.tz;
  }
}

// A screen drawn for a reference picture takes UTC as its local zone without TZ being touched:
// every local reading, the arithmetic and the zone's name and offset follow UTC while one lives,
// and the process's own zone again after.
TEST(CalendarTest, LocalZoneAsUtcMakesEveryLocalReadingUtcsWithoutTheEnvironment) {
  ScopedTimeZone zone("Asia/Shanghai");
  const Date date{1700000000};  // Tuesday 2023-11-14 22:13:20 UTC, Wednesday 06:13:20 there
  {
    const LocalZoneAsUtc utc;
    // TZ still names Shanghai, so the UTC readings below can't come from a changed environment.
    EXPECT_STREQ(std::getenv("TZ"), "Asia/Shanghai");
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    EXPECT_EQ(dateComponents(date), (DateComponents{2023, 11, 14, 22, 13, 20}));
    EXPECT_EQ(weekday(date), 3);
    // 22:13:20 is 80000 s into the day, so the start is 1699920000, a whole multiple of 86400.
    EXPECT_EQ(startOfDay(date), Date{1700000000 - (22 * kHour + 13 * 60 + 20)});
    EXPECT_EQ(formatDate(date, "yyyy-MM-dd HH:mm"), "2023-11-14 22:13");
    // The pattern has no seconds field, so the 20 seconds are lost on the way back.
    EXPECT_EQ(parseDate("2023-11-14 22:13", "yyyy-MM-dd HH:mm"), Date{1700000000 - 20});
    EXPECT_EQ(localTimeZoneName(), "UTC");
    EXPECT_EQ(localTimeZoneOffset(date), 0);
  }
  // The block above has ended and utc is destroyed, so the same date must read as Shanghai time
  // again: 22 + 8 hours is 6 the next morning.
  EXPECT_EQ(hour(date), 6);
  EXPECT_EQ(localTimeZoneName(), "Asia/Shanghai");
  EXPECT_EQ(localTimeZoneOffset(date), 8 * 3600);
}

}  // namespace
}  // namespace platform
