/*
 * Checks when timers fire on the main run loop, how a late or edited schedule goes on, and when a
 * finished timer lets go of its callback. The fixture starts a virtual clock at kStart, and tests
 * move time with advance() or runFor(), so fire dates can be compared exactly as offsets from the
 * start. The loop outlives a test while the callbacks capture that test's locals by reference, so
 * a repeating timer has to be invalidated before its test returns; TearDown fails the test when
 * one is left pending.
 */
#include "platform/foundation/Timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"

namespace platform {
namespace {

constexpr double kStart = 1700000000.0;

class TimerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(loop_.pendingCount(), 0u) << "a test left a timer in the loop";
  }
  Date at(double offset) const { return Date{kStart + offset}; }

  testing::ScopedVirtualClock clock_{kStart};
  RunLoop& loop_ = RunLoop::main();
};

struct CatchUpCase {
  const char* name;
  double lateBy;      // how far past the first fire date the clock is when the loop runs
  double nextFireAt;  // seconds after the start
};

TEST_F(TimerTest, ARepeatingTimerThatFellBehindFiresOnceThenRestartsFromNow) {
  // The interval is 10 and the first tick is due at 10. Run at 15, the tick at 20 is still ahead
  // and stays; run at 20, that tick has already come, so the next is 20 + 10 = 30; run at 55, it
  // is 65.
  const std::vector<CatchUpCase> cases = {
      {"on time keeps the cadence", 0, 20},
      {"late by less than an interval keeps the cadence", 5, 20},
      {"late by exactly one interval restarts from now", 10, 30},
      {"many ticks missed restarts from now", 45, 65},
  };
  for (const CatchUpCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case left the clock advanced, and at() counts from kStart.
    clock_->set(kStart);
    int fired = 0;
    auto timer = Timer::scheduled(10, true, [&] { ++fired; });
    clock_->advance(10 + c.lateBy);
    loop_.runFor(0);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(timer->fireDate(), at(c.nextFireAt));
    timer->invalidate();
  }
}

TEST_F(TimerTest, ACallbackMayInvalidateItsOwnTimerWhichThenReleasesTheCallback) {
  auto capture = std::make_shared<int>(0);
  int fired = 0;
  auto timer = Timer::scheduled(1, true, [&, capture](Timer& self) {
    if (++fired == 3) self.invalidate();
  });
  EXPECT_EQ(capture.use_count(), 2);
  loop_.runFor(10);
  EXPECT_EQ(fired, 3);
  EXPECT_FALSE(timer->isValid());
  // The test still holds the timer here, so the drop from 2 to 1 comes from invalidation, not from
  // destruction.
  EXPECT_EQ(capture.use_count(), 1) << "an invalid timer must not keep its captures alive";
}

TEST_F(TimerTest, AOneShotTimerBecomesInvalidAfterFiringAndLeavesTheLoop) {
  auto capture = std::make_shared<int>(0);
  bool validInside = false;
  std::weak_ptr<Timer> weak;
  {
    auto timer =
        Timer::scheduled(2, false, [&, capture](Timer& self) { validInside = self.isValid(); });
    weak = timer;
  }
  EXPECT_FALSE(weak.expired()) << "the loop keeps a scheduled timer alive";
  loop_.runFor(5);
  // A one-shot ends after its callback, not before it: inside, the timer still counts as valid.
  EXPECT_TRUE(validInside);
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(capture.use_count(), 1);
}

TEST_F(TimerTest, ACallbackMayAddTimersAndMoveItsOwnFireDate) {
  std::vector<double> log;
  std::shared_ptr<Timer> chained;
  auto repeating = Timer::scheduled(1, true, [&](Timer& self) {
    log.push_back(clock_.elapsed());
    if (log.size() == 1) {
      // The new date replaces the usual next tick at 2: having fired at 1, the timer is next due
      // at 1 + 5 = 6, then at 7 and 8. The chained timer runs at 1.5 and adds 100 to mark its
      // entry, hence 101.5.
      self.setFireDate(Clock::now().addingTimeInterval(5));
      chained = Timer::scheduled(0.5, false, [&] { log.push_back(clock_.elapsed() + 100); });
    }
  });
  loop_.runFor(8);
  EXPECT_EQ(log, (std::vector<double>{1, 101.5, 6, 7, 8}));
  repeating->invalidate();
}

