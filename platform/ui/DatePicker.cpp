#include "platform/ui/DatePicker.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/system/DeviceProfile.h"

namespace platform::ui {

DatePicker::DatePicker(const Rect& frame)
    : Control(Rect::make(frame.origin.x, frame.origin.y, kWidth, kHeight)),
      date_(Clock::now()),
      uses24HourClock_(DeviceProfile::current().uses24HourClock) {
  setBackgroundColor(Color::white());
  display_ = std::make_shared<Label>();
  display_->setTextAlignment(TextAlignment::Center);
  display_->setFont(Font::systemFontOfSize(21));
  display_->setFrame(bounds());
  addSubview(display_);
  relandDate();
}

bool DatePicker::hasMinuteWheel() const {
  return mode_ == DatePickerMode::Time || mode_ == DatePickerMode::DateAndTime;
}

Date DatePicker::floorToInterval(Date date) const {
  // Counted back from the date itself rather than rebuilt from its components, so that a clock
  // time that a daylight-saving change repeats stays on the right side of the change.
  const DateComponents c = dateComponents(date, zone_);
  const double fraction = date.secondsSince1970 - std::floor(date.secondsSince1970);
  const double back = fraction + c.second + (c.minute % minuteInterval_) * 60.0;
  return date.addingTimeInterval(-back);
}

Date DatePicker::landingDate(Date date) const {
  if (mode_ == DatePickerMode::CountDownTimer) return date;
  if (minimumDate_ && maximumDate_ && *minimumDate_ > *maximumDate_) return *minimumDate_;
  if (minimumDate_) date = std::max(date, *minimumDate_);
  if (maximumDate_) date = std::min(date, *maximumDate_);
  if (!hasMinuteWheel()) return date;
  Date landed = floorToInterval(date);
  if (minimumDate_ && landed < *minimumDate_) {
    landed = landed.addingTimeInterval(minuteInterval_ * 60.0);
    if (maximumDate_ && landed > *maximumDate_) landed = *minimumDate_;
  }
  return landed;
}

double DatePicker::landingDuration(double seconds) const {
  const double step = minuteInterval_ * 60.0;
  const double clamped = std::clamp(seconds, step, kMaximumCountDown);
  return std::floor(clamped / step) * step;
}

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
  if (minutes < 1 || minutes > 30 || 60 % minutes != 0) return false;
  minuteInterval_ = minutes;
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
  if (landed == date_) return false;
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
      const int total = static_cast<int>(countDownDuration_ / 60);
      const int hours = total / 60;
      const int minutes = total % 60;
      return fmt::format("{} {} {} min", hours, hours == 1 ? "hour" : "hours", minutes);
    }
  }
  return "";
}

void DatePicker::updateDisplay() {
  display_->setText(displayText());
}

void DatePicker::layoutSubviews() {
  display_->setFrame(bounds());
}

}  // namespace platform::ui
