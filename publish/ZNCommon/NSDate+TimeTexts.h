// The language-dependent texts of a date for the reminder screens: the morning / afternoon word,
// the time in 12- or 24-hour form and the month-day-year text. They belong to the same date
// categories as NSDate+ZNExtension.h and NSDate+Additions.h, but live beside LanguageCheck
// because they read the interface language; the words come from the main bundle's
// Localizable.strings ("a.m_time", "p.m_time" and "m_time.format", whose "{time}" and
// "{meridiem}" markers place the time and the word).
//
// Hours and minutes are read on the local clock of the calendar unless a function says
// otherwise. In 12-hour form an hour above 12 loses 12, while 0 stays 0 and 12 stays 12 (the
// reminder screens show "0:05 AM"). Stateless; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Date.h"

namespace tidora {

// The localized "a.m_time" before 12:00 on the local clock, else "p.m_time".
std::string getAmPmString(platform::Date date);
// The same word as getAmPmString().
std::string getMeridiemString(platform::Date date);

// The date pattern of a time: "HH:mm:ss", "hh:mm:ss", "HH:mm" or "hh:mm".
std::string _getFormatString(bool is24Hour, bool withSeconds);
// The date in that pattern; in 12-hour form placed into the localized "m_time.format" together
// with getMeridiemString(). The 24-hour form reads no localized text.
std::string getTimeString(platform::Date date, bool is24Hour, bool withSeconds);

// "13:07" in 24-hour form (`is12Hour` false). In 12-hour form "1:07 PM" when the interface
// language is exactly English, "PM 1:07" (the localized word first) in every other language.
std::string getMeridiemDescriptionString(platform::Date date, bool is12Hour);
// getMeridiemDescriptionString() with the hour, the minute and the word read on the local clock
// as the zone's offset stands now (as getHourNumber() and getMinNumber() read them). That shows a
// time part of the day split (a moment on 0001-01-01) at the time it was set for, where the
// calendar would apply the zone's offset of year 1, its local mean time (+08:05:43 in Shanghai).
std::string getMeridiemDescriptionStringEX(platform::Date date, bool is12Hour);
// "%d:%02d" of hour and minute, the hour in 12-hour form when asked; no word.
std::string get1224MeridiemDescriptionString(platform::Date date, bool is12Hour);
// get1224MeridiemDescriptionString() with the hour and minute read as
// getMeridiemDescriptionStringEX() reads them.
std::string get1224MeridiemDescriptionStringEX(platform::Date date, bool is12Hour);

// Month, separator, day, separator, year of the local day as NSDate+Additions.h reads it: in
// Chinese month and day keep two digits ("03/05/2014"), in other languages they lose the leading
// zero ("3/5/2014"). nullopt when the date has no calendar form.
std::optional<std::string> getMonthDayYearWithSplite(platform::Date date,
                                                     std::string_view separator);

}  // namespace tidora
