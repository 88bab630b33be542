#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/TestSupport.h"
#include "platform/foundation/Timer.h"

namespace platform {
namespace {

constexpr double kStart = 1700000000.0;
constexpr double kDay = 86400.0;

class RunLoopTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(loop_.pendingCount(), 0u) << "a test left work in the loop";
  }

  testing::ScopedVirtualClock clock_{kStart};
  RunLoop& loop_ = RunLoop::main();
};

// How one item is put on the loop in the ordering table.
struct Step {
  enum Kind { Post, Delay, OneShotTimer } kind;
  double delay;
  char label;
};

struct OrderCase {
  const char* name;
  std::vector<Step> steps;
  std::string expected;
};

TEST_F(RunLoopTest, RunsItemsByDueTimeThenByTheOrderAdded) {
  const std::vector<OrderCase> cases = {
      {"posts keep their order",
       {{Step::Post, 0, 'a'}, {Step::Post, 0, 'b'}, {Step::Post, 0, 'c'}},
       "abc"},
      {"equal due times keep the order added",
       {{Step::Delay, 1, 'a'},
        {Step::Delay, 1, 'b'},
        {Step::OneShotTimer, 1, 'c'},
        {Step::Delay, 1, 'd'}},
       "abcd"},
      {"earlier due first whatever the order added",
       {{Step::Delay, 2, 'a'},
        {Step::Delay, 1, 'b'},
        {Step::OneShotTimer, 0.5, 'c'},
        {Step::Post, 0, 'd'}},
       "dcba"},
      {"a zero delay is due now, like a post",
       {{Step::Delay, 0, 'a'},
        {Step::Post, 0, 'b'},
        {Step::OneShotTimer, 0, 'c'},
        {Step::Delay, -3, 'd'}},
       "abcd"},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log;
    std::vector<std::shared_ptr<Timer>> timers;
    for (const Step& step : c.steps) {
      auto record = [&log, label = step.label] { log += label; };
      switch (step.kind) {
        case Step::Post:
          runOnMain(record);
          break;
        case Step::Delay:
          performAfterDelay(this, step.delay, record);
          break;
        case Step::OneShotTimer:
          timers.push_back(Timer::scheduled(step.delay, false, record));
      }
    }
    EXPECT_EQ(log, "") << "nothing runs before the loop does";
    loop_.runFor(5);
    EXPECT_EQ(log, c.expected);
  }
}

TEST_F(RunLoopTest, RunOnMainWithoutWaitIsNeverInline) {
  bool ran = false;
  runOnMain([&] { ran = true; });
  EXPECT_FALSE(ran);
  loop_.runFor(0);
  EXPECT_TRUE(ran);
}

TEST_F(RunLoopTest, RunOnMainWithWaitOnTheMainThreadRunsAtOnce) {
  bool ran = false;
  runOnMain([&] { ran = true; }, true);
  EXPECT_TRUE(ran);
}

TEST_F(RunLoopTest, RunUntilAnswersDoneAndStopsAtItsDeadline) {
  EXPECT_FALSE(loop_.runUntil([] { return false; }, 7));
  EXPECT_EQ(clock_.elapsed(), 7);

  // Already done: returns at once, running nothing and leaving the clock alone.
  bool ran = false;
  runOnMain([&] { ran = true; });
  EXPECT_TRUE(loop_.runUntil([] { return true; }, 7));
  EXPECT_FALSE(ran);
  EXPECT_EQ(clock_.elapsed(), 7);

  // done() is looked at after every item, so the loop stops between two due items.
  int count = 0;
  runOnMain([&] { ++count; });
  EXPECT_TRUE(loop_.runUntil([&] { return ran; }, 7));
  EXPECT_EQ(count, 0);
  loop_.runFor(0);
  EXPECT_EQ(count, 1);
}

TEST_F(RunLoopTest, AnItemDueExactlyAtTheDeadlineRuns) {
  double firedAt = -1;
  performAfterDelay(this, 10, [&] { firedAt = clock_.elapsed(); });
  loop_.runFor(10);
  EXPECT_EQ(firedAt, 10);
  EXPECT_EQ(clock_.elapsed(), 10);
}

