/*
 * Checks where dates and durations land, when ValueChanged is sent, and what the wheels say and
 * draw. Most tests share a fixture whose picker is set to UTC and Time mode and counts its
 * ValueChanged actions. Dates go in and are compared as UTC text, so a failure prints a readable
 * time. The last fixture instead leaves the picker on the process's local zone, to round times on
 * a night when the clock goes back.
 */
#include "platform/ui/DatePicker.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/TestSupport.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"

namespace platform::ui {
namespace {

// A UTC date from "yyyy-MM-dd HH:mm:ss".
Date utc(const char* text) {
  return parseDate(text, "yyyy-MM-dd HH:mm:ss", CalendarZone::Utc).value();
}

std::string show(Date date) {
  return formatDate(date, "yyyy-MM-dd HH:mm:ss", CalendarZone::Utc);
}

class DatePickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed zone keeps the expected clock texts independent of the machine that runs the tests.
    picker_->setTimeZone(CalendarZone::Utc);
    picker_->setDatePickerMode(DatePickerMode::Time);
    picker_->addTarget(
        this, [this](Control&) { ++changes_; }, kControlEventValueChanged);
  }

  // Created before SetUp runs, and again for each test, since every test gets its own fixture
  // object.
  std::shared_ptr<DatePicker> picker_ = std::make_shared<DatePicker>();
  int changes_ = 0;
};

// One row of the landing table: the picker's settings, the date given and the date expected. An
// empty minimum or maximum means no bound on that side.
struct LandingCase {
  const char* name;
  DatePickerMode mode;
  int interval;
  std::optional<const char*> minimum;
  std::optional<const char*> maximum;
  const char* set;
  const char* lands;
};

TEST_F(DatePickerTest, TheDateLandsOnAnIntervalMinuteWithinTheBounds) {
  const auto Time = DatePickerMode::Time;
  // The rows cover plain rounding, each bound alone, and both together. Where no step lies between
  // the bounds, 10:08:30 floors to 10:05, the next step 10:10 is past the maximum of 10:09, and
  // the minimum 10:07 is left.
  const std::vector<LandingCase> cases = {
      {"seconds dropped", Time, 1, {}, {}, "2024-03-01 10:07:45", "2024-03-01 10:07:00"},
      {"minute rounded down", Time, 5, {}, {}, "2024-03-01 10:07:45", "2024-03-01 10:05:00"},
      {"on a step stays", Time, 15, {}, {}, "2024-03-01 10:45:00", "2024-03-01 10:45:00"},
      {"half hours", Time, 30, {}, {}, "2024-03-01 10:59:59", "2024-03-01 10:30:00"},
      {"before the minimum: first step after it",
       Time,
       5,
       "2024-03-01 10:07:00",
       {},
       "2024-03-01 09:00:00",
       "2024-03-01 10:10:00"},
      {"rounding would pass the minimum",
       Time,
       5,
       "2024-03-01 10:07:00",
       {},
       "2024-03-01 10:08:00",
       "2024-03-01 10:10:00"},
      {"after the maximum: last step before it",
       Time,
       5,
       {},
       "2024-03-01 11:03:00",
       "2024-03-01 12:00:00",
       "2024-03-01 11:00:00"},
      {"no step between the bounds: the minimum", Time, 5, "2024-03-01 10:07:00",
       "2024-03-01 10:09:00", "2024-03-01 10:08:30", "2024-03-01 10:07:00"},
      {"minimum after maximum: the minimum", Time, 1, "2024-03-02 00:00:00", "2024-03-01 00:00:00",
       "2024-03-01 12:00:00", "2024-03-02 00:00:00"},
      {"date mode keeps the time of day",
       DatePickerMode::Date,
       5,
       {},
       {},
       "2024-03-01 10:07:45",
       "2024-03-01 10:07:45"},
      {"date mode still clamps",
       DatePickerMode::Date,
       5,
       "2024-03-05 08:00:00",
       {},
       "2024-03-01 10:07:45",
       "2024-03-05 08:00:00"},
      {"date and time rounds too",
       DatePickerMode::DateAndTime,
       10,
       {},
       {},
       "2024-12-31 23:59:59",
       "2024-12-31 23:50:00"},
  };
  for (const LandingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new picker for each row keeps the bounds of one case from affecting the next. It has no
    // target, so changes_ plays no part here.
    picker_ = std::make_shared<DatePicker>();
    picker_->setTimeZone(CalendarZone::Utc);
    picker_->setDatePickerMode(c.mode);
    ASSERT_TRUE(picker_->setMinuteInterval(c.interval));
    // The bounds move the picker's current date as they are set, but setDate lands its own
    // argument, so the result depends on this row alone.
    picker_->setMinimumDate(c.minimum ? std::optional<Date>(utc(*c.minimum)) : std::nullopt);
    picker_->setMaximumDate(c.maximum ? std::optional<Date>(utc(*c.maximum)) : std::nullopt);
    picker_->setDate(utc(c.set), true);
    EXPECT_EQ(show(picker_->date()), c.lands);
  }
}

