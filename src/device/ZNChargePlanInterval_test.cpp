/*
 * Checks which fire times a weekday rule yields, which values it accepts as days, and how rules
 * are built from and written to dictionaries. The fire-time tests are tables run through one
 * helper that freezes the clock at the case's moment, builds the rule and compares formatted local
 * times. Time zone and clock are replaced by scoped objects, so the results depend neither on the
 * machine's zone nor on the day of the run.
 */
#include "src/device/ZNChargePlanInterval.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/TestSupport.h"

namespace tidora {
namespace {

using platform::Date;
using platform::Value;

// Berlin keeps daylight saving (last Sunday of March and of October), so day arithmetic that
// ignores it shows up as reminders an hour off.
class FireTimesTest : public testing::Test {
 protected:
  // Reads the components in the zone in force at the call, so it gives Berlin times once the
  // fixture exists. The result is dereferenced unchecked: pass components that name a real date.
  static Date local(int year, int month, int day, int hour, int minute, int second = 0) {
    return *platform::dateFromComponents({year, month, day, hour, minute, second});
  }
  // Comparing texts instead of Date values makes a failure show the local hour and the weekday,
  // which is where a daylight-saving or weekday slip becomes visible.
  static std::vector<std::string> texts(const std::vector<Date>& dates) {
    std::vector<std::string> out;
    for (Date date : dates) out.push_back(platform::formatDate(date, "yyyy-MM-dd HH:mm:ss EEE"));
    return out;
  }

  struct Case {
    const char* name;
    std::vector<int> days;
    Date now;
    std::optional<Date> ref;
    // Seconds from `now` to the limit; a negative value puts the limit in the past.
    double limitFromNow;
    int maxCount;
    std::vector<Date> expected;
  };

  void check(const Case& c) {
    SCOPED_TRACE(c.name);
    // The clock has to be set before getTimesBefore runs, because the rule reads the current time
    // from it and not from an argument.
    clock_->set(c.now.secondsSince1970);
    Value::Array days(c.days.begin(), c.days.end());
    const auto rule = ZNChargePlanWeekInterval::intervalWithWeekDays(days);
    EXPECT_EQ(
        texts(rule->getTimesBefore(c.now.addingTimeInterval(c.limitFromNow), c.ref, c.maxCount)),
        texts(c.expected));
  }

