/*
 * Checks how the clocks move and what a jump in time does to timers. The fixture installs an
 * OffsetClock for the process, advances it, runs the main run loop and collects the names of the
 * work that ran in fired_. The virtual clock cases compare wall and monotonic readings after each
 * step, and the stamp case reads ages through both forms of secondsSinceStamp. Tests on real time
 * compare against bounds, since the system clock keeps running between two reads.
 */
#include "platform/foundation/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/Timer.h"

namespace platform {
namespace {

class OffsetClockTest : public ::testing::Test {
 protected:
  void SetUp() override { Clock::install(clock_); }
  void TearDown() override {
    // The timer callbacks capture the fixture, while the main run loop outlives it: one left valid
    // could write to a destroyed fired_.
    for (const auto& timer : timers_) timer->invalidate();
    RunLoop::main().cancel(this);
    Clock::install(nullptr);
  }

  // Moves the clock and runs what became due, as a script's "advance" does.
  void advance(double seconds) {
    clock_->advance(seconds);
    // Has to follow the advance, so that the loop looks at its due times again on the new time.
    RunLoop::main().clockMoved();
    // The predicate never ends the run, so the limit of 0 does: what is due now runs, and nothing
    // is waited for.
    RunLoop::main().runUntil([] { return false; }, 0);
  }

  std::shared_ptr<Timer> schedule(double in, double interval, bool repeats, std::string name) {
    // The due time is absolute on the installed clock, so `in` counts from the shifted time once
    // the clock has been advanced.
    auto timer = Timer::create(Date{Clock::now().secondsSince1970 + in}, interval, repeats,
                               [this, name](Timer&) { fired_.push_back(name); });
    RunLoop::main().addTimer(timer);
    timers_.push_back(timer);
    return timer;
  }

  std::shared_ptr<OffsetClock> clock_ = std::make_shared<OffsetClock>();
  std::vector<std::shared_ptr<Timer>> timers_;
  std::vector<std::string> fired_;
};

TEST_F(OffsetClockTest, ReadsTheSystemTimePlusTheShiftAndNeverGoesBack) {
  // Read before the advance, so real time passing can only raise the later reading above the lower
  // bound. The upper bound leaves a second of slack because its two reads may be evaluated in
  // either order.
  const double before = SystemClock().seconds();
  clock_->advance(86400);
  // Ignored, as is the 0 below: the shift stays 86400 instead of falling to 82800.
  clock_->advance(-3600);
  clock_->advance(0);
  EXPECT_EQ(clock_->shift(), 86400);
  EXPECT_GE(clock_->seconds(), before + 86400);
  EXPECT_LT(clock_->seconds(), SystemClock().seconds() + 86400 + 1);
  EXPECT_FALSE(clock_->isVirtual());
}

// The shift moves the monotonic reading as much as the wall time: a script's day ahead counts as
// a day that passed for anything measuring durations.
TEST_F(OffsetClockTest, MonotonicReadingMovesWithTheShift) {
  const double before = SystemClock().monotonicSeconds();
  clock_->advance(86400);
  const double shifted = clock_->monotonicSeconds();
  EXPECT_GE(shifted, before + 86400);
  EXPECT_LT(shifted, SystemClock().monotonicSeconds() + 86400 + 1);
  clock_->advance(-3600);
  EXPECT_GE(Clock::monotonicNow(), shifted);
}

TEST(SystemClockTest, MonotonicReadingNeverGoesBack) {
  SystemClock clock;
  double last = clock.monotonicSeconds();
  EXPECT_GT(last, 0);
  for (int i = 0; i < 1000; ++i) {
    const double now = clock.monotonicSeconds();
    // Equal readings are allowed, since two reads can fall on the same clock tick.
    EXPECT_GE(now, last);
    last = now;
  }
}

// Each step moves the virtual time; the monotonic reading follows forward moves only.
TEST(VirtualClockTest, MonotonicReadingFollowsForwardMovesOnly) {
  struct Step {
    const char* what;
    // Chooses how `value` is read: an absolute time for set(), or a difference for advance().
    bool useSet;
    double value;
    double wallAfter;
    double monotonicAfter;
  };
  const double kStart = 1700000000.0;
  const double kMono = VirtualClock::kMonotonicStart;
  // One clock runs through all rows, so each builds on the one before and their order matters. The
  // 89940 is the forward move from kStart - 3540 to kStart + 86400, which takes the monotonic
  // reading from 1060 to 91000; setting the time back then leaves it there.
  const Step steps[] = {
      {"advance a minute", false, 60, kStart + 60, kMono + 60},
      {"advance nothing", false, 0, kStart + 60, kMono + 60},
      {"advance back an hour", false, -3600, kStart - 3540, kMono + 60},
      {"set a day later", true, kStart + 86400, kStart + 86400, kMono + 60 + 89940},
      {"set back to the start", true, kStart, kStart, kMono + 60 + 89940},
      {"advance half a second", false, 0.5, kStart + 0.5, kMono + 60 + 89940 + 0.5},
  };
  VirtualClock clock(kStart);
  EXPECT_EQ(clock.monotonicSeconds(), kMono);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.useSet) {
      clock.set(step.value);
    } else {
      clock.advance(step.value);
    }
    EXPECT_DOUBLE_EQ(clock.seconds(), step.wallAfter);
    EXPECT_DOUBLE_EQ(clock.monotonicSeconds(), step.monotonicAfter);
  }
}

