/*
 * Runs counts on the main run loop under a virtual clock and compares the text after the steps
 * with what the timing and rounding rules give. Tests set the timing or unit, start a count, then
 * let runAndRecord advance the loop, which yields one entry per step that ran. The main loop is
 * shared by the whole process, so the fixture empties it after a test; leftover items would upset
 * the pending counts of the next one.
 */
#include "publish/ZNCommon/TextScrollingLabel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::ui::Rect;

// One entry per step, even when the text did not change: a count to 55 ends with two entries of
// "55".
struct Shown {
  double at;  // seconds since the test started
  std::string text;
};

class TextScrollingLabelTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The label goes first, which drops its pending steps, so the loop below only has to drain
    // what else is waiting.
    label_.reset();
    RunLoop::main().runUntil([] { return RunLoop::main().pendingCount() == 0; }, 3600);
  }

  // Runs the main loop for `seconds` and notes the text after every step that ran (a step leaves
  // one item fewer waiting: steps schedule nothing themselves).
  std::vector<Shown> runAndRecord(double seconds) {
    std::vector<Shown> shown;
    size_t waiting = RunLoop::main().pendingCount();
    RunLoop::main().runUntil(
        [&] {
          const size_t now = RunLoop::main().pendingCount();
          // Finished steps are detected by the fall in the pending count, not by a change of text,
          // so steps repeating a number are recorded too.
          for (; waiting > now; --waiting) shown.push_back({clock_.elapsed(), label_->text()});
          waiting = now;
          // Never satisfied, so the loop runs for the full time instead of stopping at the first
          // step.
          return false;
        },
        seconds);
    return shown;
  }

  static std::vector<std::string> texts(const std::vector<Shown>& shown) {
    std::vector<std::string> result;
    for (const auto& s : shown) result.push_back(s.text);
    return result;
  }

  // Declared before the label, so the clock is already virtual when the label is built.
  platform::testing::ScopedVirtualClock clock_{1700000000.0};
  std::shared_ptr<TextScrollingLabel> label_ =
      std::make_shared<TextScrollingLabel>(Rect::make(0, 0, 120, 30));
};

TEST_F(TextScrollingLabelTest, StartsWithTheDefaultTiming) {
  EXPECT_DOUBLE_EQ(label_->minAnimationDuration(), 0.1);
  EXPECT_DOUBLE_EQ(label_->animationDuration(), 1.0);
  EXPECT_FALSE(label_->afterText().has_value());
  EXPECT_FALSE(label_->isAnimationing());
  EXPECT_EQ(label_->text(), "");
}

// One count and the texts it must show. Without a skipped step there are count + 2 of them: the
// start, the in-between steps and the target, so 1.0 s at 0.1 s gives 12.
struct CountCase {
  const char* name;
  int from;
  int to;
  double duration;
  double step;
  std::vector<std::string> texts;  // after each step, the target's own step included
};

class CountingLabelSequenceTest : public TextScrollingLabelTest,
                                  public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountingLabelSequenceTest, ShowsTheStepsInOrder) {
  const CountCase& c = GetParam();
  label_->setAnimationDuration(c.duration);
  label_->setMinAnimationDuration(c.step);
  label_->setTextWithAnimationWithFrom(c.from, c.to);
  // Nothing shows before the loop turns.
  EXPECT_EQ(label_->text(), "");
  // The extra five seconds would bring out a step scheduled after the target.
  const std::vector<Shown> shown = runAndRecord(c.duration + 5);
  EXPECT_EQ(texts(shown), c.texts);
  ASSERT_FALSE(shown.empty());
  EXPECT_NEAR(shown.front().at, 0, 1e-6);
  EXPECT_NEAR(shown.back().at, c.duration, 1e-6);
  // Equal times are allowed: the last in-between step and the target can both fall at the full
  // duration.
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_GE(shown[i].at, shown[i - 1].at);
  // The flag stays on after the last step.
  EXPECT_TRUE(label_->isAnimationing());
}

