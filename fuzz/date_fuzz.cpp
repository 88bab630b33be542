// Date parsing on any pattern and text (dates in replies, stored texts and the patterns of the
// localized tables): a date read with a pattern must write back with it to a text that reads as
// the same date. The text is the input's part after its first line break, the pattern the part
// before; an input without a line break is read with the patterns the app itself uses.
#include <time.h>

#include <algorithm>
#include <cmath>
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

// What of a pattern decides whether the writer's text can be read back at all.
struct PatternShape {
  // A one-letter number field ("y", "d", "H") right before a digit or another number: the
  // writer writes its fewest digits and the reader takes as many as the field may have, so
  // "y5" writes year 14 as "145" and reads that as year 145 and a missing "5".
  bool abutting = false;
  // The fewest digits that a year field other than "yy" reads (0 for none). A year out of its
  // range (one that an offset or another year field gave) is written with more digits than
  // that field reads back, or with a sign: "yyy yy" reads "201 14" as 2014, written "2014 14".
  int yearDigits = 0;

  bool outgrownBy(int year) const {
    return yearDigits > 0 && (year < 0 || year >= std::pow(10, yearDigits));
  }
};

bool isNumberLetter(char letter, size_t count) {
  return std::string_view("ydHhmsS").find(letter) != std::string_view::npos ||
         (letter == 'M' && count <= 2);
}

PatternShape shapeOf(std::string_view pattern) {
  PatternShape shape;
  bool lastOneLetterNumber = false;
  for (size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    bool number = false;
    char first = c;  // the first character this part writes, for literals
    if (c == '\'') {
      size_t end = i + 1;
      while (end < pattern.size() && pattern[end] != '\'') ++end;
      first = end == i + 1 ? '\'' : pattern[i + 1];
      i = end + 1;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      size_t end = i;
      while (end < pattern.size() && pattern[end] == c) ++end;
      const size_t count = end - i;
      number = isNumberLetter(c, count);
      if (c == 'y' && count != 2) {
        const int digits = count == 1 ? 4 : static_cast<int>(count);
        shape.yearDigits = shape.yearDigits == 0 ? digits : std::min(shape.yearDigits, digits);
      }
      if (lastOneLetterNumber && number) shape.abutting = true;
      lastOneLetterNumber = number && count == 1 && c != 'S';
      i = end;
      continue;
    } else {
      ++i;
    }
    if (lastOneLetterNumber && first >= '0' && first <= '9') shape.abutting = true;
    lastOneLetterNumber = false;
  }
  return shape;
}

void parseAndWriteBack(std::string_view text, std::string_view pattern) {
  const auto utc = platform::parseDate(text, pattern, CalendarZone::Utc);
  const auto local = platform::parseDate(text, pattern, CalendarZone::Local);
  if (local) check(std::isfinite(local->secondsSince1970));
  // Local clocks repeat an hour each autumn, so only UTC must come back to the same moment.
  if (!utc) return;
  check(std::isfinite(utc->secondsSince1970));
  const PatternShape shape = shapeOf(pattern);
  if (shape.abutting || shape.outgrownBy(platform::dateComponents(*utc, CalendarZone::Utc).year)) {
    return;
  }
  const std::string written = platform::formatDate(*utc, pattern, CalendarZone::Utc);
  const auto again = platform::parseDate(written, pattern, CalendarZone::Utc);
  check(again.has_value());
  // Berlin is never at UTC, so a text that reads as the same moment in both zones names its own
  // offset. Written back in UTC its clock fields move by that offset, and a pattern that leaves
  // a field out (no hour, a two-digit year, a 12-hour clock without am/pm) cannot write that
  // moment. What it wrote is a UTC text of its own, and that must hold its date.
  const bool ownOffset = local && local->secondsSince1970 == utc->secondsSince1970;
  if (!ownOffset) {
    check(again->secondsSince1970 == utc->secondsSince1970);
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
