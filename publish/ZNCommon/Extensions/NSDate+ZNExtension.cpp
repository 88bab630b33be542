#include <cmath>
#include <cstdint>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NumberParsing.h"
#include "publish/ZNCommon/Extensions/NSDate+Additions.h"
#include "publish/ZNCommon/Extensions/NSDate+ZNExtension.h"

namespace tidora {
namespace {

using platform::Clock;
using platform::Date;

constexpr double kSecondsPerDay = 86400;
constexpr double kSecondsPerMinute = 60;
constexpr int64_t kWholeSecondsPerDay = 86400;
constexpr int64_t kWholeSecondsPerMinute = 60;

// The day split counts from here: a whole number of days before 1970, so its days start at UTC
// midnights.
constexpr Date kReference = Date::distantPast();

// The whole seconds (fractions dropped) from the reference to `date`; nullopt when they do not
// fit a 64-bit integer, where casting would be undefined.
std::optional<int64_t> wholeSecondsSinceReference(Date date) {
  const double seconds = std::trunc(date.timeIntervalSince(kReference));
  if (!std::isfinite(seconds) || std::fabs(seconds) >= 9.2e18) return std::nullopt;
  return static_cast<int64_t>(seconds);
}

// `date` cut down to a multiple of `unit` seconds after the reference; unchanged when it cannot
// be counted.
Date cutToMultiple(Date date, int64_t unit) {
  const auto seconds = wholeSecondsSinceReference(date);
  if (!seconds) return date;
  return kReference.addingTimeInterval(static_cast<double>(*seconds - *seconds % unit));
}

int64_t floorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

double diff(Date date, Date other) {
  return date.timeIntervalSince(other);
}

double sinceFrom(Date date) {
  return Clock::now().timeIntervalSince(date);
}

double daysSinceFrom(Date date) {
  return sinceFrom(date) / kSecondsPerDay;
}

double daysSinceFromSecondsSince1970(double seconds) {
  return daysSinceFrom(Date{seconds});
}

bool passed(std::optional<Date>& lastDate, double seconds, bool updateLastDate) {
  const Date now = Clock::now();
  if (lastDate && now.timeIntervalSince(*lastDate) < seconds) return false;
  if (updateLastDate) lastDate = now;
  return true;
}

bool passed(std::optional<Date>& lastDate, double seconds) {
  return passed(lastDate, seconds, true);
}

Date beforeDays(Date date, double days) {
  return date.addingTimeInterval(-days * kSecondsPerDay);
}
Date afterDays(Date date, double days) {
  return date.addingTimeInterval(days * kSecondsPerDay);
}
Date beforeDays(double days) {
  return beforeDays(Clock::now(), days);
}
Date afterDays(double days) {
  return afterDays(Clock::now(), days);
}

Date beforeMinutes(Date date, double minutes) {
  return date.addingTimeInterval(-minutes * kSecondsPerMinute);
}
Date afterMinutes(Date date, double minutes) {
  return date.addingTimeInterval(minutes * kSecondsPerMinute);
}
Date beforeMinutes(double minutes) {
  return beforeMinutes(Clock::now(), minutes);
}
Date afterMinutes(double minutes) {
  return afterMinutes(Clock::now(), minutes);
}

Date beforeSeconds(Date date, double seconds) {
  return date.addingTimeInterval(-seconds);
}
Date afterSeconds(Date date, double seconds) {
  return date.addingTimeInterval(seconds);
}
Date beforeSeconds(double seconds) {
  return beforeSeconds(Clock::now(), seconds);
}
Date afterSeconds(double seconds) {
  return afterSeconds(Clock::now(), seconds);
}

bool largeThan(Date date, Date other) {
  return date > other;
}
bool lessThan(Date date, Date other) {
  return date < other;
}
bool hasPassed(Date date) {
  return lessThan(date, Clock::now());
}

Date selectDate(Date date) {
  return cutToMultiple(date, kWholeSecondsPerDay);
}

Date selectTime(Date date) {
  if (!wholeSecondsSinceReference(date)) return kReference;
  return kReference.addingTimeInterval(date.timeIntervalSince(selectDate(date)));
}

Date truncatedSeconds(Date date) {
  return cutToMultiple(date, kWholeSecondsPerMinute);
}

Date combineDate(Date date, Date time) {
  // Adding the time of day straight to the day keeps one rounding fewer than going through the
  // reference twice; the time part itself, stored near year 1, holds microseconds at best.
  return selectDate(date).addingTimeInterval(selectTime(time).timeIntervalSince(kReference));
}

Date dateWithHour(unsigned hour, unsigned minute, unsigned second) {
  // The calendar's first day has no daylight-saving changes, so the time of day adds on as
  // plain seconds; that also keeps huge values from overflowing the components.
  const Date firstDay =
      platform::dateFromComponents(platform::DateComponents{1, 1, 1, 0, 0, 0}).value_or(kReference);
  return firstDay.addingTimeInterval(static_cast<double>(hour) * 3600 +
                                     static_cast<double>(minute) * 60 +
                                     static_cast<double>(second));
}

std::optional<std::string> toStringWithFormat(Date date, std::optional<std::string_view> format) {
  if (!format) return std::nullopt;
  return platform::formatDate(date, *format);
}

std::optional<Date> fromString(std::optional<std::string_view> text,
                               std::optional<std::string_view> format) {
  if (!text || !format) return std::nullopt;
  return platform::parseDate(*text, *format);
}

std::optional<Date> fromString(std::optional<std::string_view> text) {
  return fromString(text, "yyyy-MM-dd HH:mm:ss");
}

int getWeekIndexWithYear(int year, int month, int day) {
  int64_t y = year;
  int64_t m = month;
  if (m < 3) {
    m += 12;
    y -= 1;
  }
  const int64_t century = floorDiv(y, 100);
  const int64_t yearOfCentury = y - century * 100;
  const int64_t w = yearOfCentury + floorDiv(yearOfCentury, 4) + floorDiv(century, 4) -
                    2 * century + floorDiv(26 * (m + 1), 10) + day - 1;
  return static_cast<int>((w % 7 + 7) % 7);
}

int selectWeekDay(Date date) {
  const auto texts = localDayTexts(date);
  if (!texts) return -1;
  return getWeekIndexWithYear(platform::intValue(texts->year), platform::intValue(texts->month),
                              platform::intValue(texts->day));
}

}  // namespace tidora