TEST_F(DatePickerTest, OnlyDivisorsOfAnHourAreIntervalsAndANewOneReroundsTheDate) {
  picker_->setDate(utc("2024-03-01 10:29:00"));
  // 0 and -5 are below the range, 7 doesn't divide 60, 45 is too large and doesn't divide it
  // either, and 60 divides it but is above 30.
  for (int bad : {0, -5, 7, 45, 60}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(picker_->setMinuteInterval(bad));
    EXPECT_EQ(picker_->minuteInterval(), 1);
  }
  EXPECT_TRUE(picker_->setMinuteInterval(20));
  // 29 minutes is 9 past the last step of 20.
  EXPECT_EQ(show(picker_->date()), "2024-03-01 10:20:00");
  picker_->setMinimumDate(utc("2024-03-01 11:00:00"));
  EXPECT_EQ(show(picker_->date()), "2024-03-01 11:00:00") << "a new minimum moves the date";
  EXPECT_EQ(changes_, 0) << "program changes are silent";
}

TEST_F(DatePickerTest, TheUsersSpinReportsAChangeOnlyWhenTheWheelsLandElsewhere) {
  picker_->setMinuteInterval(5);
  picker_->setDate(utc("2024-03-01 10:05:00"));
  EXPECT_FALSE(picker_->selectDate(utc("2024-03-01 10:09:00"))) << "lands on 10:05 again";
  EXPECT_EQ(changes_, 0);
  EXPECT_TRUE(picker_->selectDate(utc("2024-03-01 10:11:00")));
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(show(picker_->date()), "2024-03-01 10:10:00");
  // The maximum equals the current date, so setting it moves nothing, and the later spin to 18:00
  // is clamped to the value already shown.
  picker_->setMaximumDate(utc("2024-03-01 10:10:00"));
  EXPECT_FALSE(picker_->selectDate(utc("2024-03-01 18:00:00"))) << "held at the maximum";
  EXPECT_EQ(changes_, 1);
}

TEST_F(DatePickerTest, ACountDownIsWholeIntervalsBetweenOneIntervalAndADay) {
  picker_->setDatePickerMode(DatePickerMode::CountDownTimer);
  picker_->setMinuteInterval(5);
  // Each pair is the duration set and the one expected, with steps of 300 seconds: 3725 holds 12
  // whole steps, 10 and 0 are raised to one step, 90000 is cut to 86340 and then rounded down, and
  // 5400 is already on a step.
  const std::vector<std::pair<double, double>> cases = {
      {3725, 3600}, {10, 300}, {0, 300}, {90000, 86100}, {5400, 5400}};
  for (const auto& [set, lands] : cases) {
    SCOPED_TRACE(set);
    picker_->setCountDownDuration(set);
    EXPECT_EQ(picker_->countDownDuration(), lands);
  }
  picker_->setCountDownDuration(3900);
  EXPECT_EQ(picker_->displayText(), "1 hour 5 min");
  EXPECT_TRUE(picker_->selectCountDownDuration(7200));
  // 7299 rounds down to the 7200 already shown, so the count stays at the one change before it.
  EXPECT_FALSE(picker_->selectCountDownDuration(7299));
  EXPECT_EQ(changes_, 1);
}

TEST_F(DatePickerTest, TheWheelsShowTheClockOfThePickersZoneAndHourStyle) {
  picker_->setDate(utc("2024-03-01 21:30:00"));
  // Set explicitly, because the default comes from the device profile.
  picker_->setUses24HourClock(true);
  EXPECT_EQ(picker_->displayText(), "21:30");
  picker_->setUses24HourClock(false);
  EXPECT_EQ(picker_->displayText(), "9:30 PM");
  // Changing the mode keeps the date, so the same moment now shows its day as well.
  picker_->setDatePickerMode(DatePickerMode::DateAndTime);
  EXPECT_EQ(picker_->displayText(), "Fri Mar 1  9:30 PM");
}

