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
  for (const CalendarZone zone : {CalendarZone::Utc, CalendarZone::Local}) {
    const auto date = platform::parseDate(text, pattern, zone);
    if (!date) continue;
    check(std::isfinite(date->secondsSince1970));
    // Local clocks repeat an hour each autumn, so only UTC must come back to the same moment.
    if (zone != CalendarZone::Utc) continue;
    const std::string written = platform::formatDate(*date, pattern, zone);
    const auto again = platform::parseDate(written, pattern, zone);
    check(again.has_value() && again->secondsSince1970 == date->secondsSince1970);
  }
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
