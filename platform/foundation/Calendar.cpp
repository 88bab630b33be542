/*
 * Converts between moments, held as seconds since 1970, and calendar fields or text, in UTC or the
 * local zone. breakDown turns a moment into clock fields and assemble turns fields back, and the
 * day arithmetic changes the fields between the two. Formatting and parsing both compile the
 * pattern into tokens first, then write or read them in order. The shared state is a count of
 * LocalZoneAsUtc objects; while it is above zero, the local zone is treated as UTC. A date out of
 * range leads to a default, an unchanged date or no value, not to an exception.
 */
#include "platform/foundation/Calendar.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/foundation/CivilTime.h"

namespace platform {
namespace {

using internal::daysFromCivil;
using internal::daysInMonth;
using internal::kSecondsPerDay;

// About three million years either side of 1970: far enough for any real date, near enough
// that the seconds convert to time_t and the year fits struct tm.
constexpr double kLimit = 1e14;

// Indexed by tm_mon, 0 for January, by both the formatter and the parser. The short names are the
// first three letters, so these must stay distinct.
constexpr const char* kMonthNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};
// Indexed by tm_wday, 0 for Sunday.
constexpr const char* kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};

// The date on the zone's clock, with the fraction of its second and its offset from UTC.
// The LocalZoneAsUtc objects alive.
std::atomic<int> localAsUtc{0};

// breakDown and assemble both ask this, so a date taken apart as UTC is also put together as UTC,
// provided the count doesn't change between the two calls.
CalendarZone resolved(CalendarZone zone) {
  return localAsUtc.load() > 0 ? CalendarZone::Utc : zone;
}

struct Broken {
  std::tm tm{};
  // At least 0 and below 1, also for dates before 1970.
  double fraction = 0;
  int fractionDigits = 6;  // the decimals of a second the date holds, at most microseconds
  // Seconds, positive east of UTC.
  long offset = 0;
  std::string zoneAbbreviation;
};

// Returns false for NaN, an infinity, a date beyond kLimit or one the C library can't convert; the
// contents of out are not to be used then.
bool breakDown(Date date, CalendarZone zone, Broken& out) {
  const double seconds = date.secondsSince1970;
  if (!std::isfinite(seconds) || std::fabs(seconds) > kLimit) return false;
  // Rounding down rather than towards zero keeps the fraction positive: -0.25 becomes second -1
  // and fraction 0.75, which is 23:59:59.75 on 31 December 1969.
  const double whole = std::floor(seconds);
  const auto t = static_cast<std::time_t>(whole);
  out.fraction = seconds - whole;
  // A double holds about 16 digits: microseconds near today, but milliseconds in year 4000 and
  // tenths of a second at the limit. Digits past the date's own precision are not shown, or
  // .061 read in year 4028 (held as .0609970...) would be written as .060.
  const double step = std::nextafter(std::fabs(seconds), INFINITY) - std::fabs(seconds);
  out.fractionDigits = 6;
  // Drops one decimal for each unit no larger than the gap to the next double. Near 1.7e9 the gap
  // is about 2.4e-7 and all six stay; at 1e14 it is 1/64 of a second, so the units from 1e-6 to
  // 1e-2 drop five and one is left.
  for (double unit = 1e-6; out.fractionDigits > 0 && unit <= step; unit *= 10) {
    --out.fractionDigits;
  }
  if (resolved(zone) == CalendarZone::Utc) {
    if (!gmtime_r(&t, &out.tm)) return false;
    out.offset = 0;
    out.zoneAbbreviation = "GMT";
    return true;
  }
  if (!localtime_r(&t, &out.tm)) return false;
  out.offset = out.tm.tm_gmtoff;
  // tm_zone points into storage the C library owns, so the text is copied.
  out.zoneAbbreviation = out.tm.tm_zone ? out.tm.tm_zone : "";
  return true;
}

// For callers that return plain fields and can't report failure: a date that can't be broken down
// reads as 1 January 1970, 00:00:00. Years in struct tm count from 1900 and months from 0.
std::tm brokenOrEpoch(Date date, CalendarZone zone) {
  Broken broken;
  if (breakDown(date, zone, broken)) return broken.tm;
  std::tm epoch{};
  epoch.tm_year = 70;
  epoch.tm_mday = 1;
  epoch.tm_wday = 4;  // a Thursday
  return epoch;
}

