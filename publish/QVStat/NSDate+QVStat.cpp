/*
 * The gate and the age in days read platform::Clock, so a virtual clock drives both; the day
 * rounding is plain arithmetic, and only the text form depends on the time zone.
 */
#include <cstdint>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "publish/QVStat/NSDate+QVStat.h"

namespace tidora {

namespace {
constexpr int64_t kSecondsPerDay = 86400;
}  // namespace

bool qvStat_passed(std::optional<platform::Date>& last, double seconds) {
  const platform::Date now = platform::Clock::now();
  if (last && now.timeIntervalSince(*last) < seconds) return false;
  last = now;
  return true;
}

double qvStat_daysSinceFrom(platform::Date date) {
  return platform::Clock::now().timeIntervalSince(date) / kSecondsPerDay;
}

platform::Date qvStat_selectDate(platform::Date date) {
  constexpr platform::Date kDistantPast = platform::Date::distantPast();
  // Counting from the distant past keeps later dates non-negative, so the cast and `%` round down
  // before 1970 too. Half a second before midnight leaves remainder 86399 and gives the previous
  // midnight.
  const auto whole = static_cast<int64_t>(date.timeIntervalSince(kDistantPast));
  return kDistantPast.addingTimeInterval(static_cast<double>(whole - whole % kSecondsPerDay));
}

std::optional<std::string> qvStat_toStringWithFormat(platform::Date date,
                                                     std::optional<std::string_view> pattern) {
  if (!pattern) return std::nullopt;
  return platform::formatDate(date, *pattern, platform::CalendarZone::Local);
}

}  // namespace tidora
