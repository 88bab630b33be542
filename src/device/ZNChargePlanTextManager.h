// Every text the reminder plans show: weekday names and repeat descriptions, the titles of the two
// reminder kinds, clock times in 12- or 24-hour form, and the body and button of a reminder
// notification. All words come from the main bundle's Localizable.strings; this class only picks
// the keys and puts the figures in.
//
// A reminder body names what the user gained last time: "lastmemoryMB" (memory freed by the last
// boost) and "totalstorageMB" (storage freed by all cleans), the whole-MB user defaults that the
// end-of-clean report keeps. Which body a reminder carries is drawn at random, from a source that
// tests replace.
//
// 12- or 24-hour form follows the device's clock setting (DeviceProfile), asked anew on each call.
// In 12-hour form the hour runs 12, 1, ... 11: midnight and noon both read 12, the morning or
// afternoon word telling them apart.
//
// Localized formats mark where figures go with named markers: "alarm_timestring_format" takes
// "{hour}" and "{minute}" (two digits), "alarm_memorynotifiTitle" "{size}",
// "alarm_storagenotifiTitle0" (Chinese) "{size}", "{pictures}" and "{songs}".
//
// Class methods only. Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"

namespace tidora {

class ZNChargePlanTextManager {
 public:
  ZNChargePlanTextManager() = delete;

  // Draws a uniform 32-bit number.
  using RandomSource = std::function<uint32_t()>;

  // Replaces the source of the random body choice for the whole process; an empty function puts
  // back the default (a generator seeded from the system's entropy). Any thread.
  static void setRandomSource(RandomSource source);

  // The localized "calendar_weekdays" split at ';', Sunday first, read on first use and kept for
  // the process's life. At most seven names; fewer when the text holds fewer parts.
  static std::vector<std::string> getAllWeekDayTexts();
  // Forgets the kept names, so the next call reads them in the current language (tests).
  static void forgetWeekDayTextsForTesting();

  // The name of weekday `day` (0 = Sunday ... 6 = Saturday); nullopt outside 0 to 6 or when the
  // localized list lacks that day.
  static std::optional<std::string> getWeekDayText(int day);

  // How often a plan repeats, from its weekdays (0 = Sunday ... 6 = Saturday): "alarm_times_none"
  // for none, "alarm_times_everyday" for seven, "alarm_times_workday" for exactly Monday to
  // Friday, else the days' names joined by "," Sunday first (unknown days left out).
  static std::string getWeekDayDescription(const std::set<int>& days);
  // True for exactly the five days Monday (1) to Friday (5).
  static bool _isWorkDays(const std::set<int>& days);

  // The title of a reminder kind: "alarm_tip_accelerate" for 0 (memory boost), "alarm_tip_clean"
  // for 1 (storage clean), "" for any other value.
  static std::string getNotifyTypeTitle(int64_t type);

  // The date's local hour and minute placed into "alarm_timestring_format"; with `twelveHour`
  // the hour is in 12-hour form (13 -> 1, 0 -> 12).
  static std::string get1224MeridiemDescriptionString(bool twelveHour, platform::Date date);
  // In 24-hour mode the text above; in 12-hour mode the same 12-hour text with the morning or
  // afternoon word, the word first (no blank) when the interface language is Chinese, else after.
  static std::string timeToString(platform::Date date);

  // The body of a reminder of `type` (0 memory boost, 1 storage clean; "" for others), chosen at
  // random among the fixed texts and the one that names the user's figure. `date` is not read.
  static std::string getNotifyTypeDescription(int64_t type, platform::Date date);
  // The button of a reminder: the localized "ok" for types 0 and 1, "close" for others.
  static std::string getNotifyTypeAlartActionText(int64_t type);

  // The editor's time: "13:07" in 24-hour mode; in 12-hour mode "1:07 PM" when the interface
  // language is exactly English, else the word first ("下午 1:07").
  static std::string getNotifyTimeText(platform::Date date);
  // The plan row's large time: "%d:%02d", the hour in 12-hour form in 12-hour mode, no word.
  static std::string getNotify1224TimeText(platform::Date date);
  // The word beside it: "" in 24-hour mode, else "a.m_time" before 12:00 and "p.m_time" from 12:00.
  static std::string getNotifyAmPmText(platform::Date date);
};

}  // namespace tidora
