/*
 * Checks the reminder texts against small string tables written into a temporary bundle, so that
 * each expected text reveals its key, its figures and its language. The fixture fixes the
 * process-wide settings these texts depend on and puts them back after each test. Most tests walk
 * a table of cases, setting language, clock or defaults before each call. The body tests also
 * replace the random source, which makes the choice predictable and lets them count draws. The
 * last test leaves the fixture aside and checks the strings of the shipped bundle in each
 * supported language.
 */
#include "src/device/ZNChargePlanTextManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/DeviceProfile.h"
#include "publish/ZNCommon/Extensions/DateTestSupport.h"

namespace tidora {
namespace {

using platform::Bundle;
using platform::Date;
using platform::DeviceProfile;
using platform::UserDefaults;
using testing::dateAt;
using testing::ScopedTimeZone;
using Texts = ZNChargePlanTextManager;

// Words that show which key and which figures a text came from. The time format differs from
// "%d:%02d" so that a test sees which texts go through it.
constexpr const char* kEnglishTable = R"(
"calendar_weekdays" = "Sun;Mon;Tue;Wed;Thu;Fri;Sat";
"alarm_times_none" = "Once";
"alarm_times_everyday" = "Every day";
"alarm_times_workday" = "Weekdays";
"alarm_tip_accelerate" = "Boost";
"alarm_tip_clean" = "Clean";
"alarm_timestring_format" = "{hour}h{minute}";
"alarm_memorynotifiTitle1" = "memory fixed 1";
"alarm_memorynotifiTitle2" = "memory fixed 2";
"alarm_memorynotifiTitle3" = "memory fixed 3";
"alarm_memorynotifiTitle" = "last boost {size}";
"alarm_storagenotifiTitle1" = "storage fixed";
"alarm_storagenotifiTitle0" = "storage total {size}";
"a.m_time" = "AM";
"p.m_time" = "PM";
"ok" = "OK";
"close" = "Close";
)";

// Holds just some of the keys of the English table. A test that switches to Chinese and needs
// another key, such as a repeat description, has to add it here first.
constexpr const char* kChineseTable = R"(
"calendar_weekdays" = "日;一;二;三;四;五;六";
"alarm_timestring_format" = "{hour}时{minute}";
"alarm_memorynotifiTitle" = "上次 {size}";
"alarm_storagenotifiTitle1" = "存储固定";
"alarm_storagenotifiTitle0" = "共 {size}，{pictures} 张，{songs} 首";
"a.m_time" = "上午";
"p.m_time" = "下午";
)";

// A test in its own sandbox and bundle, on a fixed clock and zone, with the clock setting, the
// language, the kept weekday names and the random source put back afterwards.
class ChargePlanTexts : public ::testing::Test {
 protected:
  // English and Japanese share one table, and so do both Chinese variants. Differences between
  // "en" and "ja" results therefore come from the language checks in the code, not from the words.
  // Names kept by an earlier test are forgotten, since they may come from another bundle.
  ChargePlanTexts() {
    for (const char* language : {"en", "ja"}) {
      bundle_.write(std::string(language) + ".lproj/Localizable.strings", kEnglishTable);
    }
    for (const char* language : {"zh-Hans", "zh-Hant"}) {
      bundle_.write(std::string(language) + ".lproj/Localizable.strings", kChineseTable);
    }
    Bundle::setMainPath(bundle_.path());
    Bundle::setLanguage("en");
    Texts::forgetWeekDayTextsForTesting();
  }
  // This body runs before the members are destroyed. The random source, which holds a pointer to
  // this fixture, is thus dropped while the fixture still exists, and the main bundle is pointed
  // away from the temporary directory before that directory's owner goes.
  ~ChargePlanTexts() override {
    Texts::setRandomSource({});
    Texts::forgetWeekDayTextsForTesting();
    DeviceProfile::setCurrent(savedProfile_);
    Bundle::setLanguage("");
    Bundle::setMainPath({});
  }

  // Starts from the current profile, so the other device properties keep their values.
  static void setClock(bool uses24Hour) {
    DeviceProfile profile = DeviceProfile::current();
    profile.uses24HourClock = uses24Hour;
    DeviceProfile::setCurrent(profile);
  }