TEST_F(DatePickerTest, EachWheelShowsItsValueBetweenItsNeighbours) {
  struct Case {
    DatePickerMode mode;
    bool uses24;
    std::vector<std::vector<std::string>> rows;  // per wheel, top to bottom
    std::vector<size_t> selected;
  };
  // All cases show 2024-03-01 21:30, chosen so that wheels wrap within three rows: hour 23 is
  // followed by 00, and day 1 has 31 above it because March, the shown month, has 31 days. The
  // date wheel of the combined mode follows the calendar instead and passes through February 29.
  const std::vector<Case> cases = {
      {DatePickerMode::Time,
       true,
       {{"18", "19", "20", "21", "22", "23", "00"}, {"15", "20", "25", "30", "35", "40", "45"}},
       {3, 3}},
      {DatePickerMode::Time,
       false,
       {{"6", "7", "8", "9", "10", "11", "12"},
        {"15", "20", "25", "30", "35", "40", "45"},
        {"AM", "PM"}},
       {3, 3, 1}},
      {DatePickerMode::DateAndTime,
       true,
       {{"Tue Feb 27", "Wed Feb 28", "Thu Feb 29", "Fri Mar 1", "Sat Mar 2", "Sun Mar 3",
         "Mon Mar 4"},
        {"18", "19", "20", "21", "22", "23", "00"},
        {"15", "20", "25", "30", "35", "40", "45"}},
       {3, 3, 3}},
      {DatePickerMode::Date,
       true,
       {{"December", "January", "February", "March", "April", "May", "June"},
        {"29", "30", "31", "1", "2", "3", "4"},
        {"2021", "2022", "2023", "2024", "2025", "2026", "2027"}},
       {3, 3, 3}},
  };
  for (const Case& c : cases) {
    // Mode and hour style make one number that differs for each case: Date with 24 hours traces as
    // 11.
    SCOPED_TRACE(static_cast<int>(c.mode) * 10 + c.uses24);
    picker_->setDatePickerMode(c.mode);
    picker_->setUses24HourClock(c.uses24);
    picker_->setMinuteInterval(5);
    picker_->setDate(utc("2024-03-01 21:30:00"));
    const auto wheels = picker_->wheels();
    // The loop below indexes the expected rows by wheel, so a different count has to end the test
    // here.
    ASSERT_EQ(wheels.size(), c.rows.size());
    for (size_t i = 0; i < wheels.size(); ++i) {
      EXPECT_EQ(wheels[i].rows, c.rows[i]);
      EXPECT_EQ(wheels[i].selected, c.selected[i]);
    }
  }
}

// The picker draws its wheels, not one line: every column has rows above and below the band.
TEST_F(DatePickerTest, EveryColumnDrawsRowsAboveAndBelowTheBand) {
  for (const DatePickerMode mode : {DatePickerMode::Time, DatePickerMode::Date,
                                    DatePickerMode::DateAndTime, DatePickerMode::CountDownTimer}) {
    SCOPED_TRACE(static_cast<int>(mode));
    picker_->setDatePickerMode(mode);
    // The twelve-hour clock adds the am/pm column, the one wheel with fewer rows.
    picker_->setUses24HourClock(false);
    picker_->setCountDownDuration(3900);
    auto shot = Renderer::snapshot(*picker_, 1, true);
    ASSERT_NE(shot, nullptr);
    const auto wheels = picker_->wheels();
    double total = 0;
    for (const auto& wheel : wheels) total += wheel.width;
    // The same centring as in draw, so each column's pixels are counted under its own wheel.
    double x = (DatePicker::kWidth - total) / 2;
    const int middle = static_cast<int>(DatePicker::kHeight / 2);
    for (const auto& wheel : wheels) {
      // Ink per band of rows: above the band, in it, below it.
      int above = 0, in = 0, below = 0;
      for (int px = static_cast<int>(x); px < static_cast<int>(x + wheel.width); ++px) {
        for (int py = 0; py < static_cast<int>(DatePicker::kHeight); ++py) {
          // Only dark pixels count as ink. The band's lines are a light grey of 0.78, about 199 of
          // 255, so they can't pass for text, and neither can the faint outermost rows; the
          // nearest neighbours are dark enough to count.
          if (shot->pixelAt(px, py).r > 128) continue;
          (py < middle - 20 ? above : py > middle + 20 ? below : in) += 1;
        }
      }
      EXPECT_GT(in, 0);
      EXPECT_GT(above + below, 0) << "only the value is drawn";
      // The am/pm wheel has a single neighbour, above or below depending on the hour the test runs
      // at, so only the sum is checked for it.
      if (wheel.rows.size() > 2) {
        EXPECT_GT(above, 0);
        EXPECT_GT(below, 0);
      }
      x += wheel.width;
    }
  }
}

// A zone and a night when the clock goes back from 02:00 to 01:00, so 01:30 comes twice.
class DatePickerDaylightSavingTest : public ::testing::Test {
 protected:
  // Holds the process's zone for the length of the test. The picker below is never given a zone,
  // so it uses this one.
  platform::testing::ScopedTimeZone zone_{"America/New_York"};
};

TEST_F(DatePickerDaylightSavingTest, RoundingTheRepeatedHourStaysOnItsSideOfTheChange) {
  auto picker = std::make_shared<DatePicker>();
  picker->setDatePickerMode(DatePickerMode::Time);
  picker->setMinuteInterval(15);
  // 06:37 UTC is 01:37 in standard time, the second time the clock shows 01:37 that night.
  picker->setDate(utc("2023-11-05 06:37:10"));
  // 37 minutes is 7 past a quarter, so the date goes back 7 minutes and 10 seconds. Both times
  // read 01:30 on the local clock; comparing in UTC tells them apart, 06:30 for the second and
  // 05:30 for the first.
  EXPECT_EQ(show(picker->date()), "2023-11-05 06:30:00");
  picker->setDate(utc("2023-11-05 05:37:10"));  // the first 01:37, daylight time
  EXPECT_EQ(show(picker->date()), "2023-11-05 05:30:00");
}

}  // namespace
}  // namespace platform::ui