TEST_F(TimerTest, ARepeatingTimerNeverFiresInsideItsOwnCallback) {
  std::vector<double> firedAt;
  int depth = 0;
  int deepest = 0;
  auto timer = Timer::scheduled(1, true, [&] {
    deepest = std::max(deepest, ++depth);
    firedAt.push_back(clock_.elapsed());
    if (firedAt.size() == 1) loop_.runFor(3.5);  // waits through three of its own ticks
    --depth;
  });
  // The tick after 5.5 would be 6.5, past the end of this run.
  loop_.runFor(6);
  EXPECT_EQ(deepest, 1);
  // Back from the nested loop at 4.5 it is behind, so it restarts an interval from then.
  EXPECT_EQ(firedAt, (std::vector<double>{1, 5.5}));
  timer->invalidate();
}

TEST_F(TimerTest, ScheduleEditsAndInvalidateFromOutside) {
  int fired = 0;
  auto timer = Timer::create(at(-5), 0, false, [&](Timer&) { ++fired; });
  EXPECT_EQ(loop_.pendingCount(), 0u) << "create does not schedule";
  timer->setFireDate(at(3));
  loop_.addTimer(timer);
  loop_.addTimer(timer);
  loop_.runFor(2);
  EXPECT_EQ(fired, 0);
  timer->setFireDate(at(1));  // now in the past: due on the next turn
  loop_.runFor(0);
  EXPECT_EQ(fired, 1) << "adding twice must not fire twice";

  auto never = Timer::scheduled(1, false, [&] { ++fired; });
  never->invalidate();
  // Neither a new date nor another addTimer revives an invalid timer.
  never->setFireDate(at(0));
  loop_.addTimer(never);
  loop_.runFor(5);
  EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, FireByHandKeepsARepeatingScheduleAndEndsAOneShot) {
  int repeatingFired = 0;
  auto repeating = Timer::scheduled(10, true, [&] { ++repeatingFired; });
  repeating->fire();
  EXPECT_EQ(repeatingFired, 1);
  // Firing by hand does not use up the tick at 10, which the loop still delivers.
  EXPECT_EQ(repeating->fireDate(), at(10));
  loop_.runFor(10);
  EXPECT_EQ(repeatingFired, 2);
  repeating->invalidate();

  int oneShotFired = 0;
  auto oneShot = Timer::scheduled(10, false, [&] { ++oneShotFired; });
  oneShot->fire();
  EXPECT_FALSE(oneShot->isValid());
  loop_.runFor(20);
  EXPECT_EQ(oneShotFired, 1);
}

TEST_F(TimerTest, InvalidatedFromAnotherThreadBeforeItIsDueNeverFires) {
  int fired = 0;
  auto timer = Timer::scheduled(1, true, [&] { ++fired; });
  std::atomic<bool> done{false};
  runInBackground([&] {
    timer->invalidate();
    done = true;
  });
  loop_.runFor(5);
  EXPECT_TRUE(done);
  EXPECT_EQ(fired, 0);
}

TEST_F(TimerTest, AZeroRepeatIntervalCannotSpinTheLoop) {
  int fired = 0;
  auto timer = Timer::scheduled(0, true, [&] { ++fired; });
  // With an interval of zero the timer would stay due at the same instant. Five to twelve firings
  // in 0.001 s fit an interval of roughly 0.08 to 0.2 ms.
  EXPECT_GT(timer->timeInterval(), 0);
  loop_.runFor(0.001);
  EXPECT_GE(fired, 5);
  EXPECT_LE(fired, 12);
  timer->invalidate();
}

}  // namespace
}  // namespace platform
