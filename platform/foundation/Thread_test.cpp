#include "platform/foundation/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/Timer.h"

namespace platform {
namespace {

constexpr double kStart = 1700000000.0;

class ThreadTest : public ::testing::Test {
 protected:
  testing::ScopedVirtualClock clock_{kStart};
  RunLoop& loop_ = RunLoop::main();
};

TEST_F(ThreadTest, BackgroundSleepsWakeAtTheirVirtualTimesInOrderWithTimers) {
  std::vector<std::pair<std::string, double>> log;  // main thread only
  auto record = [&](std::string what) {
    runOnMain([&, what] { log.emplace_back(what, clock_.elapsed()); });
  };
  auto timer = Timer::scheduled(60, false, [&] { log.emplace_back("timer", clock_.elapsed()); });
  runInBackground([&] {
    sleepFor(30);
    record("thirty");
  });
  runInBackground([&] {
    sleepFor(10);
    record("ten");
    sleepFor(80);
    record("ninety");
  });
  EXPECT_TRUE(loop_.runUntil([&] { return log.size() == 4; }, 3600));
  const std::vector<std::pair<std::string, double>> expected = {
      {"ten", 10}, {"thirty", 30}, {"timer", 60}, {"ninety", 90}};
  EXPECT_EQ(log, expected);
}

TEST_F(ThreadTest, SleepOnTheMainThreadMovesTheClockWithoutRunningTheLoop) {
  bool ran = false;
  runOnMain([&] { ran = true; });
  sleepFor(5);
  EXPECT_EQ(clock_.elapsed(), 5);
  EXPECT_FALSE(ran);
  loop_.runFor(0);
  EXPECT_TRUE(ran);
}

TEST_F(ThreadTest, AnIdleThreadStopsHoldingVirtualTime) {
  // Counted on the system clock: under a virtual one the loop could move on the moment the
  // thread goes idle, before this test has looked.
  Clock::install(nullptr);
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  std::atomic<int> afterwards{-1};
  runInBackground([&] {
    {
      IdleScope idle;
      entered = true;
      while (!release) sleepFor(0.001);
    }
    afterwards = loop_.backgroundWorkInFlight();
  });
  EXPECT_TRUE(loop_.runUntil([&] { return entered.load(); }, 10));
  EXPECT_EQ(loop_.backgroundWorkInFlight(), 0);
  release = true;
  EXPECT_TRUE(loop_.runUntil([&] { return afterwards >= 0; }, 10));
  EXPECT_EQ(afterwards, 1);
}

}  // namespace
}  // namespace platform