TEST_F(RunLoopTest, AnItemThatKeepsPostingCannotHoldTheCallerPastItsDeadline) {
  int runs = 0;
  bool stop = false;
  std::function<void()> again = [&] {
    ++runs;
    if (!stop) runOnMain(again);
  };
  runOnMain(again);
  loop_.runFor(0);
  EXPECT_EQ(runs, 1);
  loop_.runFor(0);
  EXPECT_EQ(runs, 2);
  stop = true;
  loop_.runFor(0);
  EXPECT_EQ(runs, 3);
}

TEST_F(RunLoopTest, RunUntilIsReentrant) {
  std::string log;
  runOnMain([&] {
    log += 'a';
    runOnMain([&] { log += 'c'; });
    // The nested loop runs what is already queued (b), then what a posted (c).
    const bool got = loop_.runUntil([&] { return log.find('c') != std::string::npos; }, 10);
    log += got ? '+' : '-';
    // A nested loop that times out moves the clock for everyone.
    const bool never = loop_.runUntil([] { return false; }, 3);
    log += never ? '+' : '-';
  });
  runOnMain([&] { log += 'b'; });
  performAfterDelay(this, 2, [&] { log += 't'; });
  EXPECT_TRUE(loop_.runUntil([&] { return log.size() == 6; }, 10));
  EXPECT_EQ(log, "abc+t-");
  EXPECT_EQ(clock_.elapsed(), 3);
}

TEST_F(RunLoopTest, CancelDropsOnlyTheOwnersCallsThatHaveNotRun) {
  int first = 0;
  int second = 0;
  int posted = 0;
  const int firstOwner = 0;
  const int secondOwner = 0;
  performAfterDelay(&firstOwner, 5, [&] { ++first; });
  performAfterDelay(&firstOwner, 0, [&] { ++first; });
  performAfterDelay(&secondOwner, 5, [&] { ++second; });
  runOnMain([&] { ++posted; });
  EXPECT_EQ(cancelPerformRequests(&firstOwner), 2u);
  EXPECT_EQ(cancelPerformRequests(nullptr), 0u) << "a null owner must not drop plain posts";
  loop_.runFor(10);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(cancelPerformRequests(&secondOwner), 0u);
}

TEST_F(RunLoopTest, ACallMayCancelItsOwnersLaterCallsDueAtTheSameTime) {
  std::string log;
  const int owner = 0;
  performAfterDelay(&owner, 1, [&] {
    log += 'a';
    cancelPerformRequests(&owner);
  });
  performAfterDelay(&owner, 1, [&] { log += 'b'; });
  performAfterDelay(this, 1, [&] { log += 'c'; });
  loop_.runFor(2);
  EXPECT_EQ(log, "ac");
}

TEST_F(RunLoopTest, NonsenseTimesNeitherCrashNorDisturbTheOrder) {
  const double nan = std::nan("");
  std::string log;
  auto never = Timer::create(Date{nan}, 1, true, [&](Timer&) { log += 'x'; });
  loop_.addTimer(never);
  performAfterDelay(this, 2, [&] { log += 'b'; });
  performAfterDelay(this, nan, [&] { log += 'a'; });
  performAfterDelay(this, std::numeric_limits<double>::infinity(), [&] { log += 'y'; });
  loop_.runFor(10);
  EXPECT_EQ(log, "ab");
  EXPECT_EQ(clock_.elapsed(), 10);
  never->invalidate();
  EXPECT_EQ(cancelPerformRequests(this), 1u);
}

TEST_F(RunLoopTest, VirtualClockStepsThroughDaysWithoutWaiting) {
  int hourly = 0;
  auto timer = Timer::scheduled(3600, true, [&] { ++hourly; });
  double twoDaysRanAt = -1;
  performAfterDelay(this, 2 * kDay, [&] { twoDaysRanAt = clock_.elapsed(); });
  loop_.runFor(3 * kDay);
  EXPECT_EQ(hourly, 72);
  EXPECT_EQ(twoDaysRanAt, 2 * kDay);
  EXPECT_EQ(clock_.elapsed(), 3 * kDay);
  timer->invalidate();
}