  // Every draw answers `value`; counts the draws.
  void drawAlways(uint32_t value) {
    // The lambda captures this fixture and writes to draws_, so it must not stay installed beyond
    // the test; the destructor removes it.
    Texts::setRandomSource([this, value] {
      ++draws_;
      return value;
    });
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedTempDir bundle_;
  platform::testing::ScopedVirtualClock clock_{1389000000.0};
  // Keeps the results independent of the machine's zone. Tests of other zones put their own
  // ScopedTimeZone on top.
  ScopedTimeZone zone_{"UTC"};
  // Initialised before the constructor body and before any setClock, so it holds the profile found
  // at the start of the test.
  const DeviceProfile savedProfile_ = DeviceProfile::current();
  int draws_ = 0;
};

// The rows follow the order of the checks: empty, seven entries, exact work days, then joined
// names. {0, 1, 2, 3, 4, 5, 7} has seven entries and stops at the second check, before any name is
// read. {1, 2, 3, 4, 5, 9} has six, fails the work day comparison because of the 9, and is joined
// without it.
TEST_F(ChargePlanTexts, RepeatDescriptionFromWeekdays) {
  struct Case {
    std::set<int> days;
    const char* description;
  };
  const Case cases[] = {
      {{}, "Once"},
      {{0, 1, 2, 3, 4, 5, 6}, "Every day"},
      {{1, 2, 3, 4, 5}, "Weekdays"},
      // Five days that are not Monday to Friday, and the work days with one more.
      {{0, 1, 2, 3, 4}, "Sun,Mon,Tue,Wed,Thu"},
      {{1, 2, 3, 4, 5, 6}, "Mon,Tue,Wed,Thu,Fri,Sat"},
      {{2, 3, 4, 5, 6}, "Tue,Wed,Thu,Fri,Sat"},
      // Sunday leads whatever order the days were picked in.
      {{6, 0}, "Sun,Sat"},
      {{3}, "Wed"},
      // Days that name no weekday are left out but still count as entries.
      {{1, 2, 3, 4, 5, 9}, "Mon,Tue,Wed,Thu,Fri"},
      {{-1, 7}, ""},
      {{0, 1, 2, 3, 4, 5, 7}, "Every day"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Texts::getWeekDayDescription(c.days), c.description)
        << ::testing::PrintToString(c.days);
  }
}

TEST_F(ChargePlanTexts, WeekdayNamesByIndexAndWhenTheListIsShort) {
  EXPECT_EQ(Texts::getAllWeekDayTexts().size(), 7u);
  EXPECT_EQ(Texts::getWeekDayText(0), "Sun");
  EXPECT_EQ(Texts::getWeekDayText(6), "Sat");
  EXPECT_EQ(Texts::getWeekDayText(-1), std::nullopt);
  EXPECT_EQ(Texts::getWeekDayText(7), std::nullopt);

  bundle_.write("en.lproj/Localizable.strings", R"("calendar_weekdays" = "S;M;T";)");
  Bundle::setMainPath(bundle_.path());
  // Forgetting has to follow the rewrite. Without it the seven names read at the top of the test
  // would still be returned, whatever the new table says.
  Texts::forgetWeekDayTextsForTesting();
  EXPECT_EQ(Texts::getWeekDayText(2), "T");
  EXPECT_EQ(Texts::getWeekDayText(3), std::nullopt);
  // Days 0 and 2 have names in the three-part list. Days 4 and 6 do not, and they leave no empty
  // place or comma behind.
  EXPECT_EQ(Texts::getWeekDayDescription({0, 2, 4, 6}), "S,T");

  // Extra parts beyond Saturday are not weekdays.
  bundle_.write("en.lproj/Localizable.strings", R"("calendar_weekdays" = "a;b;c;d;e;f;g;h;i";)");
  Bundle::setMainPath(bundle_.path());
  Texts::forgetWeekDayTextsForTesting();
  // The split stops at seven names, so "h" and "i" never reach the list.
  EXPECT_EQ(Texts::getAllWeekDayTexts(),
            (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
}

TEST_F(ChargePlanTexts, WeekdayNamesAreReadOnceForTheProcess) {
  EXPECT_EQ(Texts::getWeekDayText(1), "Mon");
  Bundle::setLanguage("zh-Hans");
  // The language has changed, but the list read in English is still kept. Only the forgetting
  // below lets the Chinese name through.
  EXPECT_EQ(Texts::getWeekDayText(1), "Mon");
  Texts::forgetWeekDayTextsForTesting();
  EXPECT_EQ(Texts::getWeekDayText(1), "一");
}

// Runs each type through both methods, as the two must agree on which kinds are known. The low 32
// bits of the largest value are all 0, so a narrowed parameter would wrongly answer "Boost" and
// "OK".
TEST_F(ChargePlanTexts, TitleAndButtonOfEachReminderKind) {
  struct Case {
    int64_t type;
    const char* title;
    const char* button;
  };
  const Case cases[] = {
      {0, "Boost", "OK"},
      {1, "Clean", "OK"},
      {2, "", "Close"},
      {-1, "", "Close"},
      {int64_t{1} << 32, "", "Close"},  // not cut to a 32-bit 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Texts::getNotifyTypeTitle(c.type), c.title) << c.type;
    EXPECT_EQ(Texts::getNotifyTypeAlartActionText(c.type), c.button) << c.type;
  }
}

// Each row expects four texts for one moment, which shows where the methods differ. In Japanese at
// 18:45 the hour is 18 % 12 = 6, and the word stands first in "PM 6:45" but last in "6h45PM". The
// rows around noon check that 12:30 already takes the afternoon word while its hour stays 12.
TEST_F(ChargePlanTexts, ClockTextsInBothModesAndLanguages) {
  struct Case {
    const char* zone;
    const char* utcTime;  // on 2014-01-06
    bool uses24Hour;
    const char* language;
    const char* notifyTime;    // getNotifyTimeText
    const char* plainTime;     // getNotify1224TimeText
    const char* word;          // getNotifyAmPmText
    const char* timeToString;  // through "alarm_timestring_format"
  };
  const Case cases[] = {
      {"UTC", "09:05", false, "en", "9:05 AM", "9:05", "AM", "9h05AM"},
      {"UTC", "11:59", false, "en", "11:59 AM", "11:59", "AM", "11h59AM"},
      {"UTC", "12:30", false, "en", "12:30 PM", "12:30", "PM", "12h30PM"},
      {"UTC", "13:30", false, "en", "1:30 PM", "1:30", "PM", "1h30PM"},
      {"UTC", "23:59", false, "en", "11:59 PM", "11:59", "PM", "11h59PM"},
      {"UTC", "13:30", true, "en", "13:30", "13:30", "", "13h30"},
      {"UTC", "00:05", true, "en", "0:05", "0:05", "", "0h05"},
      // Word first outside English; the Chinese time puts it first without a blank.
      {"UTC", "13:30", false, "zh-Hans", "下午 1:30", "1:30", "下午", "下午1时30"},
      {"UTC", "09:00", false, "zh-Hant", "上午 9:00", "9:00", "上午", "上午9时00"},
      {"UTC", "18:45", false, "ja", "PM 6:45", "6:45", "PM", "6h45PM"},
      // Hour and minute are read on the local clock.
      {"CST-8", "05:30", false, "en", "1:30 PM", "1:30", "PM", "1h30PM"},
      {"CST-8", "05:30", true, "en", "13:30", "13:30", "", "13h30"},
  };
  for (const Case& c : cases) {
    // Lives for one row and replaces the fixture's UTC. In the POSIX notation "CST-8" the sign is
    // reversed, meaning eight hours ahead of UTC, so 05:30 UTC is read as 13:30.
    ScopedTimeZone zone(c.zone);
    setClock(c.uses24Hour);
    Bundle::setLanguage(c.language);
    const Date date = dateAt(std::string("2014-01-06 ") + c.utcTime + ":00");
    SCOPED_TRACE(::testing::Message()
                 << c.zone << " " << c.utcTime << " 24h=" << c.uses24Hour << " " << c.language);
    EXPECT_EQ(Texts::getNotifyTimeText(date), c.notifyTime);
    EXPECT_EQ(Texts::getNotify1224TimeText(date), c.plainTime);
    EXPECT_EQ(Texts::getNotifyAmPmText(date), c.word);
    EXPECT_EQ(Texts::timeToString(date), c.timeToString);
  }
}

// The setting and the argument disagree in both halves, so a method that asked the device would
// fail each time. With 12-hour form requested, 15 % 12 gives the 3 in "3h07".
TEST_F(ChargePlanTexts, TimeFormatFollowsTheAskedFormNotTheClockSetting) {
  setClock(true);
  const Date afternoon = dateAt("2014-01-06 15:07:00");
  EXPECT_EQ(Texts::get1224MeridiemDescriptionString(true, afternoon), "3h07");
  setClock(false);
  EXPECT_EQ(Texts::get1224MeridiemDescriptionString(false, afternoon), "15h07");
}

// A 12-hour clock has no hour 0: a reminder set for five past midnight showed "0:05 AM".
TEST_F(ChargePlanTexts, MidnightReadsTwelveOnA12HourClock) {
  setClock(false);
  // Hour 0 gives 0 % 12 = 0, which is shown as 12, while the word is still taken from the date and
  // stays "AM". All five texts with an hour below depend on that one conversion.
  const Date midnight = dateAt("2014-01-06 00:05:00");
  EXPECT_EQ(Texts::getNotifyTimeText(midnight), "12:05 AM");
  EXPECT_EQ(Texts::getNotify1224TimeText(midnight), "12:05");
  EXPECT_EQ(Texts::getNotifyAmPmText(midnight), "AM");
  EXPECT_EQ(Texts::timeToString(midnight), "12h05AM");
  EXPECT_EQ(Texts::get1224MeridiemDescriptionString(true, midnight), "12h05");
  Bundle::setLanguage("zh-Hans");
  EXPECT_EQ(Texts::getNotifyTimeText(midnight), "上午 12:05");
}

// The large draws check the masking: 0xFFFFFFFC & 3 is 0 and asks for the figure. The sizes stand
// on either side of the unit limits: 1536 / 1024 gives "1.5G", and 1048576, which is 1024 * 1024,
// is the first to read in T. One less stays in G and rounds up to "1024.0G", so the unit is chosen
// before rounding.
TEST_F(ChargePlanTexts, MemoryReminderBody) {
  struct Case {
    uint32_t drawn;
    std::optional<int64_t> lastMB;  // "lastmemoryMB", absent when nullopt
    const char* body;
  };
  const Case cases[] = {
      {1, 700, "memory fixed 1"},
      {2, 700, "memory fixed 2"},
      {3, 700, "memory fixed 3"},
      {0xFFFFFFFD, 700, "memory fixed 1"},  // only the two lowest bits choose
      {0, 700, "last boost 700M"},
      {0xFFFFFFFC, 1536, "last boost 1.5G"},
      {0, 1023, "last boost 1023M"},
      {0, 1024, "last boost 1.0G"},
      {0, 1048575, "last boost 1024.0G"},
      {0, 1048576, "last boost 1.00T"},
      {0, 3 * 1048576 + 524288, "last boost 3.50T"},
      // No boost recorded: the first fixed text.
      {0, 0, "memory fixed 1"},
      {0, std::nullopt, "memory fixed 1"},
      {0, -5, "memory fixed 1"},
  };
  for (const Case& c : cases) {
    if (c.lastMB) {
      UserDefaults::standard().setInteger("lastmemoryMB", *c.lastMB);
    } else {
      // A value left by the row before would hide the case of a missing default, so the key is
      // removed rather than set to 0.
      UserDefaults::standard().remove("lastmemoryMB");
    }
    drawAlways(c.drawn);
    // The counter is shared by the rows, so it starts afresh for each one.
    draws_ = 0;
    EXPECT_EQ(Texts::getNotifyTypeDescription(0, Date{}), c.body)
        << c.drawn << " " << c.lastMB.value_or(-1);
    // One body takes exactly one draw, also when the figure is missing and the fixed text steps
    // in. A second draw for the fallback would fail here.
    EXPECT_EQ(draws_, 1);
  }
}

TEST_F(ChargePlanTexts, StorageReminderBody) {
  struct Case {
    uint32_t drawn;
    int64_t totalMB;  // "totalstorageMB"
    const char* language;
    const char* body;
  };
  const Case cases[] = {
      {1, 3000, "zh-Hans", "存储固定"},
      {0xFFFFFFFF, 3000, "en", "storage fixed"},
      // Nothing cleaned yet: the fixed text whatever was drawn.
      {0, 0, "zh-Hans", "存储固定"},
      {2, 0, "en", "storage fixed"},
      // Outside Chinese the figure text is used as it stands.
      {0, 3000, "en", "storage total {size}"},
      {0, 3000, "ja", "storage total {size}"},
      // Pictures of 1.5 MB and songs of 3 MB, rounded up, and "999+" from 1000 on.
      {0, 1, "zh-Hans", "共 1M，1 张，1 首"},
      {2, 1498, "zh-Hant", "共 1.5G，999 张，500 首"},
      {0, 1499, "zh-Hans", "共 1.5G，999+ 张，500 首"},
      {0, 2997, "zh-Hans", "共 2.9G，999+ 张，999 首"},
      {0, 2998, "zh-Hans", "共 2.9G，999+ 张，999+ 首"},
      {0, 2 * 1048576, "zh-Hant", "共 2.00T，999+ 张，999+ 首"},
  };
  for (const Case& c : cases) {
    UserDefaults::standard().setInteger("totalstorageMB", c.totalMB);
    // The language decides both which table is read and whether the markers are filled in, so it
    // is set before the body is requested.
    Bundle::setLanguage(c.language);
    drawAlways(c.drawn);
    draws_ = 0;
    EXPECT_EQ(Texts::getNotifyTypeDescription(1, Date{}), c.body)
        << c.drawn << " " << c.totalMB << " " << c.language;
    // The draw is taken before the total is looked at, so rows without a total count one as well.
    EXPECT_EQ(draws_, 1);
  }
}

TEST_F(ChargePlanTexts, OtherKindsHaveNoBody) {
  // A draw of 0 and positive figures would give types 0 and 1 a figure text, so the empty result
  // can only come from the type.
  drawAlways(0);
  UserDefaults::standard().setInteger("lastmemoryMB", 100);
  UserDefaults::standard().setInteger("totalstorageMB", 100);
  EXPECT_EQ(Texts::getNotifyTypeDescription(2, Date{}), "");
  EXPECT_EQ(Texts::getNotifyTypeDescription(-1, Date{}), "");
}

TEST_F(ChargePlanTexts, DefaultRandomSourceGivesAMemoryBody) {
  drawAlways(0);
  // The counting source is installed first and then replaced by an empty function. The zero count
  // at the end proves that it was really dropped.
  Texts::setRandomSource({});
  UserDefaults::standard().setInteger("lastmemoryMB", 100);
  const std::set<std::string> bodies = {"memory fixed 1", "memory fixed 2", "memory fixed 3",
                                        "last boost 100M"};
  // The outcome is random, so each body is only checked for belonging to the four possible ones.
  // How often each one appears is not tested.
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(bodies.contains(Texts::getNotifyTypeDescription(0, Date{})));
  }
  EXPECT_EQ(draws_, 0);
}

// The shipped bundle: every key in every language, and the markers where the texts are filled in.
TEST(ChargePlanTextsBundle, EveryLanguageHasTheReminderTexts) {
  // This test does not use the fixture, so it has to reset the shared names and the language by
  // itself at the end.
  platform::testing::ScopedSandbox sandbox;
  Bundle::setMainPath({});
  const char* keys[] = {"calendar_weekdays",
                        "alarm_times_none",
                        "alarm_times_everyday",
                        "alarm_times_workday",
                        "alarm_tip_accelerate",
                        "alarm_tip_clean",
                        "alarm_timestring_format",
                        "alarm_memorynotifiTitle1",
                        "alarm_memorynotifiTitle2",
                        "alarm_memorynotifiTitle3",
                        "alarm_memorynotifiTitle",
                        "alarm_storagenotifiTitle1",
                        "alarm_storagenotifiTitle0",
                        "a.m_time",
                        "p.m_time",
                        "ok",
                        "close"};
  for (const std::string& language : Bundle::supportedLanguages()) {
    SCOPED_TRACE(language);
    Bundle::setLanguage(language);
    // Needed in each round, since otherwise the names of the first language would be checked again
    // for all the others.
    Texts::forgetWeekDayTextsForTesting();
    const Bundle& bundle = Bundle::main();
    // A text equal to its key counts as missing, so a translation must not be worded exactly like
    // its key.
    for (const char* key : keys) EXPECT_NE(bundle.localizedString(key), key) << key;

    const std::vector<std::string> names = Texts::getAllWeekDayTexts();
    EXPECT_EQ(names.size(), 7u);
    // Two adjacent ';' would still give the right count with one name blank, which the size check
    // alone would let through.
    for (const std::string& name : names) EXPECT_FALSE(name.empty());

    const std::string time = bundle.localizedString("alarm_timestring_format");
    EXPECT_NE(time.find("{hour}"), std::string::npos);
    EXPECT_NE(time.find("{minute}"), std::string::npos);
    EXPECT_NE(bundle.localizedString("alarm_memorynotifiTitle").find("{size}"), std::string::npos);
    const std::string storage = bundle.localizedString("alarm_storagenotifiTitle0");
    // Judged by the language code here, whereas the code under test asks LanguageCheck; the two
    // must agree on which languages are Chinese.
    const bool chinese = language.starts_with("zh-");
    for (const char* marker : {"{size}", "{pictures}", "{songs}"}) {
      // Only Chinese fills the storage text in; elsewhere a marker would show as it stands.
      EXPECT_EQ(storage.find(marker) != std::string::npos, chinese) << marker;
    }
  }
  // The kept names are still those of the last language in the loop, and a later test could
  // otherwise read them.
  Texts::forgetWeekDayTextsForTesting();
  Bundle::setLanguage("");
}

}  // namespace
}  // namespace tidora