// The moment a broken-down clock time names in the zone (fields out of range carry over).
std::optional<double> assemble(std::tm tm, CalendarZone zone) {
  if (resolved(zone) == CalendarZone::Utc) {
    // Normalize through the day count so that carries work for any year.
    const int64_t months = int64_t{tm.tm_year} * 12 + tm.tm_mon;
    // Division in C++ rounds towards zero, so negative month counts are shifted to round down.
    // December 1899 is month count -1: (-1 - 11) / 12 is -1, giving year 1899 and month -1 + 12 +
    // 1 = 12.
    const int64_t year = 1900 + (months >= 0 ? months / 12 : (months - 11) / 12);
    const int64_t month = months - (year - 1900) * 12 + 1;
    // The day is added as a count from the first of the month, so day 32 of January becomes 1
    // February and day 0 the last day of the month before.
    const int64_t days = daysFromCivil(year, month, 1) + tm.tm_mday - 1;
    const double seconds = static_cast<double>(days) * kSecondsPerDay + tm.tm_hour * 3600.0 +
                           tm.tm_min * 60.0 + tm.tm_sec;
    // The same bound as in breakDown, so that results stay in the range the other functions
    // accept.
    if (std::fabs(seconds) > kLimit) return std::nullopt;
    return seconds;
  }
  tm.tm_isdst = -1;  // let the zone's rules decide, so the clock time is kept across changes
  // mktime returns -1 both on failure and for the last second before 1970. Clearing errno first
  // lets the next check tell them apart.
  errno = 0;
  const std::time_t t = std::mktime(&tm);
  if (t == -1 && errno != 0) return std::nullopt;
  return static_cast<double>(t);
}

// --- Patterns ------------------------------------------------------------------------------

struct Token {
  char letter = 0;  // 0 for literal text
  // The length of the letter run, 4 for "yyyy"; it selects the width or the style.
  int count = 0;
  std::string literal;
};

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A letter or run length that isn't listed makes the whole pattern invalid instead of being
// printed as it stands. For 'y' the count is just the minimum width, so it has no upper bound
// here.
bool supported(char letter, int count) {
  switch (letter) {
    case 'y':
      return true;
    case 'M':
    case 'E':
      return count <= 4;
    case 'd':
    case 'H':
    case 'h':
    case 'm':
    case 's':
      return count <= 2;
    case 'S':
      return count <= 9;
    case 'a':
      return count == 1;
    case 'Z':
      return count <= 5;
    case 'z':
      return count <= 3;
    default:
      return false;
  }
}

// Splits a pattern into letter runs and literal text: "yyyy-MM'T'" gives y of 4, "-", M of 2 and
// "T". Gives nullopt for an unsupported run or a quote left open.
std::optional<std::vector<Token>> compile(std::string_view pattern) {
  std::vector<Token> tokens;
  // Neighbouring literal pieces are joined, so a new token starts only at the beginning or after a
  // letter run.
  const auto addLiteral = [&tokens](std::string_view text) {
    if (tokens.empty() || tokens.back().letter != 0) tokens.push_back(Token{});
    tokens.back().literal.append(text);
  };
  for (size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    if (c == '\'') {
      if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
        addLiteral("'");
        i += 2;
        continue;
      }
      // Quoted text runs to the next lone quote; '' inside it is a quote.
      std::string quoted;
      size_t j = i + 1;
      for (;; ++j) {
        // The text ended before the closing quote.
        if (j >= pattern.size()) return std::nullopt;
        if (pattern[j] != '\'') {
          quoted.push_back(pattern[j]);
        } else if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
          quoted.push_back('\'');
          ++j;
        } else {
          break;
        }
      }
      addLiteral(quoted);
      // j stands on the closing quote, so scanning goes on just past it.
      i = j + 1;
    } else if (isAsciiLetter(c)) {
      size_t end = i;
      while (end < pattern.size() && pattern[end] == c) ++end;
      const int count = static_cast<int>(end - i);
      if (!supported(c, count)) return std::nullopt;
      tokens.push_back(Token{c, count, {}});
      i = end;
    } else {
      addLiteral(pattern.substr(i, 1));
      ++i;
    }
  }
  return tokens;
}

// The sign doesn't count towards the width, so -5 at width 2 is "-05". A number wider than asked
// is kept whole.
std::string padded(int64_t value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  return value < 0 ? "-" + digits : digits;
}

