/*
 * Keeps one date and one count-down duration, rounds whatever comes in to a value that the wheels
 * can show, and draws the wheels from that state. Dates pass through landingDate and durations
 * through landingDuration before they are stored, and a change of mode, bounds, interval or zone
 * lands the stored date again. The wheel texts are worked out afresh from the stored values on
 * each call, so changing a value needs only a redraw request. The select calls also send
 * ValueChanged, after the new value is stored.
 */
#include "platform/ui/DatePicker.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>

#include "platform/foundation/Clock.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/RenderContext.h"
#include "platform/ui/TextMetrics.h"

namespace platform::ui {

DatePicker::DatePicker(const Rect& frame)
    : Control(Rect::make(frame.origin.x, frame.origin.y, kWidth, kHeight)),
      date_(Clock::now()),
      uses24HourClock_(DeviceProfile::current().uses24HourClock) {
  setBackgroundColor(Color::white());
  // The current time carries seconds and a fraction; landing drops them, so the first date is
  // already one the wheels can show.
  relandDate();
}

bool DatePicker::hasMinuteWheel() const {
  return mode_ == DatePickerMode::Time || mode_ == DatePickerMode::DateAndTime;
}

Date DatePicker::floorToInterval(Date date) const {
  // Counted back from the date itself rather than rebuilt from its components, so that a clock
  // time that a daylight-saving change repeats stays on the right side of the change.
  const DateComponents c = dateComponents(date, zone_);
  // floor, unlike truncation, keeps the fraction between 0 and 1 for times before 1970 as well:
  // -0.25 gives 0.75, so the step is still backwards.
  const double fraction = date.secondsSince1970 - std::floor(date.secondsSince1970);
  // At 10:07:45.5 with an interval of 5 this is 0.5 + 45 + 2 * 60 = 165.5 seconds, which leads
  // back to 10:05:00.
  const double back = fraction + c.second + (c.minute % minuteInterval_) * 60.0;
  return date.addingTimeInterval(-back);
}

Date DatePicker::landingDate(Date date) const {
  // The count-down wheels don't show the date, so it passes through unchanged, bounds included.
  if (mode_ == DatePickerMode::CountDownTimer) return date;
  // Crossed bounds must be settled before the clamps below, which would otherwise end at the
  // maximum.
  if (minimumDate_ && maximumDate_ && *minimumDate_ > *maximumDate_) return *minimumDate_;
  if (minimumDate_) date = std::max(date, *minimumDate_);
  if (maximumDate_) date = std::min(date, *maximumDate_);
  if (!hasMinuteWheel()) return date;
  Date landed = floorToInterval(date);
  // Rounding down loses less than one interval, so a single step up is enough to get back above
  // the minimum. With a minimum of 10:07 and an interval of 5, 10:08 floors to 10:05 and moves to
  // 10:10; if the maximum is 10:09, that is too late and the date becomes 10:07, off the interval.
  if (minimumDate_ && landed < *minimumDate_) {
    landed = landed.addingTimeInterval(minuteInterval_ * 60.0);
    if (maximumDate_ && landed > *maximumDate_) landed = *minimumDate_;
  }
  return landed;
}

double DatePicker::landingDuration(double seconds) const {
  const double step = minuteInterval_ * 60.0;
  const double clamped = std::clamp(seconds, step, kMaximumCountDown);
  // Clamping first means the quotient is at least 1, so the result is never zero. With an interval
  // of 5, 90000 seconds clamps to 86340, which holds 287 whole steps of 300 and lands on 86100.
  return std::floor(clamped / step) * step;
}

// Rounds the stored date in place and sends no action. The earlier minutes are not kept: going
// from an interval of 1 to 20 turns 10:29 into 10:20, and going back to 1 leaves 10:20.
void DatePicker::relandDate() {
  date_ = landingDate(date_);
  updateDisplay();
}

void DatePicker::setDatePickerMode(DatePickerMode mode) {
  mode_ = mode;
  relandDate();
}

void DatePicker::setDate(Date date, bool animated) {
  if (!std::isfinite(date.secondsSince1970)) return;
  date_ = landingDate(date);
  updateDisplay();
}

void DatePicker::setMinimumDate(std::optional<Date> date) {
  // nullopt passes this check and removes the bound.
  if (date && !std::isfinite(date->secondsSince1970)) return;
  minimumDate_ = date;
  relandDate();
}

void DatePicker::setMaximumDate(std::optional<Date> date) {
  if (date && !std::isfinite(date->secondsSince1970)) return;
  maximumDate_ = date;
  relandDate();
}

bool DatePicker::setMinuteInterval(int minutes) {
  // The range test comes first so that the remainder is never taken by zero. A divisor of 60 puts
  // the steps on the same minutes in every hour.
  if (minutes < 1 || minutes > 30 || 60 % minutes != 0) return false;
  minuteInterval_ = minutes;
  // Zero means no duration has been set; landing it would turn it into one interval.
  if (countDownDuration_ > 0) countDownDuration_ = landingDuration(countDownDuration_);
  relandDate();
  return true;
}

void DatePicker::setCountDownDuration(double seconds) {
  if (!std::isfinite(seconds)) return;
  countDownDuration_ = landingDuration(seconds);
  updateDisplay();
}

void DatePicker::setTimeZone(CalendarZone zone) {
  zone_ = zone;
  relandDate();
}

void DatePicker::setUses24HourClock(bool uses) {
  uses24HourClock_ = uses;
  updateDisplay();
}

bool DatePicker::selectDate(Date date) {
  if (!std::isfinite(date.secondsSince1970)) return false;
  const Date landed = landingDate(date);
  // The comparison is between landed values, so a spin that rounds back to the current step counts
  // as no change and sends nothing.
  if (landed == date_) return false;
  // Stored before the actions run, so a handler that reads date() gets the new value.
  date_ = landed;
  updateDisplay();
  sendActionsForControlEvents(kControlEventValueChanged);
  return true;
}

bool DatePicker::selectCountDownDuration(double seconds) {
  if (!std::isfinite(seconds)) return false;
  const double landed = landingDuration(seconds);
  if (landed == countDownDuration_) return false;
  countDownDuration_ = landed;
  updateDisplay();
  sendActionsForControlEvents(kControlEventValueChanged);
  return true;
}

std::string DatePicker::displayText() const {
  const char* time = uses24HourClock_ ? "HH:mm" : "h:mm a";
  switch (mode_) {
    case DatePickerMode::Time:
      return formatDate(date_, time, zone_);
    case DatePickerMode::Date:
      return formatDate(date_, "EEE MMM d yyyy", zone_);
    case DatePickerMode::DateAndTime:
      return formatDate(date_, "EEE MMM d", zone_) + "  " + formatDate(date_, time, zone_);
    case DatePickerMode::CountDownTimer: {
      // 3900 seconds is 65 minutes, shown as "1 hour 5 min".
      const int total = static_cast<int>(countDownDuration_ / 60);
      const int hours = total / 60;
      const int minutes = total % 60;
      return fmt::format("{} {} {} min", hours, hours == 1 ? "hour" : "hours", minutes);
    }
  }
  return "";
}

void DatePicker::updateDisplay() {
  setNeedsDisplay();
}

// ---- The wheels ----

namespace {

constexpr std::array<const char*, 12> kMonths = {"January",   "February", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};

int daysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month must be 1 to 12, as it indexes the table directly.
  return month == 2 && leap ? 29 : kDays[static_cast<size_t>(month - 1)];
}

int wrapped(int value, int count) {
  // The remainder of a negative number is negative or zero in C++, so count is added before the
  // second remainder: -2 with 24 gives 22.
  return ((value % count) + count) % count;
}

// A wheel that turns round: the value and kRowsAround neighbours each side, `text(k)` naming
// the row k steps from the value.
DatePickerWheel roundWheel(double width, const std::function<std::string(int)>& text) {
  DatePickerWheel wheel;
  wheel.width = width;
  for (int k = -DatePicker::kRowsAround; k <= DatePicker::kRowsAround; ++k) {
    wheel.rows.push_back(text(k));
  }
  // The row for k = 0 has kRowsAround rows before it, which makes this its index.
  wheel.selected = DatePicker::kRowsAround;
  return wheel;
}

// The turn of each row away from the band, in radians, and the wheel's radius in points: the
// outermost rows stand near the picker's top and bottom edges.
constexpr double kRowTurn = 0.33;
// The third neighbour turns by 0.99 and stands about 84 points from the middle, inside the
// picker's half height of 108.
constexpr double kWheelRadius = 100;
constexpr double kBandHeight = 36;
constexpr double kWheelFontSize = 21;

}  // namespace

