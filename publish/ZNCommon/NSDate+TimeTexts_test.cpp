/*
 * Checks the time and date texts in English, both Chinese scripts and Japanese, mostly through
 * tables of cases. The TimeTexts fixture pins what the texts depend on: defaults, clock, time zone
 * and bundle language. Tests then change one of these at a time, such as the zone or the clock for
 * the EX forms, or the bundle path for the template. Since dateAt reads its text as UTC unless
 * told otherwise, the expected hours follow from the zone in force.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "publish/ZNCommon/Extensions/DateTestSupport.h"
#include "publish/ZNCommon/Extensions/NSDate+ZNExtension.h"
#include "publish/ZNCommon/NSDate+TimeTexts.h"

namespace tidora {
namespace {

using platform::Bundle;
using platform::Date;
using testing::dateAt;
using testing::ScopedTimeZone;

// A winter moment matters to the EX tests: under this clock Berlin stands at one hour ahead of
// UTC, not two.
constexpr double kWinter = 1389000000.0;  // 2014-01-06

// A test in its own sandbox (so no stored "AppleLanguages" overrides the bundle's language), on
// UTC and a fixed clock, with the interface language put back afterwards.
class TimeTexts : public ::testing::Test {
 protected:
  // The language and the main path are static state of Bundle, so they are reset here. The body
  // runs before the members are destroyed, while sandbox, clock and zone are still in place.
  ~TimeTexts() override {
    Bundle::setLanguage("");
    Bundle::setMainPath({});
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{kWinter};
  ScopedTimeZone zone_{"UTC"};
};

// The times sit around the turns of the 12-hour clock. For 13:07, 13 % 12 gives 1, so English
// reads "1:07 PM" and Simplified Chinese "下午 1:07"; for 00:05 the remainder 0 is shown as 12.
TEST_F(TimeTexts, MeridiemDescriptionsInTheFourLanguages) {
  struct Case {
    const char* language;
    const char* time;
    bool is12Hour;
    const char* description;  // getMeridiemDescriptionString
    const char* plain;        // get1224MeridiemDescriptionString
  };
  const Case cases[] = {
      {"en", "00:05", true, "12:05 AM", "12:05"},
      {"en", "11:59", true, "11:59 AM", "11:59"},
      {"en", "12:30", true, "12:30 PM", "12:30"},
      {"en", "13:07", true, "1:07 PM", "1:07"},
      {"en", "23:00", true, "11:00 PM", "11:00"},
      {"en", "13:07", false, "13:07", "13:07"},
      {"en", "00:05", false, "0:05", "0:05"},
      {"zh-Hans", "13:07", true, "下午 1:07", "1:07"},
      {"zh-Hans", "00:05", true, "上午 12:05", "12:05"},
      {"zh-Hant", "09:00", true, "上午 9:00", "9:00"},
      {"zh-Hant", "12:00", true, "下午 12:00", "12:00"},
      {"ja", "00:05", true, "午前 12:05", "12:05"},
      {"ja", "18:45", true, "午後 6:45", "6:45"},
      {"ja", "18:45", false, "18:45", "18:45"},
  };
  for (const Case& c : cases) {
    Bundle::setLanguage(c.language);
    // Read as UTC, which is also the fixture's zone, so the time in the table is the hour the
    // functions see.
    const Date date = dateAt(std::string("2014-03-05 ") + c.time + ":00");
    EXPECT_EQ(getMeridiemDescriptionString(date, c.is12Hour), c.description)
        << c.language << " " << c.time;
    EXPECT_EQ(get1224MeridiemDescriptionString(date, c.is12Hour), c.plain)
        << c.language << " " << c.time;
  }
}

// Only plain "en" puts the word after the time; a regional English puts it first.
TEST_F(TimeTexts, RegionalEnglishPutsTheWordFirst) {
  // The bundle stays on "en" and supplies the word "PM", while the stored "en-GB" is what
  // isEnglish() sees. The word and its place thus come from two different settings.
  Bundle::setLanguage("en");
  platform::UserDefaults::standard().setObject("AppleLanguages",
                                               platform::Value::Array{platform::Value("en-GB")});
  EXPECT_EQ(getMeridiemDescriptionString(dateAt("2014-03-05 13:07:00"), true), "PM 1:07");
}

// A millisecond before noon the hour is still 11 and the word "AM"; at 12:00:00 it changes. Both
// functions must agree, as one calls the other.
TEST_F(TimeTexts, MeridiemWordChangesAtNoon) {
  struct Case {
    const char* language;
    const char* time;
    const char* word;
  };
  const Case cases[] = {
      {"en", "00:00:00", "AM"},   {"en", "11:59:59.999", "AM"},    {"en", "12:00:00", "PM"},
      {"en", "23:59:59", "PM"},   {"zh-Hans", "11:00:00", "上午"}, {"zh-Hant", "12:00:00", "下午"},
      {"ja", "06:00:00", "午前"}, {"ja", "20:00:00", "午後"},
  };
  for (const Case& c : cases) {
    Bundle::setLanguage(c.language);
    const Date date = dateAt(std::string("2014-03-05 ") + c.time);
    EXPECT_EQ(getAmPmString(date), c.word) << c.language << " " << c.time;
    EXPECT_EQ(getMeridiemString(date), c.word) << c.language << " " << c.time;
  }
}

// Unlike the descriptions, these texts keep two digits for the hour. The Chinese and Japanese
// results have the word in front with no space, the English ones have it behind a space.
TEST_F(TimeTexts, TimeStringsInTheFourLanguages) {
  struct Case {
    const char* language;
    const char* time;
    bool is24Hour;
    bool withSeconds;
    const char* expected;
  };
  const Case cases[] = {
      {"en", "13:07:09", false, false, "01:07 PM"},
      {"en", "13:07:09", false, true, "01:07:09 PM"},
      {"en", "00:05:00", false, false, "12:05 AM"},
      {"en", "13:07:09", true, false, "13:07"},
      {"en", "13:07:09", true, true, "13:07:09"},
      {"zh-Hans", "13:07:09", false, false, "下午01:07"},
      {"zh-Hant", "09:30:00", false, true, "上午09:30:00"},
      {"ja", "00:05:00", false, false, "午前12:05"},
      {"ja", "00:05:00", true, false, "00:05"},
  };
  for (const Case& c : cases) {
    Bundle::setLanguage(c.language);
    const Date date = dateAt(std::string("2014-03-05 ") + c.time);
    EXPECT_EQ(getTimeString(date, c.is24Hour, c.withSeconds), c.expected)
        << c.language << " " << c.time;
  }

  EXPECT_EQ(_getFormatString(true, true), "HH:mm:ss");
  EXPECT_EQ(_getFormatString(true, false), "HH:mm");
  EXPECT_EQ(_getFormatString(false, true), "hh:mm:ss");
  EXPECT_EQ(_getFormatString(false, false), "hh:mm");
}

// The template decides where the time and the word stand; the 24-hour form never reads it.
TEST_F(TimeTexts, TwelveHourTimeFollowsTheTemplate) {
  platform::testing::ScopedTempDir bundle;
  // The marker {meridiem} stands here twice, so a replacement that stopped after the first match
  // would show.
  bundle.write("en.lproj/Localizable.strings",
               "\"a.m_time\" = \"am\";\n\"p.m_time\" = \"pm\";\n"
               "\"m_time.format\" = \"<{meridiem}|{time}|{meridiem}>\";\n");
  Bundle::setMainPath(bundle.path());
  Bundle::setLanguage("en");
  const Date date = dateAt("2014-03-05 13:07:09");
  // With {time} filled in, the template reads "<{meridiem}|01:07|{meridiem}>"; the second pass
  // then puts "pm" in both places.
  EXPECT_EQ(getTimeString(date, false, false), "<pm|01:07|pm>");
  EXPECT_EQ(getTimeString(date, true, true), "13:07:09");

  // This table has neither "p.m_time" nor "m_time.format". The key that comes back as the template
  // contains no marker, so the 12-hour result shows neither time nor word.
  bundle.write("en.lproj/Localizable.strings", "\"a.m_time\" = \"am\";\n");
  Bundle::setMainPath(bundle.path());
  EXPECT_EQ(getTimeString(date, true, false), "13:07");
  EXPECT_EQ(getTimeString(date, false, false), "m_time.format") << "a missing key reads as itself";
}

// The EX forms read the hour with the zone's offset as it is now: a reminder's time part, kept
// on 0001-01-01, shows the hour it was set for.
TEST_F(TimeTexts, ExFormsReadTheHourWithTodaysOffset) {
  // Takes the place of the fixture's UTC for the rest of the test.
  ScopedTimeZone berlin("Europe/Berlin");
  Bundle::setLanguage("en");
  const Date summerAfternoon = dateAt("2014-07-01 11:07:00");  // 13:07 in Berlin's summer
  EXPECT_EQ(getMeridiemDescriptionString(summerAfternoon, true), "1:07 PM");
  // The clock stands in January, so the EX form adds one hour to 11:07 UTC and reads 12:07. The
  // calendar form above uses the offset of the July date itself, two hours, and reads 13:07.
  EXPECT_EQ(getMeridiemDescriptionStringEX(summerAfternoon, true), "12:07 PM");
  EXPECT_EQ(getMeridiemDescriptionStringEX(summerAfternoon, false), "12:07");
  EXPECT_EQ(get1224MeridiemDescriptionStringEX(summerAfternoon, true), "12:07");

  const Date winterMorning = dateAt("2014-01-10 10:59:00");  // 11:59 in Berlin
  EXPECT_EQ(getMeridiemDescriptionStringEX(winterMorning, true), "11:59 AM");
  clock_->set(1404000000.0);  // a summer day: the offset is now two hours
  // The date is the same as before and only the clock moved: 10:59 UTC plus two hours is 12:59, so
  // the hour passes noon and the word changes with it.
  EXPECT_EQ(getMeridiemDescriptionStringEX(winterMorning, true), "12:59 PM");
  EXPECT_EQ(get1224MeridiemDescriptionStringEX(winterMorning, false), "12:59");
  Bundle::setLanguage("zh-Hans");
  EXPECT_EQ(getMeridiemDescriptionStringEX(winterMorning, true), "下午 12:59");
}

// A reminder set for 08:30 in Shanghai is kept as 00:30 UTC on 0001-01-01. Read by the
// calendar, that day still ran on local mean time (+08:05:43); the EX forms read today's clock.
TEST_F(TimeTexts, ExFormsShowATimePartAsItWasSet) {
  ScopedTimeZone shanghai("Asia/Shanghai");
  Bundle::setLanguage("en");
  struct Case {
    const char* local;
    const char* twelveHour;
    const char* twentyFourHour;
  };
  // Read with the offset of year 1, each time would come out 5 minutes 43 seconds late: 08:30
  // would show as 8:35, and 23:59:59 would run past midnight to 0:05.
  const Case cases[] = {
      {"2014-05-05 08:30:00", "8:30 AM", "8:30"},
      {"2014-05-05 00:00:00", "12:00 AM", "0:00"},
      {"2014-05-05 12:05:00", "12:05 PM", "12:05"},
      {"2014-05-05 23:59:59", "11:59 PM", "23:59"},
  };
  for (const Case& c : cases) {
    // The text is read as Shanghai time here, then selectTime() leaves just the time part on
    // 0001-01-01.
    const Date part = selectTime(dateAt(c.local, platform::CalendarZone::Local));
    EXPECT_EQ(getMeridiemDescriptionStringEX(part, true), c.twelveHour) << c.local;
    EXPECT_EQ(getMeridiemDescriptionStringEX(part, false), c.twentyFourHour) << c.local;
    EXPECT_EQ(get1224MeridiemDescriptionStringEX(part, false), c.twentyFourHour) << c.local;
  }
}

TEST_F(TimeTexts, MonthDayYearByLanguage) {
  struct Case {
    const char* language;
    const char* date;
    const char* separator;
    const char* expected;
  };
  // Japanese goes with English in dropping the zeros, and both Chinese scripts keep them. The
  // empty separator shows that the parts are simply joined: 11, 20 and 2014 give "11202014".
  const Case cases[] = {
      {"en", "2014-03-05 12:00:00", "/", "3/5/2014"},
      {"en", "2014-12-25 12:00:00", "/", "12/25/2014"},
      {"ja", "2014-03-05 12:00:00", ".", "3.5.2014"},
      {"zh-Hans", "2014-03-05 12:00:00", "/", "03/05/2014"},
      {"zh-Hant", "2014-03-05 12:00:00", "-", "03-05-2014"},
      {"zh-Hans", "2014-11-20 12:00:00", "", "11202014"},
  };
  for (const Case& c : cases) {
    Bundle::setLanguage(c.language);
    EXPECT_EQ(getMonthDayYearWithSplite(dateAt(c.date), c.separator), c.expected)
        << c.language << " " << c.date;
  }

  // The day is the local one.
  ScopedTimeZone shanghai("Asia/Shanghai");
  Bundle::setLanguage("en");
  // 16:30 UTC on March 4 is 00:30 on March 5 in Shanghai, eight hours ahead.
  EXPECT_EQ(getMonthDayYearWithSplite(dateAt("2014-03-04 16:30:00"), "/"), "3/5/2014");
  // An infinite date has no day texts, which must come back as nullopt and not as a text.
  EXPECT_EQ(getMonthDayYearWithSplite(Date{std::numeric_limits<double>::infinity()}, "/"),
            std::nullopt);
}

}  // namespace
}  // namespace tidora