// Works on the magnitude so that the minutes carry no sign of their own: -12600 gives 3 hours and
// 210 % 60 = 30 minutes, "-03:30". Odd seconds in an offset are dropped.
std::string offsetText(long offset, bool colon) {
  const long magnitude = offset < 0 ? -offset : offset;
  return std::string(offset < 0 ? "-" : "+") + padded(magnitude / 3600, 2) + (colon ? ":" : "") +
         padded(magnitude / 60 % 60, 2);
}

void formatToken(const Token& token, const Broken& b, std::string& out) {
  const std::tm& tm = b.tm;
  const int count = token.count;
  switch (token.letter) {
    case 0:
      out += token.literal;
      return;
    case 'y': {
      const int64_t year = int64_t{tm.tm_year} + 1900;
      // The remainder of a negative year is negative, so 100 is added and the remainder taken
      // again: year -1 prints as "99".
      out += count == 2 ? padded((year % 100 + 100) % 100, 2) : padded(year, count);
      return;
    }
    case 'M':
      if (count >= 3) {
        const std::string_view name = kMonthNames[tm.tm_mon];
        out += count == 3 ? name.substr(0, 3) : name;
      } else {
        out += padded(tm.tm_mon + 1, count);
      }
      return;
    case 'E': {
      const std::string_view name = kDayNames[tm.tm_wday];
      out += count == 4 ? name : name.substr(0, 3);
      return;
    }
    case 'd':
      out += padded(tm.tm_mday, count);
      return;
    case 'H':
      out += padded(tm.tm_hour, count);
      return;
    case 'h':
      // On a twelve-hour clock, hours 0 and 12 are both written as 12, and 13 as 1.
      out += padded(tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12, count);
      return;
    case 'a':
      out += tm.tm_hour < 12 ? "AM" : "PM";
      return;
    case 'm':
      out += padded(tm.tm_min, count);
      return;
    case 's':
      out += padded(tm.tm_sec, count);
      return;
    case 'S': {
      // Digits are cut, not rounded, as a clock shows them; but only after rounding to the finest
      // step the date holds, so .123 is not shown as .122999.
      const int64_t scale = static_cast<int64_t>(std::pow(10, b.fractionDigits));
      // The cap at scale - 1 keeps a fraction that rounds up to a full second at .999999, because
      // the seconds may already have been written. In the year 4028 case, .060997 with five digits
      // becomes 6100 units and "06100", cut to "061" for SSS.
      const int64_t units = std::min<int64_t>(std::llround(b.fraction * scale), scale - 1);
      std::string digits = b.fractionDigits == 0 ? "" : padded(units, b.fractionDigits);
      // Also fills up: nine letters on a date with six decimals end in three zeros.
      digits.resize(static_cast<size_t>(count), '0');
      out += digits;
      return;
    }
    case 'Z':
      // For an offset of 19800 seconds, four letters give "GMT+05:30", five "+05:30" and fewer
      // "+0530". At zero these are "GMT", "Z" and "+0000".
      if (count == 4) {
        out += b.offset == 0 ? "GMT" : "GMT" + offsetText(b.offset, true);
      } else if (count == 5) {
        out += b.offset == 0 ? "Z" : offsetText(b.offset, true);
      } else {
        out += offsetText(b.offset, false);
      }
      return;
    case 'z':
      out += b.zoneAbbreviation;
      return;
  }
}

// --- Parsing -------------------------------------------------------------------------------

struct Parsed {
  // Fields the pattern doesn't name keep their defaults, so "HH:mm" yields a time on 1 January
  // 2000.
  int64_t year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int hour12 = -1;  // set when 'h' was read
  int pm = -1;      // set when 'a' was read
  int minute = 0;
  int second = 0;
  double fraction = 0;
  // Once set, this decides the moment and the caller's zone isn't used.
  std::optional<long> offset;
};