std::vector<DatePickerWheel> DatePicker::clockWheels(double hourWidth) const {
  const DateComponents c = dateComponents(date_, zone_);
  const int step = minuteInterval_;
  std::vector<DatePickerWheel> wheels;
  wheels.push_back(roundWheel(hourWidth, [&](int k) {
    const int hour = wrapped(c.hour + k, 24);
    if (uses24HourClock_) return fmt::format("{:02}", hour);
    // Hours 0 and 12 both read 12 on a twelve-hour clock.
    return fmt::format("{}", hour % 12 == 0 ? 12 : hour % 12);
  }));
  // Neighbours are counted from the value itself, so a date held at an off-step bound shifts the
  // whole wheel: minute 7 with a step of 5 shows 02 above and 12 below.
  wheels.push_back(roundWheel(
      hourWidth, [&](int k) { return fmt::format("{:02}", wrapped(c.minute + k * step, 60)); }));
  if (!uses24HourClock_) {
    const bool pm = c.hour >= 12;
    // This wheel doesn't turn round: it has two rows, and the selected index says which one stands
    // in the band.
    wheels.push_back(DatePickerWheel{{"AM", "PM"}, pm ? size_t{1} : size_t{0}, hourWidth});
  }
  return wheels;
}

std::vector<DatePickerWheel> DatePicker::wheels() const {
  switch (mode_) {
    case DatePickerMode::Time:
      // The column widths of every mode must add up to no more than kWidth; the widest set, date
      // and time with am/pm, takes 130 + 3 * 50 = 280 of 320.
      return clockWheels(uses24HourClock_ ? 90 : 70);
    case DatePickerMode::DateAndTime: {
      std::vector<DatePickerWheel> wheels{roundWheel(uses24HourClock_ ? 150 : 130, [&](int k) {
        return formatDate(date_.addingTimeInterval(k * 86400.0), "EEE MMM d", zone_);
      })};
      for (auto& wheel : clockWheels(uses24HourClock_ ? 60 : 50)) wheels.push_back(wheel);
      return wheels;
    }
    case DatePickerMode::Date: {
      const DateComponents c = dateComponents(date_, zone_);
      const int days = daysInMonth(c.year, c.month);
      // Each wheel turns on its own: December above January doesn't alter the year, and the day
      // wheel wraps at the length of the shown month, so March 1 has 31 above it.
      return {roundWheel(130, [&](int k) { return kMonths[wrapped(c.month - 1 + k, 12)]; }),
              roundWheel(
                  60, [&](int k) { return fmt::format("{}", wrapped(c.day - 1 + k, days) + 1); }),
              roundWheel(80, [&](int k) { return fmt::format("{}", c.year + k); })};
    }
    case DatePickerMode::CountDownTimer: {
      const int total = static_cast<int>(countDownDuration_ / 60);
      return {roundWheel(130,
                         [&](int k) {
                           const int hours = wrapped(total / 60 + k, 24);
                           return fmt::format("{} {}", hours, hours == 1 ? "hour" : "hours");
                         }),
              roundWheel(130, [&](int k) {
                return fmt::format("{} min", wrapped(total % 60 + k * minuteInterval_, 60));
              })};
    }
  }
  return {};
}

