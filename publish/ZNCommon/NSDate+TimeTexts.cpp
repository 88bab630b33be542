/*
 * Builds the time and date texts in two steps: the public functions read hour and minute from the
 * date, and the helpers above them turn plain numbers into text. The EX functions differ from
 * their namesakes just in the readers they use, so a change to a helper reaches both. Wording
 * comes from the main bundle, while word order and zero padding depend on LanguageCheck.
 */
#include <fmt/format.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/NumberParsing.h"
#include "publish/ZNCommon/Extensions/NSDate+Additions.h"
#include "publish/ZNCommon/LanguageCheck.h"
#include "publish/ZNCommon/NSDate+TimeTexts.h"

namespace tidora {
namespace {

using platform::Date;

// Hours 0 to 11 take the morning word and 12 to 23 the afternoon word, so noon itself is already
// "p.m_time".
std::string meridiemForHour(int hour) {
  return platform::Bundle::main().localizedString(hour < 12 ? "a.m_time" : "p.m_time");
}

// The 12-hour clock runs 12, 1, ..., 11: midnight and noon read 12, never 0.
int inTwelveHourForm(int hour) {
  const int shown = hour % 12;
  return shown == 0 ? 12 : shown;
}

// The search goes on behind the inserted text, so a replacement that contains the marker is not
// expanded again. The marker must not be empty, since an empty one matches everywhere and the loop
// would not end.
void replaceAll(std::string& text, std::string_view marker, std::string_view replacement) {
  for (size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + replacement.size())) {
    text.replace(at, marker.size(), replacement);
  }
}

// The text of both description forms from a 24-hour `hour` and the minute.
std::string meridiemDescription(int hour, int minute, bool is12Hour) {
  // Leaves before the word is looked up, so the 24-hour form needs no localized text.
  if (!is12Hour) return fmt::format("{}:{:02d}", hour, minute);
  const std::string word = meridiemForHour(hour);
  const int shown = inTwelveHourForm(hour);
  if (LanguageCheck::isEnglish()) return fmt::format("{}:{:02d} {}", shown, minute, word);
  return fmt::format("{} {}:{:02d}", word, shown, minute);
}

std::string hourMinute(int hour, int minute, bool is12Hour) {
  return fmt::format("{}:{:02d}", is12Hour ? inTwelveHourForm(hour) : hour, minute);
}

}  // namespace

std::string getAmPmString(Date date) {
  return meridiemForHour(platform::hour(date));
}

std::string getMeridiemString(Date date) {
  return getAmPmString(date);
}

// Both hour patterns pad to two digits: 13:07 gives "01:07" here, where the description functions
// give "1:07".
std::string _getFormatString(bool is24Hour, bool withSeconds) {
  if (is24Hour) return withSeconds ? "HH:mm:ss" : "HH:mm";
  return withSeconds ? "hh:mm:ss" : "hh:mm";
}

std::string getTimeString(Date date, bool is24Hour, bool withSeconds) {
  const std::string time = platform::formatDate(date, _getFormatString(is24Hour, withSeconds));
  if (is24Hour) return time;
  std::string text = platform::Bundle::main().localizedString("m_time.format");
  // The time goes in first; it holds digits and colons, so it cannot bring in a marker for the
  // second pass.
  replaceAll(text, "{time}", time);
  replaceAll(text, "{meridiem}", getMeridiemString(date));
  return text;
}

std::string getMeridiemDescriptionString(Date date, bool is12Hour) {
  return meridiemDescription(platform::hour(date), platform::minute(date), is12Hour);
}

std::string getMeridiemDescriptionStringEX(Date date, bool is12Hour) {
  return meridiemDescription(getHourNumber(date), getMinNumber(date), is12Hour);
}

std::string get1224MeridiemDescriptionString(Date date, bool is12Hour) {
  return hourMinute(platform::hour(date), platform::minute(date), is12Hour);
}

std::string get1224MeridiemDescriptionStringEX(Date date, bool is12Hour) {
  return hourMinute(getHourNumber(date), getMinNumber(date), is12Hour);
}

std::optional<std::string> getMonthDayYearWithSplite(Date date, std::string_view separator) {
  const auto texts = localDayTexts(date);
  if (!texts) return std::nullopt;
  // Follows isChinese(), so "zh-HK" takes the other branch and loses its leading zeros.
  if (LanguageCheck::isChinese()) {
    return fmt::format("{}{}{}{}{}", texts->month, separator, texts->day, separator, texts->year);
  }
  return fmt::format("{}{}{}{}{}", platform::intValue(texts->month), separator,
                     platform::intValue(texts->day), separator, texts->year);
}

}  // namespace tidora