// A cursor over the text being parsed. It holds a view, so the text must outlive it. pos_ stays at
// or below the size, which keeps substr from throwing and the length subtraction from wrapping.
// After a failed number() the cursor may have moved; offset() puts it back, and elsewhere a
// failure ends the parse.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool done() const { return pos_ == text_.size(); }

  bool literal(std::string_view expected) {
    if (text_.substr(pos_, expected.size()) != expected) return false;
    pos_ += expected.size();
    return true;
  }

  // Between `least` and `most` decimal digits, as many as there are.
  bool number(int least, int most, int64_t& value) {
    // Stopping at the upper limit lets fields stand without separators: "yyyyMMdd" splits
    // "20240305" into 2024, 03 and 05.
    int digits = 0;
    value = 0;
    while (digits < most && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      value = value * 10 + (text_[pos_++] - '0');
      ++digits;
    }
    return digits >= least;
  }

  // One of `names` (or its first three letters when `shortForm`), ignoring case; its index.
  template <size_t N>
  bool name(const char* const (&names)[N], bool shortForm, int& index) {
    for (size_t i = 0; i < N; ++i) {
      // The short form takes three letters only; with MMM, "March" leaves "ch" behind for the next
      // token to refuse.
      const std::string_view candidate =
          shortForm ? std::string_view(names[i]).substr(0, 3) : std::string_view(names[i]);
      if (matchesIgnoringCase(candidate)) {
        pos_ += candidate.size();
        index = static_cast<int>(i);
        return true;
      }
    }
    return false;
  }

  // `expected`, ignoring case; moves past it when it matches.
  bool word(std::string_view expected) {
    if (!matchesIgnoringCase(expected)) return false;
    pos_ += expected.size();
    return true;
  }

  bool matchesIgnoringCase(std::string_view expected) const {
    if (text_.size() - pos_ < expected.size()) return false;
    for (size_t i = 0; i < expected.size(); ++i) {
      // Folds ASCII letters only, so the result doesn't depend on the process locale.
      const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
      if (lower(text_[pos_ + i]) != lower(expected[i])) return false;
    }
    return true;
  }

  // "+hhmm", or "+hh:mm" when `colon`. Consumes nothing when it does not match.
  bool offset(bool colon, long& seconds) {
    const size_t start = pos_;
    if (pos_ >= text_.size() || (text_[pos_] != '+' && text_[pos_] != '-')) return false;
    const bool negative = text_[pos_++] == '-';
    int64_t hours = 0;
    int64_t minutes = 0;
    // The fields need exactly two digits each. "-03:30" becomes -(3 * 3600 + 30 * 60) = -12600.
    if (!number(2, 2, hours) || (colon && !literal(":")) || !number(2, 2, minutes) || hours > 23 ||
        minutes > 59) {
      pos_ = start;
      return false;
    }
    seconds = static_cast<long>((hours * 3600 + minutes * 60) * (negative ? -1 : 1));
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// Reads one token and stores its value. Most ranges are left to parseDate, since whether a day is
// valid depends on a month and year that may come later in the text.
bool parseToken(const Token& token, Scanner& in, Parsed& p) {
  const int count = token.count;
  // A single letter reads one or two digits (the year up to four); a run reads its width.
  const int least = count == 1 ? 1 : count;
  // So "d" accepts both "5" and "15", while "dd" needs "05".
  const int most = count == 1 ? (token.letter == 'y' ? 4 : 2) : count;
  int64_t n = 0;
  int index = 0;
  switch (token.letter) {
    case 0:
      return in.literal(token.literal);
    case 'y':
      if (!in.number(least, most, n)) return false;
      // Two digits mean this century: "99" is 2099.
      p.year = count == 2 ? 2000 + n : n;
      return true;
    case 'M':
      if (count >= 3) {
        if (!in.name(kMonthNames, count == 3, index)) return false;
        p.month = index + 1;
        return true;
      }
      if (!in.number(least, most, n)) return false;
      p.month = static_cast<int>(n);
      return true;
    case 'E':
      return in.name(kDayNames, count < 4, index);  // read, but the date decides the weekday
    case 'd':
      if (!in.number(least, most, n)) return false;
      p.day = static_cast<int>(n);
      return true;
    case 'H':
      if (!in.number(least, most, n)) return false;
      p.hour = static_cast<int>(n);
      return true;
    case 'h':
      // Checked here because parseDate takes the hour modulo 12, which would turn a wrong 0 or 13
      // into a plausible hour.
      if (!in.number(least, most, n) || n < 1 || n > 12) return false;
      p.hour12 = static_cast<int>(n);
      return true;
    case 'a':
      if (in.word("AM")) {
        p.pm = 0;
      } else if (in.word("PM")) {
        p.pm = 1;
      } else {
        return false;
      }
      return true;
    case 'm':
      if (!in.number(least, most, n)) return false;
      p.minute = static_cast<int>(n);
      return true;
    case 's':
      if (!in.number(least, most, n)) return false;
      p.second = static_cast<int>(n);
      return true;
    case 'S':
      // Exactly as many digits as letters, so the divisor is known: "061" for SSS is 61 / 1000.
      if (!in.number(count, count, n)) return false;
      p.fraction = static_cast<double>(n) / std::pow(10.0, count);
      return true;
    case 'Z': {
      long seconds = 0;
      if (count == 4) {
        if (!in.literal("GMT")) return false;
        // "GMT" alone is offset zero. A failed offset() consumes nothing, so the text after it is
        // left to the following tokens.
        if (!in.offset(true, seconds)) seconds = 0;
      } else if (count == 5) {
        if (!in.literal("Z") && !in.offset(true, seconds)) return false;
      } else if (!in.offset(false, seconds)) {
        return false;
      }
      p.offset = seconds;
      return true;
    }
    case 'z':
      // Abbreviations are ambiguous ("CST" is three zones); only the universal ones are read.
      if (!in.literal("GMT") && !in.literal("UTC")) return false;
      p.offset = 0;
      return true;
  }
  return false;
}

}  // namespace

