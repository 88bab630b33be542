// Date arithmetic for the reminder plans, the low-memory reminder and the statistics: offsets in
// plain seconds (a day is always 86400 s, never a calendar day), elapsed-time tests and the
// once-per-period throttle, fixed-pattern parsing and formatting, the split of a date into its
// UTC day and its UTC time of day (how the reminder plans store "every day at 08:30"), and the
// weekday.
//
// The functions that take no date work from Clock::now(), so tests move them with a virtual
// clock. Everything here is stateless and may be called from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Date.h"

namespace tidora {

// --- Arithmetic and comparison ---------------------------------------------------------------

// `date` minus `other`, in seconds.
double diff(platform::Date date, platform::Date other);
// Seconds from `date` to now (negative for a date in the future).
double sinceFrom(platform::Date date);
// sinceFrom(date) / 86400, with the fraction.
double daysSinceFrom(platform::Date date);
// daysSinceFrom() of the date `seconds` after 1970-01-01 00:00:00 UTC.
double daysSinceFromSecondsSince1970(double seconds);

// The throttle: false when `lastDate` holds a date and fewer than `seconds` have passed since it.
// Otherwise true, and when `updateLastDate` is true `lastDate` becomes now. An empty `lastDate`
// always counts as passed. The caller owns `lastDate` and keeps it from concurrent use.
bool passed(std::optional<platform::Date>& lastDate, double seconds, bool updateLastDate);
// passed() that always updates: true at most once per `seconds`.
bool passed(std::optional<platform::Date>& lastDate, double seconds);

// `date` moved by whole or fractional days (86400 s each), minutes (60 s) or seconds; the forms
// without a date move now.
platform::Date beforeDays(platform::Date date, double days);
platform::Date afterDays(platform::Date date, double days);
platform::Date beforeDays(double days);
platform::Date afterDays(double days);
platform::Date beforeMinutes(platform::Date date, double minutes);
platform::Date afterMinutes(platform::Date date, double minutes);
platform::Date beforeMinutes(double minutes);
platform::Date afterMinutes(double minutes);
platform::Date beforeSeconds(platform::Date date, double seconds);
platform::Date afterSeconds(platform::Date date, double seconds);
platform::Date beforeSeconds(double seconds);
platform::Date afterSeconds(double seconds);

// Strict comparisons: two equal dates are neither larger nor less than each other.
bool largeThan(platform::Date date, platform::Date other);
bool lessThan(platform::Date date, platform::Date other);
// True when `date` lies strictly before now.
bool hasPassed(platform::Date date);

// --- Day and time split ----------------------------------------------------------------------
//
// Days are counted in 86400-second blocks from the distant past (0001-01-01 00:00:00 UTC), so a
// date part is a UTC midnight and a time part is a moment of that first day. A date that is not
// finite, or too far from the distant past to count its seconds in 64 bits, comes back
// unchanged from selectDate() and truncatedSeconds(), and selectTime() of it is the distant past.

// The UTC midnight that starts the date's day.
platform::Date selectDate(platform::Date date);
// The date's UTC time of day, fractions kept, placed on the distant past's day.
platform::Date selectTime(platform::Date date);
// The date cut down to its whole minute (seconds and fractions dropped).
platform::Date truncatedSeconds(platform::Date date);
// The UTC day of `date` at the UTC time of day of `time`.
platform::Date combineDate(platform::Date date, platform::Date time);
// The moment `hour`:`minute`:`second` on the local clock on the calendar's first day
// (0001-01-01); values beyond their range carry over into the following fields.
platform::Date dateWithHour(unsigned hour, unsigned minute, unsigned second);

// --- Parsing and formatting ------------------------------------------------------------------
//
// Patterns are those of platform::formatDate ("yyyy-MM-dd HH:mm:ss"...), read and written on the
// local clock.

// The date in the pattern; nullopt for a missing pattern. An unsupported pattern gives "".
std::optional<std::string> toStringWithFormat(platform::Date date,
                                              std::optional<std::string_view> format);
// The moment `text` names in `format`; nullopt when either is missing or the text does not match.
std::optional<platform::Date> fromString(std::optional<std::string_view> text,
                                         std::optional<std::string_view> format);
// fromString() with "yyyy-MM-dd HH:mm:ss".
std::optional<platform::Date> fromString(std::optional<std::string_view> text);

// --- Weekday ---------------------------------------------------------------------------------

// The weekday of a Gregorian date, 0 = Sunday ... 6 = Saturday, by Zeller's congruence (January
// and February count as months 13 and 14 of the year before). `month` is 1 to 12; other values
// give a number in 0 to 6 that means nothing.
int getWeekIndexWithYear(int year, int month, int day);
// The weekday (0 = Sunday) of the date's day on the local clock; -1 when the date has no
// calendar form.
int selectWeekDay(platform::Date date);

}  // namespace tidora
