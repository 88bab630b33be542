// A point in time as seconds since 1970-01-01 00:00:00 UTC, the way the original stored dates.
// Calendar arithmetic, formatting and parsing live in Calendar.h; the current time comes from
// Clock.h so that tests can move it.
#pragma once

#include <compare>

namespace platform {

struct Date {
  double secondsSince1970 = 0;

  // The original's "distant past": 0001-01-01 00:00:00 UTC.
  static constexpr Date distantPast() { return Date{-62135596800.0}; }
  // The original's "distant future": 4001-01-01 00:00:00 UTC.
  static constexpr Date distantFuture() { return Date{64092211200.0}; }

  constexpr double timeIntervalSince(Date other) const {
    return secondsSince1970 - other.secondsSince1970;
  }
  constexpr Date addingTimeInterval(double seconds) const {
    return Date{secondsSince1970 + seconds};
  }

  friend constexpr auto operator<=>(const Date&, const Date&) = default;
};

}  // namespace platform