DateComponents dateComponents(Date date, CalendarZone zone) {
  const std::tm tm = brokenOrEpoch(date, zone);
  return DateComponents{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                        tm.tm_hour,        tm.tm_min,     tm.tm_sec};
}

// Fields beyond their usual range carry over, such as 32 January to 1 February. parseDate
// therefore checks its fields before calling this.
std::optional<Date> dateFromComponents(const DateComponents& c, CalendarZone zone) {
  if (c.year < -1000000 || c.year > 1000000) return std::nullopt;
  std::tm tm{};
  tm.tm_year = c.year - 1900;
  tm.tm_mon = c.month - 1;
  tm.tm_mday = c.day;
  tm.tm_hour = c.hour;
  tm.tm_min = c.minute;
  tm.tm_sec = c.second;
  const auto seconds = assemble(tm, zone);
  if (!seconds) return std::nullopt;
  return Date{*seconds};
}

// Moves the day field and keeps the clock time, where adding 86400 seconds a day would be off by
// an hour across a daylight saving change. 30 January plus 3 is day 33, which assemble carries to
// 2 February. The fraction is added back because struct tm holds whole seconds.
Date addDays(Date date, int days, CalendarZone zone) {
  Broken broken;
  if (!breakDown(date, zone, broken)) return date;
  broken.tm.tm_mday += days;
  const auto seconds = assemble(broken.tm, zone);
  if (!seconds) return date;
  return Date{*seconds + broken.fraction};
}

// Midnight on the zone's clock; the fraction is left out on purpose of the result, and a date that
// can't be converted comes back unchanged.
Date startOfDay(Date date, CalendarZone zone) {
  Broken broken;
  if (!breakDown(date, zone, broken)) return date;
  broken.tm.tm_hour = 0;
  broken.tm.tm_min = 0;
  broken.tm.tm_sec = 0;
  const auto seconds = assemble(broken.tm, zone);
  if (!seconds) return date;
  return Date{*seconds};
}

// Compares calendar dates, not spans of 24 hours: from 23:59 to 00:01 the next day is 1. The
// result is negative when `to` falls on an earlier day.
int calendarDaysBetween(Date from, Date to, CalendarZone zone) {
  const std::tm a = brokenOrEpoch(from, zone);
  const std::tm b = brokenOrEpoch(to, zone);
  const int64_t days = daysFromCivil(b.tm_year + 1900, b.tm_mon + 1, b.tm_mday) -
                       daysFromCivil(a.tm_year + 1900, a.tm_mon + 1, a.tm_mday);
  return static_cast<int>(days);
}

// Runs from 1 for Sunday to 7 for Saturday, one more than tm_wday.
int weekday(Date date, CalendarZone zone) {
  return brokenOrEpoch(date, zone).tm_wday + 1;
}
int hour(Date date, CalendarZone zone) {
  return brokenOrEpoch(date, zone).tm_hour;
}
int minute(Date date, CalendarZone zone) {
  return brokenOrEpoch(date, zone).tm_min;
}