  platform::testing::ScopedTimeZone zone_{"Europe/Berlin"};
  platform::testing::ScopedVirtualClock clock_{0};
};

// A fixed span of elapsed time, used for limits and not for stepping through days. Fourteen of
// them from 27 March 12:00 in Berlin end on 10 April at 13:00, since one hour is skipped on the
// way.
constexpr double kDay = 86400;

TEST_F(FireTimesTest, NextOccurrencesOfTheClockTime) {
  // 2 March 2026 is a Monday, day 1 of the rule. The 1 January reference dates lie in the past on
  // purpose, as their clock time alone should count. For the Monday rule at 08:30 the limit is 16
  // March 08:30, so 08:00 on the 16th still fits; with now at 08:00 exactly, the limit is 16 March
  // 08:00 and that same occurrence drops out.
  const Date monday0830 = local(2026, 3, 2, 8, 30);
  const Date monday1000 = local(2026, 3, 2, 10, 0);
  const Date at0800 = local(2026, 1, 1, 8, 0);
  const Date at0900 = local(2026, 1, 1, 9, 0);
  // clang-format off
  const Case cases[] = {
      {"once, clock time passed today: tomorrow", {}, monday1000, local(2026, 2, 27, 9, 0),
       14 * kDay, 1, {local(2026, 3, 3, 9, 0)}},
      {"once, clock time still ahead: today", {}, monday1000, local(2026, 2, 27, 11, 0),
       14 * kDay, 1, {local(2026, 3, 2, 11, 0)}},
      {"once, whatever maxCount", {}, monday1000, at0900, 14 * kDay, 200,
       {local(2026, 3, 3, 9, 0)}},
      {"Mondays after this Monday's time", {1}, monday0830, at0800, 14 * kDay, 200,
       {local(2026, 3, 9, 8, 0), local(2026, 3, 16, 8, 0)}},
      {"a time equal to now is skipped, the limit is excluded", {1}, local(2026, 3, 2, 8, 0),
       at0800, 14 * kDay, 200, {local(2026, 3, 9, 8, 0)}},
      {"seconds are dropped", {}, monday1000, local(2026, 1, 1, 21, 30, 45), kDay, 1,
       {local(2026, 3, 2, 21, 30)}},
      {"maxCount caps the repeats", {0, 1, 2, 3, 4, 5, 6}, monday1000, at0900, 14 * kDay, 3,
       {local(2026, 3, 3, 9, 0), local(2026, 3, 4, 9, 0), local(2026, 3, 5, 9, 0)}},
      {"only the chosen days", {0, 6}, monday1000, at0900, 14 * kDay, 3,
       {local(2026, 3, 7, 9, 0), local(2026, 3, 8, 9, 0), local(2026, 3, 14, 9, 0)}},
      {"a limit under a day away still gives the next time", {0, 1, 2, 3, 4, 5, 6}, monday1000,
       at0900, 3600, 5, {local(2026, 3, 3, 9, 0)}},
      {"no chosen day before the limit", {3}, monday1000, at0900, kDay, 5, {}},
      {"maxCount 0", {1}, monday1000, at0900, 14 * kDay, 0, {}},
      {"once with maxCount 0", {}, monday1000, at0900, 14 * kDay, 0, {}},
      {"limit in the past", {}, monday1000, at0900, -1, 1, {}},
      {"no reference time", {}, monday1000, std::nullopt, 14 * kDay, 1, {}},
  };
  // clang-format on
  for (const Case& c : cases) check(c);
}

// Reminders keep their wall-clock time across daylight-saving changes and between a plan made
// in winter and expanded in summer.
TEST_F(FireTimesTest, KeepTheClockTimeAcrossDaylightSaving) {
  // In Berlin 08:00 is 07:00 UTC in winter and 06:00 UTC in summer, so a rule that carried over
  // the UTC time would ring an hour off. The daily cases cross 29 March and 25 October 2026: from
  // 08:00 the day before to 08:00 on those Sundays is 23 and 25 hours, and stepping by 86400
  // seconds would miss the expected times.
  const Date winter0800 = local(2026, 1, 5, 8, 0);
  const Date summer0800 = local(2026, 7, 6, 8, 0);
  // clang-format off
  const Case cases[] = {
      {"daily across the spring change", {0, 1, 2, 3, 4, 5, 6}, local(2026, 3, 27, 12, 0),
       winter0800, 14 * kDay, 4,
       {local(2026, 3, 28, 8, 0), local(2026, 3, 29, 8, 0), local(2026, 3, 30, 8, 0),
        local(2026, 3, 31, 8, 0)}},
      {"daily across the autumn change", {0, 1, 2, 3, 4, 5, 6}, local(2026, 10, 23, 12, 0),
       summer0800, 14 * kDay, 4,
       {local(2026, 10, 24, 8, 0), local(2026, 10, 25, 8, 0), local(2026, 10, 26, 8, 0),
        local(2026, 10, 27, 8, 0)}},
      {"a winter plan in summer", {1}, local(2026, 7, 6, 6, 0), winter0800, 14 * kDay, 1,
       {local(2026, 7, 6, 8, 0)}},
      {"a summer one-shot in winter", {}, local(2026, 12, 14, 6, 0), summer0800, kDay, 1,
       {local(2026, 12, 14, 8, 0)}},
  };
  // clang-format on
  for (const Case& c : cases) check(c);
}

TEST(WeekIntervalTest, SelectsOnlyWeekdayNumbers) {
  struct Case {
    const char* name;
    Value::Array select;
    Value::Array deselect;
    std::set<int> expected;
  };
  // clang-format off
  const Case cases[] = {
      {"days in range", {1, 3}, {}, {1, 3}},
      {"numbers outside 0-6 are refused", {7, -1, 3, 100}, {}, {3}},
      {"other elements are skipped", {"2", Value::Array{4}, Value(), 5}, {}, {5}},
      {"a real counts by its integer part", {2.9}, {}, {2}},
      {"a number counts by its 32-bit value", {int64_t{4294967297}}, {}, {1}},
      {"deselecting removes, out of range ignored", {1, 2, 3}, {2, 9, -1}, {1, 3}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Selecting goes through the constructor and deselecting through the same number filter, so
    // the table covers both directions. 4294967297 is 2^32 + 1, whose low 32 bits are 1, hence
    // Monday; the string "2" is no number and is passed over.
    ZNChargePlanWeekInterval rule(c.select);
    rule.selectWeekDays(c.deselect, false);
    EXPECT_EQ(rule.weekSet(), c.expected);
    EXPECT_EQ(rule.getAllSelectedWeekDaysCount(), static_cast<int>(c.expected.size()));
  }
  EXPECT_EQ(ZNChargePlanWeekInterval::intervalWithNoDay()->getAllSelectedWeekDaysCount(), 0);
  auto all = ZNChargePlanWeekInterval::intervalWithAllWeekDays();
  EXPECT_EQ(all->allSelectedWeekDays(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  // Clearing the days turns an every-day rule into a one-shot one, as an empty set has that
  // meaning.
  all->clearWeekDays();
  EXPECT_EQ(all->getAllSelectedWeekDaysCount(), 0);
}

TEST(WeekIntervalTest, NoDayMeansOnceForEveryDay) {
  ZNChargePlanWeekInterval once;
  ZNChargePlanWeekInterval monday(Value::Array{1});
  // -1 and 9 lie outside the week: the one-shot rule still answers kOnce for them, while the
  // Monday rule answers kNotSelected.
  for (int day : {-1, 0, 1, 6, 9}) {
    SCOPED_TRACE(day);
    EXPECT_EQ(once.isSelected(day), ZNChargePlanWeekInterval::kOnce);
    EXPECT_EQ(monday.isSelected(day), day == 1 ? ZNChargePlanWeekInterval::kSelected
                                               : ZNChargePlanWeekInterval::kNotSelected);
  }
}

TEST(IntervalManagerTest, BuildsRulesFromTheirDictionaryForm) {
  struct Case {
    const char* name;
    Value args;
    std::set<int> days;
  };
  // clang-format off
  const Case cases[] = {
      {"week rule", Value::Dictionary{{"type", "week"}, {"weeks", Value::Array{3, 1}}}, {1, 3}},
      {"week rule without weeks", Value::Dictionary{{"type", "week"}}, {}},
      {"weeks that are not an array", Value::Dictionary{{"type", "week"}, {"weeks", 3}}, {}},
      {"stored empty rule", Value::Dictionary{{"type", "empty"}}, {}},
      {"unknown kind", Value::Dictionary{{"type", "month"}, {"weeks", Value::Array{2}}}, {}},
      {"type that is not a string", Value::Dictionary{{"type", 1}, {"weeks", Value::Array{2}}},
       {}},
      {"no type", Value::Dictionary{{"weeks", Value::Array{2}}}, {}},
      {"null", Value(), {}},
      {"not a dictionary", Value::Array{Value::Dictionary{{"type", "week"}}}, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rule = ZNChargePlanIntervalManager::createInterval(c.args);
    // Both checks are ASSERT because the lines after them depend on them: a null rule would be
    // dereferenced, and the static_cast below is valid only for a week rule.
    ASSERT_NE(rule, nullptr);
    ASSERT_EQ(rule->type(), "week");
    EXPECT_EQ(static_cast<const ZNChargePlanWeekInterval&>(*rule).weekSet(), c.days);
  }
}

// A damaged file naming day 9 must not leave a plan that never fires yet never counts as done.
TEST(IntervalManagerTest, DaysOutOfRangeInAFileAreDropped) {
  const platform::testing::ScopedTimeZone zone("UTC");
  const platform::testing::ScopedVirtualClock clock(1772445600);  // Monday 2026-03-02 10:00
  struct Case {
    const char* name;
    Value::Array weeks;
    size_t fireTimes;
  };
  // clang-format off
  const Case cases[] = {
      {"only invalid days: once", {9}, 1},
      {"invalid days beside a valid one: weekly", {9, -2, 1}, 2},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rule = ZNChargePlanIntervalManager::createInterval(
        Value::Dictionary{{"type", "week"}, {"weeks", c.weeks}});
    // The reference time equals now, so today's 10:00 does not count. Day 9 alone leaves no day
    // and gives one time, Tuesday 10:00. With day 1 kept, the Mondays 9 and 16 March fit; the
    // limit is 15 days because at 14 it would fall exactly on 16 March 10:00 and exclude it.
    const Date now = platform::Clock::now();
    EXPECT_EQ(rule->getTimesBefore(now.addingTimeInterval(15 * kDay), now, 10).size(), c.fireTimes);
  }
}

TEST(IntervalManagerTest, DictionaryFormsCarryTheirType) {
  // The days go in as 6, 0 and come out as 0, 6: the set orders them, so the stored form does not
  // depend on the order of selection.
  EXPECT_EQ(ZNChargePlanWeekInterval(Value::Array{6, 0}).toDict(),
            Value(Value::Dictionary{{"type", "week"}, {"weeks", Value::Array{0, 6}}}));
  EXPECT_EQ(ZNChargePlanWeekInterval().toDict(),
            Value(Value::Dictionary{{"type", "week"}, {"weeks", Value::Array{}}}));
  EXPECT_EQ(ZNChargePlanEmptyInterval().toDict(), Value(Value::Dictionary{{"type", "empty"}}));
  // A week rule with no days would return a time for these arguments, so the empty result comes
  // from the rule's kind and not from a missing reference time or a low count.
  EXPECT_TRUE(ZNChargePlanEmptyInterval().getTimesBefore(Date::distantFuture(), Date{}, 5).empty());
}

}  // namespace
}  // namespace tidora
