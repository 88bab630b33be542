#include "platform/foundation/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/Timer.h"

namespace platform {
namespace {

constexpr double kStart = 1700000000.0;

TEST(SerialQueueTest, RunsWorkOneAtATimeInTheOrderQueuedOffTheCaller) {
  SerialQueue queue("order");
  std::vector<int> order;  // touched only by the queue's work
  std::atomic<int> running{0};
  bool overlapped = false;
  bool alwaysCurrent = true;
  bool everOnMain = false;
  for (int i = 0; i < 200; ++i) {
    queue.async([&, i] {
      if (++running > 1) overlapped = true;
      alwaysCurrent = alwaysCurrent && queue.isCurrent();
      everOnMain = everOnMain || isMainThread();
      order.push_back(i);
      --running;
    });
  }
  queue.sync([] {});
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
  EXPECT_FALSE(overlapped);
  EXPECT_TRUE(alwaysCurrent);
  EXPECT_FALSE(everOnMain);
  EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueueTest, KeepsEachProducersOrderWhenSeveralQueueAtOnce) {
  constexpr int kProducers = 4;
  constexpr int kEach = 100;
  SerialQueue queue("producers");
  std::vector<std::vector<int>> seen(kProducers);  // touched only by the queue's work
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) queue.async([&, p, i] { seen[p].push_back(i); });
    });
  }
  for (auto& t : producers) t.join();
  queue.sync([] {});
  for (int p = 0; p < kProducers; ++p) {
    ASSERT_EQ(seen[p].size(), size_t{kEach});
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen[p][i], i);
  }
}

TEST(SerialQueueTest, SyncFromItsOwnWorkRunsInlineAndSyncIntoAnotherQueueRunsThere) {
  SerialQueue first("first");
  SerialQueue second("second");
  std::string log;  // written by one thread at a time: each step waits for the one before
  bool secondSawItself = false;
  bool secondSawFirst = true;
  first.sync([&] {
    log += 'a';
    first.sync([&] { log += 'b'; });  // would deadlock if it queued behind the running work
    second.sync([&] {
      secondSawItself = second.isCurrent();
      secondSawFirst = first.isCurrent();
      log += 'c';
    });
    log += 'd';
  });
  EXPECT_EQ(log, "abcd");
  EXPECT_TRUE(secondSawItself);
  EXPECT_FALSE(secondSawFirst);
}

TEST(SerialQueueTest, DestructionDrainsQueuedWorkAndWorkItQueues) {
  std::vector<int> ran;  // queue's work only, read after the queue is gone
  {
    SerialQueue queue("drain");
    for (int i = 0; i < 3; ++i) {
      queue.async([&, i] {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ran.push_back(i);
        if (i == 2) queue.async([&] { ran.push_back(3); });
      });
    }
  }
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
}

TEST(SerialQueueTest, DestroyedByItsOwnWorkFinishesWhatWasQueued) {
  std::atomic<bool> later{false};
  std::atomic<bool> bothQueued{false};
  auto* queue = new SerialQueue("self");
  queue->async([queue, &bothQueued] {
    while (!bothQueued) std::this_thread::yield();
    delete queue;
  });
  queue->async([&] { later = true; });
  bothQueued = true;
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return later.load(); }, 10));
}

class SerialQueueClockTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(RunLoop::main().pendingCount(), 0u); }

  testing::ScopedVirtualClock clock_{kStart};
};

TEST_F(SerialQueueClockTest, DelayedWorkRunsOnTheQueueAtItsVirtualTime) {
  SerialQueue queue("delayed");
  std::mutex mutex;
  std::vector<std::pair<int, double>> ran;
  auto record = [&](int id) {
    std::lock_guard lock(mutex);
    ran.emplace_back(id, queue.isCurrent() ? clock_.elapsed() : -1);
  };
  queue.asyncAfter(30, [&] { record(30); });
  queue.asyncAfter(10, [&] { record(10); });
  EXPECT_TRUE(RunLoop::main().runUntil(
      [&] {
        std::lock_guard lock(mutex);
        return ran.size() == 2;
      },
      60));
  EXPECT_EQ(ran, (std::vector<std::pair<int, double>>{{10, 10}, {30, 30}}));
}

TEST_F(SerialQueueClockTest, DestructionDropsDelayedWorkNotYetDue) {
  std::atomic<bool> ran{false};
  {
    SerialQueue queue("dropped");
    queue.asyncAfter(5, [&] { ran = true; });
  }
  RunLoop::main().runFor(10);
  EXPECT_FALSE(ran);
}

TEST_F(SerialQueueClockTest, VirtualTimeWaitsForQueuedWorkToPostBack) {
  SerialQueue queue("posts back");
  std::vector<std::string> log;  // main thread only
  auto timer = Timer::scheduled(1, false, [&] { log.push_back("timer"); });
  queue.async([&] {
    // A few milliseconds of real work: a loop that jumped at once would fire the timer first.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    runOnMain([&] { log.push_back("queue"); });
  });
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return log.size() == 2; }, 10));
  EXPECT_EQ(log, (std::vector<std::string>{"queue", "timer"}));
}

}  // namespace
}  // namespace platform