TEST(VirtualClockTest, InstalledClockGivesTheMonotonicNow) {
  testing::ScopedVirtualClock clock(1700000000.0);
  const double start = Clock::monotonicNow();
  clock->advance(2.25);
  EXPECT_DOUBLE_EQ(Clock::monotonicNow(), start + 2.25);
}

TEST(StampTest, AStampAheadOfTheClockOrOfNoTimeCountsAsNone) {
  constexpr double kNow = 1700000000.0;
  const struct {
    const char* name;
    std::optional<Date> stamp;
    std::optional<double> since;
  } cases[] = {
      {"no stamp", std::nullopt, std::nullopt},
      {"an hour ago", Date{kNow - 3600}, 3600.0},
      {"1970", Date{0}, kNow},
      {"now", Date{kNow}, 0.0},
      {"a second ahead", Date{kNow + 1}, std::nullopt},
      {"2099", Date{4070908800.0}, std::nullopt},
      {"not a number", Date{std::nan("")}, std::nullopt},
      {"minus infinity", Date{-HUGE_VAL}, std::nullopt},
  };
  // The one-argument form reads the installed clock, so it is held at the same kNow and both forms
  // must give the same exact answer.
  testing::ScopedVirtualClock clock(kNow);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(secondsSinceStamp(c.stamp, Date{kNow}), c.since);
    EXPECT_EQ(secondsSinceStamp(c.stamp), c.since);
  }
}

// Everything that the jump makes due runs in the order of its due times, a repeating timer
// once however many of its ticks were passed, and nothing due after the new time runs.
TEST_F(OffsetClockTest, AdvancingRunsWhatBecameDueInOrderAndARepeatingTimerOnce) {
  auto repeating = schedule(1200, 600, true, "every ten minutes");
  schedule(3600, 0, false, "in an hour");
  schedule(3 * 86400, 0, false, "in three days");
  // Due at 30 minutes, between the timers' 20 and 60, so the expected order shows that posts and
  // timers are run in one sequence.
  RunLoop::main().postAfter(this, 1800, [this] { fired_.push_back("delayed half an hour"); });
  RunLoop::main().runUntil([] { return false; }, 0);
  EXPECT_TRUE(fired_.empty());

  // Passes the due times at 20, 30 and 60 minutes and stays a day short of the three-day timer.
  advance(2 * 86400);

  EXPECT_EQ(fired_,
            (std::vector<std::string>{"every ten minutes", "delayed half an hour", "in an hour"}));
  EXPECT_TRUE(repeating->isValid());
  // The jump of 172800 s equals 1200 + 286 * 600, so the next tick lies 600 s ahead whether
  // counted from the first due time or from now. The 5 s allow for real time passing.
  EXPECT_NEAR(repeating->fireDate().secondsSince1970, Clock::now().secondsSince1970 + 600, 5);

  fired_.clear();
  // Brings the total to three days and a minute. The repeating timer was due about ten minutes
  // after the first jump, so it comes before the three-day one.
  advance(86400 + 60);
  EXPECT_EQ(fired_, (std::vector<std::string>{"every ten minutes", "in three days"}));
}

}  // namespace
}  // namespace platform
