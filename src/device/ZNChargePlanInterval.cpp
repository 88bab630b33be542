/*
 * Turns a set of weekdays into concrete fire times and converts that set to and from its stored
 * dictionary form. Days enter through selectWeekDay, which keeps the set within 0 to 6; an empty
 * set means one-shot, and isSelected passes that answer on to getTimesBefore. The manager looks up
 * the stored type name in a registry and falls back to a one-shot week rule when it finds no
 * match.
 */
#include "src/device/ZNChargePlanInterval.h"

#include <functional>
#include <map>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "src/device/ZNChargePlanTextManager.h"

namespace tidora {

using platform::Date;
using platform::Value;

ZNChargePlanWeekInterval::ZNChargePlanWeekInterval(const Value::Array& weekDays) {
  selectWeekDays(weekDays, true);
}

std::shared_ptr<ZNChargePlanWeekInterval> ZNChargePlanWeekInterval::fromArgs(const Value& args) {
  auto interval = std::make_shared<ZNChargePlanWeekInterval>();
  if (const Value::Array* weeks = args["weeks"].arrayPtr()) interval->selectWeekDays(*weeks, true);
  return interval;
}

std::shared_ptr<ZNChargePlanWeekInterval> ZNChargePlanWeekInterval::intervalWithWeekDays(
    const Value::Array& weekDays) {
  return std::make_shared<ZNChargePlanWeekInterval>(weekDays);
}

std::shared_ptr<ZNChargePlanWeekInterval> ZNChargePlanWeekInterval::intervalWithAllWeekDays() {
  return intervalWithWeekDays({0, 1, 2, 3, 4, 5, 6});
}

std::shared_ptr<ZNChargePlanWeekInterval> ZNChargePlanWeekInterval::intervalWithNoDay() {
  // selectWeekDay refuses -1, so the set stays empty and the rule is one-shot.
  return intervalWithWeekDays({-1});
}

void ZNChargePlanWeekInterval::selectWeekDay(int day, bool select) {
  if (day < 0 || day > 6) return;
  if (select) {
    weekSet_.insert(static_cast<int>(day));
  } else {
    weekSet_.erase(static_cast<int>(day));
  }
}

void ZNChargePlanWeekInterval::selectWeekDays(const Value::Array& days, bool select) {
  for (const Value& day : days) {
    // A number counts by its 32-bit integer value, as the original's intValue read it.
    if (!day.isNumber()) continue;
    selectWeekDay(static_cast<int32_t>(day.asInteger().value_or(0)), select);
  }
}

int ZNChargePlanWeekInterval::isSelected(int64_t day) const {
  // This test comes before the range check, so a one-shot rule answers kOnce even for a day such
  // as 9.
  if (weekSet_.empty()) return kOnce;
  if (day < 0 || day > 6) return kNotSelected;
  return weekSet_.contains(static_cast<int>(day)) ? kSelected : kNotSelected;
}

std::vector<Date> ZNChargePlanWeekInterval::getTimesBefore(Date limit, std::optional<Date> refTime,
                                                           int maxCount) const {
  const Date now = platform::Clock::now();
  if (limit < now || !refTime || maxCount < 1) return {};

  // Each candidate is built from the calendar day and the plan's clock time, never by adding
  // 86400 s to the previous one: a day across a daylight-saving change is 23 or 25 hours long,
  // and a reminder set for 08:00 must still ring at 08:00 after it.
  const platform::DateComponents clock = platform::dateComponents(*refTime);
  platform::DateComponents day = platform::dateComponents(now);
  day.hour = clock.hour;
  day.minute = clock.minute;
  day.second = 0;
  const int firstDay = day.day;
  int offset = 0;
  auto occurrence = [&]() -> std::optional<Date> {
    platform::DateComponents at = day;
    // The day number may run past the end of the month: 30 March with offset 3 asks for day 33.
    // The loop relies on dateFromComponents carrying that into April.
    at.day = firstDay + offset;
    return platform::dateFromComponents(at);
  };

  std::vector<Date> times;
  std::optional<Date> t = occurrence();
  int count = 0;
  while (t && *t < limit) {
    // Runs after the limit test, so a time already past today moves on without being measured
    // against the limit again. At 10:00 with a 09:00 rule and a limit of 11:00, today's 09:00
    // passes the outer test and tomorrow's 09:00 is returned if its day qualifies.
    while (t && *t <= now) {
      ++offset;
      t = occurrence();
    }
    if (!t) break;
    // platform::weekday counts Sunday as 1, the rule counts it as 0.
    const int selected = isSelected(platform::weekday(*t) - 1);
    if (selected == kOnce) {
      times.push_back(*t);
      break;
    }
    if (selected == kSelected) {
      times.push_back(*t);
      ++count;
    }
    ++offset;
    t = occurrence();
    if (count >= maxCount) break;
  }
  return times;
}

Value ZNChargePlanWeekInterval::toDict() const {
  Value::Array weeks(weekSet_.begin(), weekSet_.end());
  return Value::Dictionary{{"type", "week"}, {"weeks", std::move(weeks)}};
}

std::string ZNChargePlanWeekInterval::description() const {
  return ZNChargePlanTextManager::getWeekDayDescription(weekSet_);
}

namespace {

using Factory = std::function<std::shared_ptr<ZNChargePlanInterval>(const Value&)>;

// A key must equal what the kind's toDict writes under "type", or its saved rules would load as
// the default one. The function-local static is built once, on first use, even when several
// threads call at the same time.
const std::map<std::string, Factory, std::less<>>& registry() {
  static const std::map<std::string, Factory, std::less<>> kinds = {
      {"week", [](const Value& args) { return ZNChargePlanWeekInterval::fromArgs(args); }},
  };
  return kinds;
}

}  // namespace

std::shared_ptr<ZNChargePlanInterval> ZNChargePlanIntervalManager::createInterval(
    const Value& args) {
  const std::string* type = args["type"].stringPtr();
  if (!args.isDictionary() || !type) return createDefaultInterval();
  auto kind = registry().find(*type);
  if (kind == registry().end()) return createDefaultInterval();
  return kind->second(args);
}

std::shared_ptr<ZNChargePlanInterval> ZNChargePlanIntervalManager::createDefaultInterval() {
  return std::make_shared<ZNChargePlanWeekInterval>();
}

}  // namespace tidora