// Cross-thread behaviour must hold under both clocks: the virtual one (where the loop must not
// jump past work still in flight) and the system one (where the loop blocks and is woken).
class RunLoopThreadsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) clock_.emplace(kStart);
  }
  void TearDown() override { EXPECT_EQ(loop_.pendingCount(), 0u); }

  std::optional<testing::ScopedVirtualClock> clock_;  // the system clock when empty
  RunLoop& loop_ = RunLoop::main();
};

TEST_P(RunLoopThreadsTest, RunOnMainWithWaitFromAnotherThreadBlocksUntilTheMainLoopRanIt) {
  std::atomic<bool> finished{false};
  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> sawResult{false};
  runInBackground([&] {
    bool result = false;
    runOnMain(
        [&] {
          ranOnMain = isMainThread();
          result = true;
        },
        true);
    sawResult = result;
    finished = true;
  });
  EXPECT_TRUE(loop_.runUntil([&] { return finished.load(); }, 10));
  EXPECT_TRUE(ranOnMain);
  EXPECT_TRUE(sawResult);
}

TEST_P(RunLoopThreadsTest, BackgroundThreadsPostBackToTheMainThread) {
  constexpr int kThreads = 8;
  std::vector<int> arrived;  // touched only on the main thread
  std::atomic<int> offMain{0};
  bool allOnMain = true;
  for (int i = 0; i < kThreads; ++i) {
    runInBackground([&, i] {
      if (!isMainThread()) ++offMain;
      runOnMain([&, i] {
        allOnMain = allOnMain && isMainThread();
        arrived.push_back(i);
      });
    });
  }
  EXPECT_TRUE(loop_.runUntil([&] { return arrived.size() == kThreads; }, 10));
  EXPECT_EQ(offMain, kThreads);
  EXPECT_TRUE(allOnMain);
}

TEST_P(RunLoopThreadsTest, RunUntilOffTheMainThreadWaitsForTheMainLoop) {
  std::atomic<bool> flag{false};
  std::atomic<bool> sawFlag{false};
  std::atomic<bool> finished{false};
  runInBackground([&] {
    runOnMain([&] { flag = true; });
    sawFlag = loop_.runUntil([&] { return flag.load(); }, 10);
    finished = true;
  });
  EXPECT_TRUE(loop_.runUntil([&] { return finished.load(); }, 10));
  EXPECT_TRUE(sawFlag);
}

TEST_P(RunLoopThreadsTest, AnEndlessPosterStillLetsRunForReturn) {
  std::atomic<bool> stop{false};
  std::function<void()> again = [&] {
    if (!stop) runOnMain(again);
  };
  runOnMain(again);
  loop_.runFor(0.002);
  stop = true;
  loop_.runFor(0);
}

