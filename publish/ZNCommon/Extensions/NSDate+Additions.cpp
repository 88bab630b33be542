#include <cmath>
#include <cstdint>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ValueDescription.h"
#include "publish/ZNCommon/Extensions/NSDate+Additions.h"

namespace tidora {
namespace {

using platform::Date;

constexpr int64_t kSecondsPerDay = 86400;

// The date as the local clock shows it, expressed as a UTC date.
Date onLocalClock(Date date) {
  return date.addingTimeInterval(platform::localTimeZoneOffset(platform::Clock::now()));
}

// Seconds since the local midnight, 0 to 86399. Counted with a floor, so that a date before
// 1970 (every time part of the day split lies in year 1) reads its real time of day instead of
// a negative one.
int64_t localSecondOfDay(Date date) {
  const double seconds = std::floor(onLocalClock(date).secondsSince1970);
  if (!std::isfinite(seconds) || std::fabs(seconds) >= 9.2e18) return 0;
  const int64_t remainder = static_cast<int64_t>(seconds) % kSecondsPerDay;
  return remainder < 0 ? remainder + kSecondsPerDay : remainder;
}

}  // namespace

std::optional<LocalDayTexts> localDayTexts(Date date) {
  const std::string text = platform::description(platform::Value(onLocalClock(date)));
  const std::string_view day = std::string_view(text).substr(0, text.find(' '));
  const size_t first = day.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = day.find('-', first + 1);
  if (second == std::string_view::npos || day.find('-', second + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  return LocalDayTexts{std::string(day.substr(0, first)),
                       std::string(day.substr(first + 1, second - first - 1)),
                       std::string(day.substr(second + 1))};
}

int getWeekIndex(Date date) {
  const int weekday = selectWeekDay(date);
  return weekday >= 0 && weekday <= 6 ? weekday : -1;
}

int getBeforeWeekIndexWithYear(int year, int month, int day) {
  // 64-bit so that no argument can overflow; the remainder keeps the dividend's sign.
  const int64_t y = year;
  const int64_t w =
      y / 400 + day + y % 100 + (y % 100) / 4 + (13 * int64_t{month} + 13) / 5 - 2 * (y / 100) + 3;
  return static_cast<int>(w % 7);
}

std::optional<std::string> getYearMonthDayWithSplite(Date date, std::string_view separator) {
  const auto texts = localDayTexts(date);
  if (!texts) return std::nullopt;
  std::string out = texts->year;
  out.append(separator).append(texts->month).append(separator).append(texts->day);
  return out;
}

int getHourNumber(Date date) {
  return static_cast<int>(localSecondOfDay(date) / 3600);
}

int getMinNumber(Date date) {
  return static_cast<int>(localSecondOfDay(date) % 3600 / 60);
}

int getSecondNumber(Date date) {
  return static_cast<int>(localSecondOfDay(date) % 60);
}

}  // namespace tidora