// In UpByFiveAndAHalf a step adds 55 / 10 = 5.5, so 5.5 shows as 5, 11 as 11 and 16.5 as 16. In
// AcrossZero a step adds 10 / 4 = 2.5, so -2.5 shows as -2. With equal ends the change is 0 and no
// step counts as passing the target, so NoChange keeps all twelve.
INSTANTIATE_TEST_SUITE_P(
    Counts, CountingLabelSequenceTest,
    ::testing::Values(
        CountCase{"UpByFiveAndAHalf",
                  0,
                  55,
                  1.0,
                  0.1,
                  {"0", "5", "11", "16", "22", "27", "33", "38", "44", "49", "55", "55"}},
        CountCase{"DownByTen",
                  100,
                  0,
                  1.0,
                  0.1,
                  {"100", "90", "80", "70", "60", "50", "40", "30", "20", "10", "0", "0"}},
        CountCase{"NoChange",
                  7,
                  7,
                  1.0,
                  0.1,
                  {"7", "7", "7", "7", "7", "7", "7", "7", "7", "7", "7", "7"}},
        // Negative values truncate towards zero, not down.
        CountCase{"AcrossZero", -5, 5, 1.0, 0.25, {"-5", "-2", "0", "2", "5", "5"}},
        CountCase{"QuarterSteps", 0, 10, 1.0, 0.25, {"0", "2", "5", "7", "10", "10"}},
        // Seven steps of 57/7 in single precision reach 7.0000038: that step is left out.
        CountCase{"StepPastTheTargetLeftOut",
                  -50,
                  7,
                  0.75,
                  0.1,
                  {"-50", "-41", "-33", "-25", "-17", "-9", "-1", "7"}},
        // 0.05 / 0.1 truncates to no in-between step at all.
        CountCase{"DurationShorterThanAStep", 3, 9, 0.05, 0.1, {"3", "9"}},
        // 1.1 / 0.1 gives 11 steps, whose single-precision delays add up to just past 1.1 s,
        // and the eleventh value is 12.999999: it must not show after the target.
        CountCase{"LastStepNeverAfterTheTarget",
                  0,
                  13,
                  1.1,
                  0.1,
                  {"0", "1", "2", "3", "4", "5", "7", "8", "9", "10", "11", "12", "13"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextScrollingLabelTest, ALongCountEndsOnItsTarget) {
  // A hundred steps of 0.53: the last one reads 52.999996 and its summed delay is 10.000002 s.
  label_->setAnimationDuration(10);
  // The label has no text and no unit yet, so the count starts from 0.
  label_->setNumber(53, true);
  const std::vector<Shown> shown = runAndRecord(20);
  // The start, 10 / 0.1 = 100 in-between steps and the target; index 100 is therefore the last
  // in-between step, held at 10 s and still shown before the target.
  ASSERT_EQ(shown.size(), 102u);
  EXPECT_EQ(shown[100].text, "52");
  EXPECT_EQ(label_->text(), "53");
  EXPECT_NEAR(shown.back().at, 10, 1e-6);
}

TEST_F(TextScrollingLabelTest, TheUnitFollowsTheNumber) {
  label_->setAfterText("MB");
  label_->setNumber(120, false);
  EXPECT_EQ(label_->text(), "120MB");
  // Changing the unit only stores it; the text follows at the next setNumber.
  label_->setAfterText(std::nullopt);
  label_->setNumber(-3, false);
  EXPECT_EQ(label_->text(), "-3");
  label_->setAfterText("");
  EXPECT_EQ(label_->textForNumber(8), "8");
  // Steps print as a 32-bit int.
  label_->setAfterText("%");
  // The value is 2^32 + 5, whose low 32 bits are 5.
  EXPECT_EQ(label_->textForNumber(int64_t{1} << 32 | 5), "5%");
}

struct StartCase {
  const char* name;
  std::optional<std::string> unit;
  std::string text;
  int expectedStart;
};

class CountingLabelStartTest : public TextScrollingLabelTest,
                               public ::testing::WithParamInterface<StartCase> {};

TEST_P(CountingLabelStartTest, CountsFromTheNumberTheTextGives) {
  const StartCase& c = GetParam();
  label_->setAfterText(c.unit);
  label_->setText(c.text);
  label_->setNumber(300, true);
  EXPECT_EQ(label_->fromInt(), c.expectedStart);
  EXPECT_EQ(label_->toInt(), 300);
  // Zero seconds is enough for the start value, which is due at once; the next step is due 0.1 s
  // later.
  runAndRecord(0);
  EXPECT_EQ(label_->text(), label_->textForNumber(c.expectedStart));
}

// With "MB", "120MB" has five UTF-16 units and loses the last two, leaving "120". "%" and the
// empty unit are shorter than two units, so their counts start from 0 whatever the text says.
INSTANTIATE_TEST_SUITE_P(
    Starts, CountingLabelStartTest,
    ::testing::Values(StartCase{"PercentRestartsFromZero", "%", "40%", 0},
                      StartCase{"MegabytesContinue", "MB", "120MB", 120},
                      StartCase{"NoUnitReadsTheText", std::nullopt, "42", 42},
                      StartCase{"NoUnitLeadingNumberOnly", std::nullopt, "42MB", 42},
                      StartCase{"NoText", "MB", "", 0},
                      StartCase{"NoTextNoUnit", std::nullopt, "", 0},
                      StartCase{"UnitMissingFromTheText", "MB", "120", 0},
                      StartCase{"EmptyUnit", "", "15", 0},
                      // Two UTF-16 units, six UTF-8 bytes: cut by characters, not bytes.
                      StartCase{"WideUnit", "兆字", "88兆字", 88}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextScrollingLabelTest, APlainSetLeavesTheRunningCountAlone) {
  label_->setAfterText("%");
  label_->setTextWithAnimationWithFrom(0, 100);
  // Steps of 10 are due about every 0.1 s, so 0.35 s covers 0, 10, 20 and 30.
  runAndRecord(0.35);
  EXPECT_EQ(label_->text(), "30%");
  label_->setNumber(5, false);
  EXPECT_EQ(label_->text(), "5%");
  EXPECT_TRUE(label_->isAnimationing());
  // This reaches 0.45 s, just far enough for the step near 0.4 s, which overwrites the plain 5%.
  const std::vector<Shown> rest = runAndRecord(0.1);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].text, "40%");
}

TEST_F(TextScrollingLabelTest, ASecondCountReplacesTheFirst) {
  label_->setTextWithAnimationWithFrom(0, 100);
  runAndRecord(0.25);
  EXPECT_EQ(label_->text(), "20");
  label_->setTextWithAnimationWithFrom(500, 400);
  const std::vector<Shown> shown = runAndRecord(3);
  ASSERT_EQ(shown.size(), 12u);
  // The first count never goes above 100, so one of its steps surviving the restart would fall
  // below 400 here.
  for (const auto& s : shown) {
    const int value = std::stoi(s.text);
    EXPECT_GE(value, 400) << "at " << s.at;
    EXPECT_LE(value, 500) << "at " << s.at;
  }
  EXPECT_EQ(label_->text(), "400");
}

TEST_F(TextScrollingLabelTest, CancellingKeepsTheLastNumberShown) {
  label_->setTextWithAnimationWithFrom(0, 110);
  runAndRecord(0.3);
  EXPECT_EQ(label_->text(), "33");
  label_->cancelAnimationing();
  EXPECT_FALSE(label_->isAnimationing());
  // Eight steps were still waiting, seven in-between and the target; five seconds would have run
  // them had they not been dropped.
  EXPECT_TRUE(runAndRecord(5).empty());
  EXPECT_EQ(label_->text(), "33");
  // A stray step does nothing while no count runs.
  label_->setIntegerNumberObject(7);
  EXPECT_EQ(label_->text(), "33");
}

struct UnusableTiming {
  const char* name;
  double duration;
  double step;
};

class CountingLabelUnusableTimingTest : public TextScrollingLabelTest,
                                        public ::testing::WithParamInterface<UnusableTiming> {};

TEST_P(CountingLabelUnusableTimingTest, SkipsTheCountAndShowsTheTarget) {
  const UnusableTiming& c = GetParam();
  label_->setAnimationDuration(c.duration);
  label_->setMinAnimationDuration(c.step);
  label_->setTextWithAnimationWithFrom(10, 90);
  // The target shows inside the call itself, before the loop turns, and nothing is left scheduled.
  EXPECT_EQ(label_->text(), "90");
  EXPECT_EQ(RunLoop::main().pendingCount(), 0u);
  EXPECT_TRUE(runAndRecord(5).empty());
  EXPECT_EQ(label_->text(), "90");
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A NaN step fails the test for being positive. NegativeStepAndDuration gives a plausible quotient
// of 10 and is refused for its step alone. TooManySteps gives 1e300, which is finite but beyond
// the int range.
INSTANTIATE_TEST_SUITE_P(Timings, CountingLabelUnusableTimingTest,
                         ::testing::Values(UnusableTiming{"ZeroStep", 1.0, 0.0},
                                           UnusableTiming{"NegativeStep", 1.0, -0.1},
                                           UnusableTiming{"NegativeStepAndDuration", -1.0, -0.1},
                                           UnusableTiming{"NaNStep", 1.0, kNaN},
                                           UnusableTiming{"EndlessDuration", kInf, 0.1},
                                           UnusableTiming{"NaNDuration", kNaN, 0.1},
                                           UnusableTiming{"TooManySteps", 1.0, 1e-300}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextScrollingLabelTest, ANegativeDurationShowsBothEndsAtOnce) {
  // A negative step count schedules no in-between step; both ends come on the next turn.
  label_->setAnimationDuration(-1);
  // -1 / 0.1 gives -10 steps, so the loop over in-between steps never starts. The target is
  // scheduled with a delay of -1 yet must still come after the start.
  label_->setTextWithAnimationWithFrom(10, 90);
  const std::vector<Shown> shown = runAndRecord(5);
  ASSERT_EQ(texts(shown), (std::vector<std::string>{"10", "90"}));
  EXPECT_NEAR(shown.back().at, 0, 1e-6);
}

TEST_F(TextScrollingLabelTest, ALabelThatGoesAwayTakesItsStepsWithIt) {
  label_->setTextWithAnimationWithFrom(0, 100);
  // The fixture holds the only reference, so this runs the destructor. The waiting steps hold a
  // plain pointer to the label and must be gone with it.
  label_.reset();
  EXPECT_EQ(RunLoop::main().pendingCount(), 0u);
}

}  // namespace
}  // namespace tidora
