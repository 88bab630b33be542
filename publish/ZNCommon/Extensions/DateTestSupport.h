// What the date tests share: a local time zone set for one test, and dates written as text so
// that a table of cases reads like a calendar. Header-only and included by tests only.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/TestSupport.h"

namespace tidora::testing {

// The one shared with the platform's tests, so that `testing::ScopedTimeZone` keeps working here.
using platform::testing::ScopedTimeZone;

inline constexpr std::string_view kMillisPattern = "yyyy-MM-dd HH:mm:ss.SSS";
inline constexpr std::string_view kSecondsPattern = "yyyy-MM-dd HH:mm:ss";

// The moment "yyyy-MM-dd HH:mm:ss" or "yyyy-MM-dd HH:mm:ss.SSS" names on the zone's clock; a
// text that does not parse fails the test.
inline platform::Date dateAt(std::string_view text,
                             platform::CalendarZone zone = platform::CalendarZone::Utc) {
  auto date = platform::parseDate(
      text, text.size() > kSecondsPattern.size() ? kMillisPattern : kSecondsPattern, zone);
  if (!date) ADD_FAILURE() << "bad date text in a test: " << text;
  return date.value_or(platform::Date{});
}

// The date as "yyyy-MM-dd HH:mm:ss.SSS" on the zone's clock.
inline std::string textOf(platform::Date date,
                          platform::CalendarZone zone = platform::CalendarZone::Utc) {
  return platform::formatDate(date, kMillisPattern, zone);
}

}  // namespace tidora::testing
