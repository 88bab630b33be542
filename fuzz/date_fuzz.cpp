// Date parsing on any pattern and text (dates in replies, stored texts and the patterns of the
// localized tables): a date read with a pattern must write back with it to a text that reads as
// the same date. The text is the input's part after its first line break, the pattern the part
// before; an input without a line break is read with the patterns the app itself uses.
#include <time.h>

#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Calendar.h"
#include "publish/ZNCommon/common.h"

using platform::CalendarZone;
using tidora::fuzz::check;

namespace {

constexpr std::string_view kAppPatterns[] = {"yyyy-MM-dd HH:mm:ss",
                                             "yyyy-MM-dd HH:mm:ss Z",
                                             "yyyy-MM-dd HH:mm Z",
                                             "yyyyMMdd",
                                             "EEE MMM d yyyy",
                                             "yyyy-MM-dd HH:mm:ss EEE",
                                             "Z ZZZZZ"};

void parseAndWriteBack(std::string_view text, std::string_view pattern) {
  const auto utc = platform::parseDate(text, pattern, CalendarZone::Utc);
  const auto local = platform::parseDate(text, pattern, CalendarZone::Local);
  if (local) check(std::isfinite(local->secondsSince1970));
  // Local clocks repeat an hour each autumn, so only UTC must come back to the same moment.
  if (!utc) return;
  check(std::isfinite(utc->secondsSince1970));
  const std::string written = platform::formatDate(*utc, pattern, CalendarZone::Utc);
  const auto again = platform::parseDate(written, pattern, CalendarZone::Utc);
  // Berlin is never at UTC, so a text that reads as the same moment in both zones names its own
  // offset. Written back in UTC its clock fields move by that offset, and a pattern that leaves
  // a field out (no hour, a two-digit year, a 12-hour clock without am/pm) cannot write that
  // moment, nor can a four-digit year field one past 9999 or before year 0. What it wrote is a
  // UTC text of its own, and that must hold its date.
  const bool ownOffset = local && local->secondsSince1970 == utc->secondsSince1970;
  if (!ownOffset) {
    check(again.has_value() && again->secondsSince1970 == utc->secondsSince1970);
    return;
  }
  if (!again) {
    const int year = platform::dateComponents(*utc, CalendarZone::Utc).year;
    check(year < 0 || year > 9999);
    return;
  }
  const auto third =
      platform::parseDate(platform::formatDate(*again, pattern, CalendarZone::Utc), pattern,
                          CalendarZone::Utc);
  check(third.has_value() && third->secondsSince1970 == again->secondsSince1970);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool zoneSet = [] {
    // A fixed zone with summer time, so runs repeat on any machine.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return true;
  }();
  (void)zoneSet;
  const std::string_view input = tidora::fuzz::textOf(data, size);
  const size_t cut = input.find('\n');
  if (cut == std::string_view::npos) {
    for (const std::string_view pattern : kAppPatterns) parseAndWriteBack(input, pattern);
    (void)tidora::common::dateFromString(std::string(input));
  } else {
    parseAndWriteBack(input.substr(cut + 1), input.substr(0, cut));
  }
  return 0;
}
