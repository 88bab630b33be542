// Local-clock readings of a date for the reminder screens: the weekday, the day as text with a
// chosen separator, and the hour, minute and second numbers.
//
// "Local clock" here is the way the reminder plans read time: the date moved by the local time
// zone's offset from UTC as it is now (not as it was at the date), then read as UTC. That keeps
// a time part of selectTime() (a moment on 0001-01-01) meaning "this time of day, here, today".
// The texts are cut from the moved date's description ("yyyy-MM-dd HH:mm:ss +0000"). Stateless;
// any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Date.h"
#include "publish/ZNCommon/Extensions/NSDate+ZNExtension.h"

namespace tidora {

// The year, month and day texts of a date's description on the local clock, as they stand
// there (month and day with two digits).
struct LocalDayTexts {
  std::string year;
  std::string month;
  std::string day;
};
// nullopt when the description does not split into a year, a month and a day (a date without a
// calendar form).
std::optional<LocalDayTexts> localDayTexts(platform::Date date);

// The weekday of the local day, 0 = Sunday ... 6 = Saturday; -1 when the date has no calendar
// form. The same weekday as selectWeekDay().
int getWeekIndex(platform::Date date);

// An older weekday formula that nothing calls any more, kept with its integer arithmetic: it is
// right only for months given as 3 to 14 (March to February) and can be negative.
int getBeforeWeekIndexWithYear(int year, int month, int day);

// Year, separator, month, separator, day of the local day ("2014-03-05" with "-"); nullopt when
// the date has no calendar form.
std::optional<std::string> getYearMonthDayWithSplite(platform::Date date,
                                                     std::string_view separator);

// The hour (0-23), minute (0-59) and second (0-59) on the local clock. Dates before 1970 read
// the same way as later ones; a date that is not finite or lies beyond about 2.9e11 years reads
// as 0.
int getHourNumber(platform::Date date);
int getMinNumber(platform::Date date);
int getSecondNumber(platform::Date date);

}  // namespace tidora