INSTANTIATE_TEST_SUITE_P(Clocks, RunLoopThreadsTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Virtual" : "System"; });

TEST_F(RunLoopTest, VirtualTimeWaitsForBackgroundWorkBeforeJumping) {
  std::vector<std::pair<std::string, double>> log;
  auto timer = Timer::scheduled(1, false, [&] { log.emplace_back("timer", clock_.elapsed()); });
  runInBackground([&] {
    // Real work of a few milliseconds: a loop that jumped at once would fire the timer first.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    runOnMain([&] { log.emplace_back("background", clock_.elapsed()); });
  });
  EXPECT_TRUE(loop_.runUntil([&] { return log.size() == 2; }, 10));
  const std::vector<std::pair<std::string, double>> expected = {{"background", 0}, {"timer", 1}};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(loop_.backgroundWorkInFlight(), 0);
}

TEST_F(RunLoopTest, AStuckBackgroundThreadHoldsVirtualTimeOnlyForTheGracePeriod) {
  loop_.setBackgroundGrace(0.005);
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  runInBackground([&] {
    while (!release) std::this_thread::yield();
    finished = true;
  });
  bool fired = false;
  auto timer = Timer::scheduled(50, false, [&] { fired = true; });
  loop_.runFor(100);
  EXPECT_TRUE(fired);
  EXPECT_EQ(clock_.elapsed(), 100);
  release = true;
  loop_.setBackgroundGrace(5);
  EXPECT_TRUE(loop_.runUntil([&] { return finished.load(); }, 10));
}

// Work that a limit of its own ends (a web page's load) may take a loaded machine longer than
// the short grace: the clock waits for it, and moves on only once the long grace is spent too.
TEST_F(RunLoopTest, SelfLimitedWorkHoldsVirtualTimeForTheLongGrace) {
  struct Case {
    const char* name;
    double selfLimitedGrace;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"within the long grace", 30, {"background", "timer"}},
      {"past the long grace", 0.005, {"timer", "background"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loop_.setBackgroundGrace(0.005);
    loop_.setSelfLimitedGrace(c.selfLimitedGrace);
    std::vector<std::string> log;
    auto activity = std::make_shared<BackgroundActivity>(BackgroundActivity::Limit::Own);
    std::atomic<bool> release{false};
    std::thread worker([&] {
      // Longer than the short grace, and in the second case until the clock has moved.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      while (!release) std::this_thread::yield();
      runOnMain([&log] { log.push_back("background"); });
      activity.reset();
    });
    auto timer = Timer::scheduled(1, false, [&] {
      log.push_back("timer");
      release = true;
    });
    if (c.selfLimitedGrace > 1) release = true;
    EXPECT_TRUE(loop_.runUntil([&] { return !log.empty(); }, 10));
    worker.join();
    loop_.setBackgroundGrace(5);
    loop_.setSelfLimitedGrace(30);
    EXPECT_TRUE(loop_.runUntil([&] { return log.size() == 2; }, 10));
    EXPECT_EQ(log, c.expected);
  }
}

TEST_F(RunLoopTest, TimersAddedFromOtherThreadsFireOnTheMainLoopAtTheirDates) {
  constexpr int kThreads = 4;
  std::vector<double> firedAt(kThreads, -1);
  bool allOnMain = true;
  std::mutex timersMutex;
  std::vector<std::shared_ptr<Timer>> timers;
  for (int i = 0; i < kThreads; ++i) {
    runInBackground([&, i] {
      auto timer = Timer::scheduled(i + 1, false, [&, i] {
        allOnMain = allOnMain && isMainThread();
        firedAt[i] = clock_.elapsed();
      });
      std::lock_guard lock(timersMutex);
      timers.push_back(timer);
    });
  }
  EXPECT_TRUE(loop_.runUntil([&] { return firedAt.back() >= 0; }, 60));
  EXPECT_EQ(firedAt, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_TRUE(allOnMain);
}

TEST_F(RunLoopTest, BackgroundWorkCountsWhileInFlight) {
  std::atomic<bool> release{false};
  std::atomic<int> seenInside{-1};
  {
    BackgroundActivity activity;
    EXPECT_EQ(loop_.backgroundWorkInFlight(), 1);
  }
  EXPECT_EQ(loop_.backgroundWorkInFlight(), 0);
  std::atomic<bool> finished{false};
  runInBackground([&] {
    seenInside = loop_.backgroundWorkInFlight();
    while (!release) std::this_thread::yield();
    finished = true;
  });
  EXPECT_TRUE(loop_.runUntil([&] { return seenInside >= 0; }, 10));
  EXPECT_EQ(seenInside, 1);
  release = true;
  EXPECT_TRUE(loop_.runUntil([&] { return finished.load(); }, 10));
}

TEST_F(RunLoopTest, WhatARunItemHeldIsLetGoOutsideTheLoopsLock) {
  // Letting go of background work takes the loop's lock, as does posting: an item that held
  // either (a web page, whose end does both) must not be let go under that lock.
  class PostsWhenLetGo {
   public:
    PostsWhenLetGo(RunLoop& loop, bool& letGo) : loop_(loop), letGo_(letGo) {}
    ~PostsWhenLetGo() {
      loop_.post([&letGo = letGo_] { letGo = true; });
    }

   private:
    RunLoop& loop_;
    bool& letGo_;
  };
  bool ran = false;
  bool letGo = false;
  loop_.post([activity = std::make_shared<BackgroundActivity>(),
              poster = std::make_shared<PostsWhenLetGo>(loop_, letGo), &ran] { ran = true; });
  // Work an earlier test left running may still be ending on its own thread: the activity's
  // end shows once the count comes back to none, which a stopped loop would never see.
  EXPECT_TRUE(loop_.runUntil(
      [&] { return ran && letGo && loop_.backgroundWorkInFlight() == 0; }, 10));
}

// An outside event loop with one pipe: it counts its turns and drains the pipe when poll saw
// it readable.
class PipeSource : public PollSource {
 public:
  PipeSource() {
    if (pipe(fds_) != 0) throw std::runtime_error("pipe");
  }
  ~PipeSource() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  void signal() { ASSERT_EQ(write(fds_[1], "x", 1), 1); }

  double prepare(std::vector<pollfd>& fds) override {
    ++prepared;
    fds.push_back(pollfd{fds_[0], POLLIN, 0});
    return -1;
  }
  void dispatch(const std::vector<pollfd>& fds) override {
    ++dispatched;
    if (fds.size() != 1 || !(fds[0].revents & POLLIN)) return;
    char byte;
    ASSERT_EQ(read(fds_[0], &byte, 1), 1);
    ++readable;
    onMain = onMain && isMainThread();
    if (onReadable) onReadable();
  }

  int prepared = 0;
  int dispatched = 0;
  int readable = 0;
  bool onMain = true;
  std::function<void()> onReadable;

 private:
  int fds_[2];
};

class RunLoopPollSourceTest : public RunLoopTest {
 protected:
  void SetUp() override { loop_.addPollSource(&source_); }
  void TearDown() override {
    loop_.removePollSource(&source_);
    EXPECT_EQ(source_.prepared, source_.dispatched) << "a prepare without its dispatch";
    RunLoopTest::TearDown();
  }
  PipeSource source_;
};

TEST_F(RunLoopPollSourceTest, ADescriptorMadeReadableElsewhereWakesTheWaitingLoop) {
  runInBackground([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    source_.signal();
  });
  EXPECT_TRUE(loop_.runUntil([&] { return source_.readable == 1; }, 30));
  EXPECT_TRUE(source_.onMain);
}

TEST_F(RunLoopPollSourceTest, WorkThatKeepsPostingDoesNotStarveTheSource) {
  source_.signal();
  std::function<void()> spin = [&] {
    if (source_.readable == 0) loop_.post(spin);
  };
  loop_.post(spin);
  EXPECT_TRUE(loop_.runUntil([&] { return source_.readable == 1; }, 1));
  loop_.runFor(0);
}

TEST_F(RunLoopPollSourceTest, WorkPostedFromAnotherThreadRunsWhileTheLoopWaitsInPoll) {
  std::atomic<bool> ran{false};
  runInBackground([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    runOnMain([&] { ran = true; });
  });
  EXPECT_TRUE(loop_.runUntil([&] { return ran.load(); }, 30));
  EXPECT_EQ(source_.readable, 0);
}

TEST_F(RunLoopPollSourceTest, ADispatchMayTurnTheLoopAgain) {
  bool nestedRan = false;
  source_.onReadable = [&] {
    source_.onReadable = nullptr;
    loop_.post([&] { nestedRan = true; });
    EXPECT_TRUE(loop_.runUntil([&] { return nestedRan; }, 10));
    source_.signal();
  };
  source_.signal();
  EXPECT_TRUE(loop_.runUntil([&] { return source_.readable == 2; }, 10));
  EXPECT_TRUE(nestedRan);
}

TEST_F(RunLoopPollSourceTest, ARemovedSourceIsNoLongerPolled) {
  loop_.removePollSource(&source_);
  source_.signal();
  loop_.runFor(0.01);
  EXPECT_EQ(source_.prepared, 0);
  EXPECT_EQ(source_.readable, 0);
}

}  // namespace
}  // namespace platform
