/*
 * Tests the bounded wait, and the timer helper that schedules on the main thread, under a virtual
 * clock, so seconds of waiting can be measured exactly. Timers set a flag or count ticks while
 * waitFor turns the main loop, and the tests compare the virtual time elapsed with the slices that
 * should have run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/Timer.h"
#include "publish/ZNCommon/Extensions/NSThread+ZNExtension.h"
#include "publish/ZNCommon/Extensions/NSTimer+ZNExtension.h"

namespace tidora {
namespace {

using platform::Value;

// Seconds since 1970 near 1.7e9 keep about seven decimals.
constexpr double kTimeSlack = 1e-6;

class WaitForTest : public ::testing::Test {
 protected:
  // The callbacks capture the fixture or a test's locals by reference, and some timers are still
  // pending when a test ends, so each must be invalidated before those objects go.
  void TearDown() override {
    for (auto& timer : timers_) timer->invalidate();
  }
  void setFlagAfter(double seconds) {
    timers_.push_back(platform::Timer::scheduled(seconds, false, [this] { flag_ = true; }));
  }

  platform::testing::ScopedVirtualClock clock_{1700000000.0};
  bool flag_ = false;
  std::vector<std::shared_ptr<platform::Timer>> timers_;
};

TEST_F(WaitForTest, AConditionHoldingAtEntryAnswersAtOnceWithoutTurningTheLoop) {
  bool posted = false;
  platform::runOnMain([&posted] { posted = true; });
  int calls = 0;
  EXPECT_TRUE(waitFor(
      [&calls](const Value&) {
        ++calls;
        return true;
      },
      2.0));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(posted) << "the loop must not have run";
  EXPECT_EQ(clock_.elapsed(), 0.0);
  // The posted work still holds a reference to `posted`, so the loop is run here until that work
  // is done, before the local goes out of scope.
  platform::RunLoop::main().runUntil([&posted] { return posted; }, 0.1);
}

TEST_F(WaitForTest, EndsOnTheConditionWhileTimersRun) {
  int ticks = 0;
  timers_.push_back(platform::Timer::scheduled(0.25, true, [&ticks] { ++ticks; }));
  setFlagAfter(1.3);
  EXPECT_TRUE(waitFor([this](const Value&) { return flag_; }, 2.0));
  EXPECT_NEAR(clock_.elapsed(), 1.3, kTimeSlack);
  // Ticks fall at 0.25, 0.5, 0.75, 1.0 and 1.25 s; the next would come at 1.5 s, after the flag
  // ends the wait at 1.3 s.
  EXPECT_EQ(ticks, 5);
}

TEST_F(WaitForTest, TimesOutWhenTheConditionNeverHolds) {
  int checks = 0;
  EXPECT_FALSE(waitFor(
      [&checks](const Value&) {
        ++checks;
        return false;
      },
      2.0));
  // Slices of 0.1 s until the time is past the deadline: the last one ends just after it.
  EXPECT_GE(clock_.elapsed(), 2.0);
  EXPECT_LE(clock_.elapsed(), 2.1 + kTimeSlack);
  EXPECT_GE(checks, 20);
}

TEST_F(WaitForTest, AConditionJustAfterTheDeadlineIsStillSeenInTheLastSlice) {
  // 2.05 s is past the deadline but inside the slice that starts at about 2.0 s.
  setFlagAfter(2.05);
  EXPECT_TRUE(waitFor([this](const Value&) { return flag_; }, 2.0));
}

TEST_F(WaitForTest, SlicesAndTagAreTheCallersChoice) {
  setFlagAfter(3.0);
  std::vector<Value> tags;
  EXPECT_FALSE(waitFor(
      [&tags](const Value& tag) {
        tags.push_back(tag);
        return false;
      },
      1.0, 0.5, Value("tag")));
  // Slices end at 0.5, 1.0 and 1.5 s. At 1.0 s the time equals the deadline but is not past it, so
  // a third slice runs.
  EXPECT_NEAR(clock_.elapsed(), 1.5, kTimeSlack);
  ASSERT_FALSE(tags.empty());
  EXPECT_EQ(tags.front(), Value("tag"));
  EXPECT_FALSE(flag_);
}

TEST_F(WaitForTest, AnEmptyConditionFailsAtOnce) {
  EXPECT_FALSE(waitFor(ZNWaitCondition(), 2.0));
  EXPECT_EQ(clock_.elapsed(), 0.0);
}

TEST_F(WaitForTest, WaitsNestInsideWorkTheLoopRuns) {
  bool innerResult = false;
  bool innerDone = false;
  platform::runOnMain([&] {
    setFlagAfter(0.5);
    // This inner wait turns the same loop that the outer wait is already running.
    innerResult = waitFor([this](const Value&) { return flag_; }, 2.0);
    innerDone = true;
  });
  EXPECT_TRUE(waitFor([&innerDone](const Value&) { return innerDone; }, 5.0));
  EXPECT_TRUE(innerResult);
}

TEST_F(WaitForTest, TimersMadeForABackgroundThreadFireOnTheMainLoop) {
  std::atomic<int> fired{0};
  std::atomic<bool> firedOnMain{true};
  // A plain pointer suffices: the background thread writes it before storing `returned`, and the
  // main thread reads it only after seeing that flag.
  std::shared_ptr<platform::Timer> made;
  std::atomic<bool> returned{false};
  platform::runInBackground([&] {
    made = scheduledTimerWithTimeIntervalOnMainThread(
        0.5,
        [&](platform::Timer&) {
          // Once false this stays false, so a single firing off the main thread is enough to fail
          // the test.
          firedOnMain = firedOnMain && platform::isMainThread();
          ++fired;
        },
        true);
    returned = true;
  });
  ASSERT_TRUE(waitFor([&](const Value&) { return returned.load(); }, 1.0));
  ASSERT_NE(made, nullptr);
  timers_.push_back(made);
  EXPECT_TRUE(made->isValid());
  EXPECT_TRUE(waitFor([&](const Value&) { return fired.load() == 3; }, 2.0));
  EXPECT_NEAR(clock_.elapsed(), 1.5, kTimeSlack);
  EXPECT_TRUE(firedOnMain);
}

TEST_F(WaitForTest, ATimerMadeOnTheMainThreadIsScheduledAtOnce) {
  int fired = 0;
  auto timer = scheduledTimerWithTimeIntervalOnMainThread(
      0.2, [&fired](platform::Timer&) { ++fired; }, false);
  timers_.push_back(timer);
  EXPECT_NEAR(timer->fireDate().secondsSince1970, 1700000000.2, kTimeSlack);
  // One second would hold several 0.2 s intervals, so a count of 1 shows that the timer does not
  // repeat.
  platform::RunLoop::main().runFor(1.0);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timer->isValid());
}

}  // namespace
}  // namespace tidora
