/*
 * Checks how a plan is created, read from a plans-file entry, written back, shown as clock text
 * and described to a notification. The reading test feeds whole and malformed entries through
 * planWithDict and compares field by field, and the writing test sends a plan through toDict and
 * back. Most of the tests freeze the clock or fix the zone, since creation times, fallback times
 * and clock texts depend on them.
 */
#include "src/device/ZNChargePlanItem.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/DeviceProfile.h"

namespace tidora {
namespace {

using platform::Date;
using platform::Value;
using Dict = Value::Dictionary;

constexpr double kNow = 1772445600;  // 2026-03-02 10:00:00 UTC

// A missing rule or one of another kind gives {-100}. A week rule holds just 0 to 6, so this
// marker cannot be mistaken for real days or for the empty set of a one-shot rule.
std::set<int> daysOf(const ZNChargePlanItem& plan) {
  const auto* week = dynamic_cast<const ZNChargePlanWeekInterval*>(plan.interval.get());
  return week ? week->weekSet() : std::set<int>{-100};
}

TEST(ChargePlanItemTest, NewPlanVibratesAndGetsANameWhenItHasNone) {
  const platform::testing::ScopedSandbox sandbox;
  const platform::testing::ScopedVirtualClock clock(kNow);
  const auto unnamed = ZNChargePlanItem::planWithName(
      std::nullopt, 1, Date{kNow + 60}, true, ZNChargePlanWeekInterval::intervalWithAllWeekDays());
  const auto other = ZNChargePlanItem::planWithName(std::nullopt, 1, Date{kNow}, true, nullptr);
  // A UUID text has 32 hexadecimal digits and 4 hyphens, 36 characters.
  EXPECT_EQ(unnamed->name.size(), 36u);
  EXPECT_NE(unnamed->name, other->name);
  EXPECT_TRUE(unnamed->shake);
  // The due time was set 60 seconds later, so this shows that createTime comes from the clock and
  // not from notifyTime.
  EXPECT_EQ(unnamed->createTime, Date{kNow});
  // An empty name is still a name and is kept; a new one is made only for nullopt.
  EXPECT_EQ(ZNChargePlanItem::planWithName("", 0, std::nullopt, false, nullptr)->name, "");
}

// A plans-file entry is read field by field: a value of the wrong type reads as missing.
TEST(ChargePlanItemTest, ReadsAFileEntryFieldByField) {
  const platform::testing::ScopedSandbox sandbox;
  const platform::testing::ScopedVirtualClock clock(kNow);
  const Date due{kNow - 3600};
  const Date made{kNow - 86400};
  // A valid rule, also used wrapped in an array in the wrong-types case: there the entry is no
  // dictionary, so its days must not get through and the plan becomes one-shot.
  const Value week = Dict{{"type", "week"}, {"weeks", Value::Array{1, 5}}};
  // The expected values differ from those of a new plan in two places: planWithDict overwrites the
  // constructor's shake and createTime, so an entry without them gives false and a missing time
  // instead of true and now. For switches a nonzero number counts as on, even 0.5, while the text
  // "YES" reads as off; notifyType 7.9 is cut to 7.
  struct Case {
    const char* name;
    Dict entry;
    std::optional<std::string> planName;  // nullopt: a new UUID
    int32_t notifyType;
    std::optional<Date> notifyTime;
    bool enable;
    std::set<int> days;
    std::optional<Date> createTime;
    bool shake;
  };
  // clang-format off
  const Case cases[] = {
      {"complete",
       {{"name", "p1"}, {"notifyType", 1}, {"notifyTime", due}, {"enable", true},
        {"interval", week}, {"createTime", made}, {"shake", true}},
       "p1", 1, due, true, {1, 5}, made, true},
      {"empty: nothing set, no vibration, one-shot", {}, std::nullopt, 0, std::nullopt, false,
       {}, std::nullopt, false},
      {"wrong types",
       {{"name", 5}, {"notifyType", "1"}, {"notifyTime", "2026-03-02"}, {"enable", "YES"},
        {"interval", Value::Array{week}}, {"createTime", 12}, {"shake", "1"}},
       std::nullopt, 0, std::nullopt, false, {}, std::nullopt, false},
      {"numbers stand for switches",
       {{"name", "p2"}, {"enable", 2}, {"shake", 0.5}, {"notifyType", 7.9}},
       "p2", 7, std::nullopt, true, {}, std::nullopt, true},
      {"an unknown type is carried", {{"notifyType", int64_t{-3}}}, std::nullopt, -3,
       std::nullopt, false, {}, std::nullopt, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plan = ZNChargePlanItem::planWithDict(c.entry);
    // ASSERT, because each check below dereferences the plan.
    ASSERT_NE(plan, nullptr);
    if (c.planName) {
      EXPECT_EQ(plan->name, *c.planName);
    } else {
      EXPECT_EQ(plan->name.size(), 36u);
    }
    EXPECT_EQ(plan->notifyType, c.notifyType);
    EXPECT_EQ(plan->notifyTime, c.notifyTime);
    EXPECT_EQ(plan->enable, c.enable);
    EXPECT_EQ(daysOf(*plan), c.days);
    EXPECT_EQ(plan->createTime, c.createTime);
    EXPECT_EQ(plan->shake, c.shake);
  }
}

TEST(ChargePlanItemTest, WritesBooleansAsBooleansAndFillsMissingTimesWithNow) {
  const platform::testing::ScopedSandbox sandbox;
  const platform::testing::ScopedVirtualClock clock(kNow);
  ZNChargePlanItem plan("p", ZNChargePlanItem::kStorageClean, true);
  // The constructor filled in both times and a default rule. They are removed here so that toDict
  // has to take its fallbacks: now for the times, {} for the rule.
  plan.notifyTime.reset();
  plan.createTime.reset();
  plan.interval.reset();
  plan.shake = false;
  const Value written = plan.toDict();
  EXPECT_EQ(written, Value(Dict{{"name", "p"},
                                {"notifyType", 1},
                                {"notifyTime", Date{kNow}},
                                {"enable", true},
                                {"interval", Dict{}},
                                {"createTime", Date{kNow}},
                                {"shake", false}}));
  // Looks at the stored kind itself, so the result does not hang on whether Value equality tells
  // true from 1.
  EXPECT_TRUE(written["enable"].isBool());
  EXPECT_TRUE(written["shake"].isBool());
  EXPECT_TRUE(written["notifyType"].isInteger());

  plan.interval = ZNChargePlanWeekInterval::intervalWithWeekDays({3, 6});
  // The round trip works because the clock stands still: the missing times are written as kNow,
  // read back as real dates and written as kNow again. With a running clock the separate toDict
  // calls could differ.
  const auto back = ZNChargePlanItem::planWithDict(plan.toDict());
  EXPECT_EQ(back->toDict(), plan.toDict());
}

// The plan row shows the time without the morning or afternoon word, the editor with it.
TEST(ChargePlanItemTest, ClockTextsOfTheDueTime) {
  const platform::testing::ScopedSandbox sandbox;
  const platform::testing::ScopedTimeZone zone("UTC");
  const platform::testing::ScopedTempDir bundle;
  bundle.write("en.lproj/Localizable.strings", R"("a.m_time" = "AM"; "p.m_time" = "PM";)");
  platform::Bundle::setMainPath(bundle.path());
  platform::Bundle::setLanguage("en");
  // The profile, bundle path and language are set through static calls and no scoped object here
  // restores them, so the old profile is kept to put back by hand.
  const platform::DeviceProfile saved = platform::DeviceProfile::current();
  platform::DeviceProfile twelveHour = saved;
  twelveHour.uses24HourClock = false;
  platform::DeviceProfile::setCurrent(twelveHour);

  ZNChargePlanItem plan("p", ZNChargePlanItem::kMemoryBoost, true);
  plan.notifyTime = platform::dateFromComponents({2026, 3, 2, 13, 7, 0});
  // The texts are collected while the 12-hour clock and the English strings are in force and
  // compared after the reset. An early exit between the two would leave the changed settings to
  // later tests.
  const std::vector<std::string> withTime = {plan.description(), plan.description2(),
                                             plan.getAmPmString()};
  plan.notifyTime.reset();
  const std::vector<std::string> withoutTime = {plan.description(), plan.description2(),
                                                plan.getAmPmString()};

  platform::DeviceProfile::setCurrent(saved);
  platform::Bundle::setLanguage("");
  platform::Bundle::setMainPath({});
  EXPECT_EQ(withTime, (std::vector<std::string>{"1:07", "1:07 PM", "PM"}));
  EXPECT_EQ(withoutTime, (std::vector<std::string>{"", "", ""}));
}

TEST(ChargePlanItemTest, NotificationUserInfoNamesThePlanAndItsKind) {
  const platform::testing::ScopedSandbox sandbox;
  const ZNChargePlanItem plan("plan-7", ZNChargePlanItem::kStorageClean, true);
  // The subtype is the plan's notifyType as a number, 1 for kStorageClean, and stays an integer
  // instead of becoming text.
  const Value info = ChargePlanNotificationUserInfo(plan);
  EXPECT_EQ(info, Value(Dict{{"type", "alarmClock"}, {"planName", "plan-7"}, {"subtype", 1}}));
  EXPECT_TRUE(info["subtype"].isInteger());
}

}  // namespace
}  // namespace tidora
