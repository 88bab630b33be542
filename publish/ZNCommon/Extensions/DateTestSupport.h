// What the date tests share: a local time zone set for one test, and dates written as text so
// that a table of cases reads like a calendar. Header-only and included by tests only.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"

namespace tidora::testing {

// Points the process's local zone at `zone` (a TZ value such as "Europe/Berlin") for the
// object's lifetime and puts the old TZ back after.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    set(zone);
  }
  ~ScopedTimeZone() { set(saved_ ? saved_->c_str() : nullptr); }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  static void set(const char* zone) {
    if (zone) {
      setenv("TZ", zone, 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  std::optional<std::string> saved_;
};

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
