/*
 * Checks the timer helper under a virtual clock, once from the test's own thread and once from a
 * background one, while the test runs the main loop by hand.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "publish/QVStat/NSTimer+QVStat.h"

namespace tidora {
namespace {

TEST(QVStatTimer, FiresOnTheMainLoopAtTheIntervalAndRepeats) {
  platform::testing::ScopedVirtualClock clock(1700000000);
  int fired = 0;
  auto timer = qvStat_scheduledTimerWithTimeIntervalOnMainThread(
      60, true, [&](platform::Timer&) { ++fired; });
  ASSERT_TRUE(timer);
  // Second 59 is one short of the interval; two more reach 61, past the firing at 60, and sixty
  // more reach 121, past the one at 120.
  platform::RunLoop::main().runFor(59);
  EXPECT_EQ(fired, 0);
  platform::RunLoop::main().runFor(2);
  EXPECT_EQ(fired, 1);
  platform::RunLoop::main().runFor(60);
  EXPECT_EQ(fired, 2);
  timer->invalidate();
}

TEST(QVStatTimer, ABackgroundCallerGetsTheScheduledTimer) {
  platform::testing::ScopedVirtualClock clock(1700000000);
  std::shared_ptr<platform::Timer> timer;
  std::atomic<bool> returned{false};
  std::atomic<bool> firedOnMain{false};
  platform::runInBackground([&] {
    timer = qvStat_scheduledTimerWithTimeIntervalOnMainThread(
        5, false, [&](platform::Timer&) { firedOnMain = platform::isMainThread(); });
    returned = true;
  });
  // The background call blocks until the main loop schedules the timer, so the loop has to run
  // while this test waits.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return returned.load(); }, 60));
  ASSERT_TRUE(timer);
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return firedOnMain.load(); }, 60));
}

}  // namespace
}  // namespace tidora
