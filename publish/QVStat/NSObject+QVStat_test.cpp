/*
 * Runs blocks through both calls under a virtual clock and pumps the main loop until they report
 * back. The blocks capture locals by reference, so each wait must succeed before those locals go
 * out of scope.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "publish/QVStat/NSObject+QVStat.h"

namespace tidora {
namespace {

TEST(QVStatPerformBlock, MainThreadRunsLaterAndAfterTheDelay) {
  platform::testing::ScopedVirtualClock clock(1700000000);
  const struct {
    double delay;
    double expectedElapsed;
  } cases[] = {{0, 0}, {-1, 0}, {30, 30}};
  for (const auto& c : cases) {
    const double start = clock->seconds();
    std::optional<double> ranAt;
    qvStat_performBlockOnMainThread([&] { ranAt = platform::Clock::now().secondsSince1970; },
                                    c.delay);
    // The call is made from the main thread itself, and even with no delay the block must wait for
    // a turn of the loop.
    EXPECT_FALSE(ranAt) << "never inline";
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return ranAt.has_value(); }, 60));
    EXPECT_EQ(*ranAt - start, c.expectedElapsed) << c.delay;
  }
  qvStat_performBlockOnMainThread(nullptr, 0);
}

TEST(QVStatPerformBlock, BackgroundRunsOffTheMainThreadAfterTheDelay) {
  platform::testing::ScopedVirtualClock clock(1700000000);
  for (const double delay : {0.0, 10.0}) {
    std::atomic<bool> ran{false};
    // Starts as true, so the check below passes only if the block really stored false.
    std::atomic<bool> onMain{true};
    std::atomic<double> ranAt{0};
    qvStat_performBlockInBackground(
        [&] {
          onMain = platform::isMainThread();
          ranAt = platform::Clock::now().secondsSince1970;
          // Set last: once the waiting thread sees `ran`, the two values stored before it are in
          // place.
          ran = true;
        },
        delay);
    const double start = clock->seconds();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return ran.load(); }, 60));
    EXPECT_FALSE(onMain.load());
    EXPECT_GE(ranAt.load() - start, delay);
  }
  qvStat_performBlockInBackground(nullptr, 0);
}

}  // namespace
}  // namespace tidora
