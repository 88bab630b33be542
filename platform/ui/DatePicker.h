// The spinning-wheel picker of a time, a date, both, or a count-down duration. The wheels can
// only land on whole minutes that are multiples of minuteInterval, and never outside the
// minimum and maximum dates, so the picker's date is always one the wheels can show:
//  - in the modes with a minute wheel (Time, DateAndTime) seconds are dropped and the minute is
//    rounded down to the interval, on the clock of the picker's time zone;
//  - a date before the minimum (after the maximum) becomes the minimum (maximum), moved to the
//    first interval step at or after it (at or before it); when no step lies between the two,
//    the bound itself;
//  - in Date mode only the bounds apply; the time of day is kept.
// A count-down duration is rounded down to whole intervals of minutes, and kept between one
// interval and 23 hours 59 minutes.
//
// setDate and the other program calls change the value silently; selectDate and
// selectCountDownDuration stand in for the user's spin and run the ValueChanged actions when
// the value changed.
//
// The picker draws the phone's wheels: a column per wheel (date, hour, minute and am/pm; month,
// day and year; hours and minutes of a count-down), each with its value in the middle band
// between two lines and its neighbours above and below, turned away on the wheel and fading.
//
// Main thread only. Identities held by std::shared_ptr.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/ui/Control.h"

namespace platform::ui {

enum class DatePickerMode { Time, Date, DateAndTime, CountDownTimer };

// One wheel as it stands: the texts of its rows from the top, the shown value among them, and
// the width of its column.
struct DatePickerWheel {
  std::vector<std::string> rows;
  size_t selected = 0;
  double width = 0;

  friend bool operator==(const DatePickerWheel&, const DatePickerWheel&) = default;
};

class DatePicker : public Control {
 public:
  // The picker's size on the phone; it keeps it whatever frame it is given.
  static constexpr double kWidth = 320;
  static constexpr double kHeight = 216;
  // The longest count-down the wheels show: 23 hours 59 minutes.
  static constexpr double kMaximumCountDown = 23 * 3600 + 59 * 60;

  // A picker at the frame's origin in DateAndTime mode showing now, in the local time zone.
  explicit DatePicker(const Rect& frame = Rect{});

  DatePickerMode datePickerMode() const { return mode_; }
  // Re-rounds the date for the new mode.
  void setDatePickerMode(DatePickerMode mode);

  Date date() const { return date_; }
  // Shows the nearest date the wheels can show (see the top of this file); silent. Non-finite
  // dates are ignored. `animated` is accepted; the wheels land at once.
  void setDate(Date date) { setDate(date, false); }
  void setDate(Date date, bool animated);

  // The bounds; nullopt for none. Setting one re-rounds the current date (silently). A minimum
  // after the maximum leaves the date at the minimum.
  std::optional<Date> minimumDate() const { return minimumDate_; }
  void setMinimumDate(std::optional<Date> date);
  std::optional<Date> maximumDate() const { return maximumDate_; }
  void setMaximumDate(std::optional<Date> date);

  // 1 by default. Only divisors of 60 from 1 to 30 are taken; others answer false and change
  // nothing. Re-rounds the date and the count-down duration.
  int minuteInterval() const { return minuteInterval_; }
  bool setMinuteInterval(int minutes);

  // Seconds, for CountDownTimer mode; 0 until set.
  double countDownDuration() const { return countDownDuration_; }
  void setCountDownDuration(double seconds);

  // The clock the wheels show; the process's local zone by default.
  CalendarZone timeZone() const { return zone_; }
  void setTimeZone(CalendarZone zone);
  // Whether the hour wheel shows 24 hours; the device profile's setting by default.
  bool uses24HourClock() const { return uses24HourClock_; }
  void setUses24HourClock(bool uses);

  // ---- Drivers ----

  // The user spins the wheels towards `date`; they land as setDate would. ValueChanged actions
  // run when the date changed. Answers whether it changed.
  bool selectDate(Date date);
  // The same for the count-down wheels.
  bool selectCountDownDuration(double seconds);

  // What the wheels show now, as one line of text ("Mon Jan 5  9:30 PM", "1 hour 5 min").
  std::string displayText() const;
  // The wheels of the mode, left to right, with the rows they show around their value: up to
  // kRowsAround on each side (fewer where a wheel ends, as the am/pm wheel does).
  static constexpr int kRowsAround = 3;
  std::vector<DatePickerWheel> wheels() const;

  void draw(RenderContext& context) override;

 private:
  // The date the wheels land on for `date` (see the top of this file).
  Date landingDate(Date date) const;
  // The date's minute rounded down to the interval, seconds dropped.
  Date floorToInterval(Date date) const;
  double landingDuration(double seconds) const;
  bool hasMinuteWheel() const;
  void relandDate();
  void updateDisplay();
  std::vector<DatePickerWheel> clockWheels(double hourWidth) const;

  DatePickerMode mode_ = DatePickerMode::DateAndTime;
  Date date_;
  std::optional<Date> minimumDate_;
  std::optional<Date> maximumDate_;
  int minuteInterval_ = 1;
  double countDownDuration_ = 0;
  CalendarZone zone_ = CalendarZone::Local;
  bool uses24HourClock_;
};

}  // namespace platform::ui