void DatePicker::draw(RenderContext& context) {
  const Rect area = bounds();
  const double middle = area.minY() + area.height() / 2;
  const std::vector<DatePickerWheel> shown = wheels();
  double total = 0;
  for (const auto& wheel : shown) total += wheel.width;
  double x = area.minX() + (area.width() - total) / 2;

  TextOptions options;
  options.font = Font::systemFontOfSize(kWheelFontSize);
  options.alignment = TextAlign::Center;
  options.maxLines = 1;
  options.lineBreak = TextBreak::TruncateTail;
  for (const auto& wheel : shown) {
    options.width = wheel.width;
    for (size_t i = 0; i < wheel.rows.size(); ++i) {
      const double turn = (static_cast<double>(i) - static_cast<double>(wheel.selected)) * kRowTurn;
      // From a quarter turn on, the cosine is no longer positive and the row would collapse or
      // flip.
      if (std::abs(turn) >= std::numbers::pi / 2) continue;
      // A row turned away from the band stands nearer it, squashed and fainter.
      const double squash = std::cos(turn);
      // The fading formula gives only 0.7 at no turn, so the value's row is set to full strength
      // apart. The first neighbour gets about 0.65 and the third about 0.35.
      const double alpha = i == wheel.selected ? 1.0 : 0.2 + 0.5 * squash * squash;
      context.saveState();
      // The origin moves to the row's centre before scaling, and the text box is centred on it, so
      // the row is squashed about its own middle.
      context.translate(x, middle + kWheelRadius * std::sin(turn));
      context.scaleBy(1, squash);
      context.drawTextCentered(wheel.rows[i],
                               Rect::make(0, -kBandHeight / 2, wheel.width, kBandHeight), options,
                               Color::black().withAlpha(alpha));
      context.restoreState();
    }
    x += wheel.width;
  }

  // The band's lines run across the whole picker.
  context.setFillColor(Color::white(0.78));
  for (const double y : {middle - kBandHeight / 2, middle + kBandHeight / 2}) {
    context.fillRect(Rect::make(area.minX(), y - 0.25, area.width(), 0.5));
  }
}

}  // namespace platform::ui
