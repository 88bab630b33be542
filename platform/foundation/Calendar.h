// The Gregorian calendar on platform::Date, as the original's calendar and date formatter
// served the code above: day arithmetic that survives daylight-saving changes, the parts of a
// date, and formatting and strict parsing with fixed patterns such as "yyyy-MM-dd HH:mm".
//
// "Local" means the process's time zone, the one TZ names (tests set TZ and call tzset()); UTC
// is available everywhere as an option. Every function may be called from any thread. A date
// that is not finite, or further than about three million years from 1970, has no calendar
// form: such dates are returned unchanged by the arithmetic, read as 1970-01-01 00:00:00 by
// the component readers, and formatted as "".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Date.h"

namespace platform {

enum class CalendarZone { Local, Utc };

struct DateComponents {
  int year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;

  friend bool operator==(const DateComponents&, const DateComponents&) = default;
};

// The date's components on the zone's clock; the fraction of a second is dropped.
DateComponents dateComponents(Date date, CalendarZone zone = CalendarZone::Local);
// The moment the components name on the zone's clock. Values out of range carry over, as the
// original's calendar did (month 13 is January of the next year, day 0 the previous month's
// last day). A local time that a daylight-saving change skips moves forward by the gap
// (02:30 on a spring-forward night becomes 03:30). nullopt when the year is beyond the
// calendar's reach.
std::optional<Date> dateFromComponents(const DateComponents& components,
                                       CalendarZone zone = CalendarZone::Local);

// The same clock time `days` calendar days later (earlier when negative), not days * 86400
// seconds: across a daylight-saving change the result still shows the same hour and minute,
// unless that time does not exist on the target day (it then moves forward by the gap).
Date addDays(Date date, int days, CalendarZone zone = CalendarZone::Local);
// The first moment of the date's day (00:00:00, or the first existing moment after it when a
// daylight-saving change skips midnight).
Date startOfDay(Date date, CalendarZone zone = CalendarZone::Local);
// How many midnights lie between the two dates' days: 0 for the same day, 1 for "yesterday"
// to "today" however few hours apart, negative when `to` is the earlier day.
int calendarDaysBetween(Date from, Date to, CalendarZone zone = CalendarZone::Local);

// 1 = Sunday, 2 = Monday ... 7 = Saturday, as the original numbered weekdays.
int weekday(Date date, CalendarZone zone = CalendarZone::Local);
int hour(Date date, CalendarZone zone = CalendarZone::Local);
int minute(Date date, CalendarZone zone = CalendarZone::Local);

// Patterns use the original formatter's letters; a run of one letter is one field:
//   yyyy year (yy: its last two digits, read back as 20yy), M / MM month, MMM "Jan",
//   MMMM "January", d / dd day, H / HH hour 0-23, h / hh hour 1-12 with a "AM"/"PM",
//   m / mm minute, s / ss second, S... fraction of a second (SSS: milliseconds),
//   EEE "Mon", EEEE "Monday", Z "+0800", ZZZZZ "+08:00" ("Z" for UTC), z the zone's
//   abbreviation ("CET"; "GMT" for UTC).
// Text in single quotes is literal ('' is a quote); other characters that are not letters
// stand for themselves. Names are English whatever the user's language, as fixed-format
// formatters were set up in the original.

// The date written with the pattern on the zone's clock. "" when the pattern uses a letter
// outside the list above.
std::string formatDate(Date date, std::string_view pattern,
                       CalendarZone zone = CalendarZone::Local);
// The moment the text names, read strictly: every field must be present in the pattern's
// width (single letters take one or two digits), literals must match, values must exist
// (no February 30th, no hour 24), and nothing may follow. Fields the pattern lacks default to
// 2000-01-01 00:00:00. A parsed Z or z offset overrides the zone. nullopt when the text does
// not match or the pattern is unsupported.
std::optional<Date> parseDate(std::string_view text, std::string_view pattern,
                              CalendarZone zone = CalendarZone::Local);

// While one lives, "Local" is UTC for every function here, on every thread, whatever TZ and the
// system say: a screen drawn for a reference picture shows the same hours on every machine,
// without TZ being changed while other threads read the environment. They nest. Any thread.
class LocalZoneAsUtc {
 public:
  LocalZoneAsUtc();
  ~LocalZoneAsUtc();
  LocalZoneAsUtc(const LocalZoneAsUtc&) = delete;
  LocalZoneAsUtc& operator=(const LocalZoneAsUtc&) = delete;
};

// The local time zone's identifier, e.g. "Europe/Berlin": "UTC" while a LocalZoneAsUtc lives, TZ
// when set (a POSIX rule such as
// "CST-8" comes back as written), else the system's configured zone, else "UTC".
std::string localTimeZoneName();
// The local zone's offset from UTC at `date`, in seconds east (3600 for Berlin in winter).
int localTimeZoneOffset(Date date);

}  // namespace platform
