/*
 * Drives the invoker on a virtual clock, so that the moments of its calls can be compared exactly
 * and no real waiting is needed. The weak reference from startWithTimeInterval serves as the sign
 * of completion: the main run loop is run until it expires.
 */
#include "publish/ZNCommon/ZNAutoRetryInvoker.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"

namespace tidora {
namespace {

constexpr double kStart = 1700000000.0;
// The target compares this with the number of calls including the current one, which is at least
// 1, so 0 never matches.
constexpr int kNever = 0;

TEST(ZNAutoRetryInvokerTest, RetriesAnIntervalApartUntilSuccessOrTheLimit) {
  const struct {
    int maxTryTimes;
    int succeedOnCall;  // kNever: always fails
    int expectedCalls;
  } cases[] = {
      {3, kNever, 3}, {3, 1, 1},      {3, 2, 2},       {3, 3, 3},
      {1, kNever, 1}, {0, kNever, 0}, {-5, kNever, 0}, {ZNAutoRetryInvoker::kUnlimitedTries, 6, 6},
  };
  for (const auto& c : cases) {
    platform::testing::ScopedVirtualClock clock(kStart);
    auto callTimes = std::make_shared<std::vector<double>>();
    const int succeedOn = c.succeedOnCall;
    auto invoker = ZNAutoRetryInvoker::startWithTimeInterval(
        2.5,
        [callTimes, succeedOn, &clock](const platform::Value&) {
          callTimes->push_back(clock.elapsed());
          return static_cast<int>(callTimes->size()) == succeedOn;
        },
        c.maxTryTimes);
    EXPECT_EQ(callTimes->size(), c.expectedCalls > 0 ? 1u : 0u) << "the first call is at once";

    platform::RunLoop::main().runUntil([&] { return invoker.expired(); }, 100);
    SCOPED_TRACE(::testing::Message()
                 << "max " << c.maxTryTimes << " succeed on " << c.succeedOnCall);
    EXPECT_TRUE(invoker.expired()) << "the invoker releases itself when it is done";
    ASSERT_EQ(callTimes->size(), static_cast<size_t>(c.expectedCalls));
    for (size_t i = 0; i < callTimes->size(); ++i) EXPECT_DOUBLE_EQ((*callTimes)[i], 2.5 * i);
    // No interval follows the last attempt: three calls happen at 0, 2.5 and 5 seconds, and the
    // clock stops at 5.
    EXPECT_DOUBLE_EQ(clock.elapsed(), c.expectedCalls > 0 ? 2.5 * (c.expectedCalls - 1) : 0);
  }
}

TEST(ZNAutoRetryInvokerTest, PassesTheUserInfoAndReleasesTheTargetWhenDone) {
  platform::testing::ScopedVirtualClock clock(kStart);
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  std::vector<platform::Value> seen;
  auto invoker = ZNAutoRetryInvoker::startWithTimeInterval(
      1,
      [held, &seen](const platform::Value& info) {
        seen.push_back(info);
        return seen.size() == 2;
      },
      5, platform::Value("payload"));
  // From here the copy captured by the target is the only owner, so `watch` expires exactly when
  // the target is destroyed.
  held.reset();
  EXPECT_FALSE(watch.expired()) << "the invoker keeps its target while it retries";
  platform::RunLoop::main().runUntil([&] { return invoker.expired(); }, 10);
  EXPECT_EQ(seen, (std::vector<platform::Value>{"payload", "payload"}));
  EXPECT_TRUE(watch.expired());
}

TEST(ZNAutoRetryInvokerTest, AnEmptyTargetCountsAsSuccess) {
  auto invoker = ZNAutoRetryInvoker::startWithTimeInterval(1, nullptr);
  // An empty target finishes inside the first start(), so the invoker is gone before the factory
  // returns and the run loop need not run.
  EXPECT_TRUE(invoker.expired());
}

}  // namespace
}  // namespace tidora