// An invalid pattern and a date out of range both give empty text, so the caller can't tell them
// apart from the result.
std::string formatDate(Date date, std::string_view pattern, CalendarZone zone) {
  const auto tokens = compile(pattern);
  Broken broken;
  if (!tokens || !breakDown(date, zone, broken)) return "";
  std::string out;
  for (const Token& token : *tokens) formatToken(token, broken, out);
  return out;
}

std::optional<Date> parseDate(std::string_view text, std::string_view pattern, CalendarZone zone) {
  const auto tokens = compile(pattern);
  if (!tokens) return std::nullopt;
  Scanner in(text);
  Parsed p;
  for (const Token& token : *tokens) {
    if (!parseToken(token, in, p)) return std::nullopt;
  }
  // Text left over after the last token makes the whole parse fail.
  if (!in.done()) return std::nullopt;
  // Applied after all tokens, so "a" may come before or after "h". 12 AM becomes 0, 12 PM becomes
  // 12 and 1 PM becomes 13; without AM or PM the hour counts as morning. An hour read by 'h'
  // replaces one read by 'H'.
  if (p.hour12 >= 0) p.hour = p.hour12 % 12 + (p.pm == 1 ? 12 : 0);
  // Impossible dates are refused rather than carried: 29 February 2023 doesn't become 1 March. A
  // second of 60 is refused as well.
  if (p.year < -1000000 || p.year > 1000000 || p.month < 1 || p.month > 12 || p.day < 1 ||
      p.day > daysInMonth(p.year, p.month) || p.hour > 23 || p.minute > 59 || p.second > 59) {
    return std::nullopt;
  }
  if (p.offset) {
    // The fields are the clock time at that offset, so the offset is subtracted to reach UTC:
    // 12:00 at +0530 is 43200 - 19800 = 23400 seconds, 06:30.
    const double seconds =
        static_cast<double>(daysFromCivil(p.year, p.month, p.day)) * kSecondsPerDay +
        p.hour * 3600.0 + p.minute * 60.0 + p.second - *p.offset;
    return Date{seconds + p.fraction};
  }
  const auto date = dateFromComponents(
      DateComponents{static_cast<int>(p.year), p.month, p.day, p.hour, p.minute, p.second}, zone);
  if (!date) return std::nullopt;
  return Date{date->secondsSince1970 + p.fraction};
}

// A count rather than a flag lets these objects nest or overlap; the local zone returns when the
// last one is gone. It affects the whole process, other threads included.
LocalZoneAsUtc::LocalZoneAsUtc() {
  localAsUtc.fetch_add(1);
}
LocalZoneAsUtc::~LocalZoneAsUtc() {
  localAsUtc.fetch_sub(1);
}

std::string localTimeZoneName() {
  namespace fs = std::filesystem;
  if (localAsUtc.load() > 0) return "UTC";
  // A zone file path ends in the zone's identifier after ".../zoneinfo/".
  const auto identifier = [](const std::string& path) {
    const size_t at = path.find("zoneinfo/");
    // 9 is the length of "zoneinfo/", so "/usr/share/zoneinfo/Asia/Tokyo" gives "Asia/Tokyo". A
    // path without that part is returned whole.
    return at == std::string::npos ? path : path.substr(at + 9);
  };
  if (const char* tz = std::getenv("TZ"); tz != nullptr) {
    std::string name = tz;
    if (!name.empty() && name.front() == ':') name.erase(0, 1);
    // TZ set to nothing means UTC, unlike TZ not being set, which moves on to the system files.
    return name.empty() ? "UTC" : identifier(name);
  }
  std::error_code error;
  // With the error_code overload, a path that is missing or isn't a link doesn't throw but leads
  // on to /etc/timezone.
  const fs::path target = fs::read_symlink("/etc/localtime", error);
  if (!error) return identifier(target.string());
  std::ifstream file("/etc/timezone");
  std::string name;
  if (std::getline(file, name) && !name.empty()) return name;
  return "UTC";
}

// Seconds east of UTC at that very date, so the answer can differ between summer and winter; 0
// when the date is out of range.
int localTimeZoneOffset(Date date) {
  Broken broken;
  if (!breakDown(date, CalendarZone::Local, broken)) return 0;
  return static_cast<int>(broken.offset);
}

}  // namespace platform
