#include "sdk/analytics/MAIReachabilityChecker.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/ReachabilityWatcher.h"
#include "sdk/analytics/MAILog.h"

namespace tidora {
namespace {

constexpr double kWait = 5.0;

struct RecordingDelegate : MAIReachabilityDelegate {
  void reachabilityStatusChanged(MAIReachabilityChecker&, int status) override {
    statuses.push_back(status);
  }
  std::vector<int> statuses;
};

TEST(MAIReachabilityCheckerTest, StatusFromFlags) {
  struct Case {
    uint32_t flags;
    int status;
  };
  const Case cases[] = {
      {0x0, 1},  {0x2, 2},  {0x40002, 3}, {0x6, 1},     {0xE, 2},     {0x26, 2},
      {0x1E, 1}, {0x3E, 1}, {0x4000E, 3}, {0x40000, 1}, {0x20002, 2}, {0x10000, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MAIReachabilityChecker::statusForFlags(c.flags), c.status) << std::hex << c.flags;
  }
}

class MAIReachabilityWatchTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::ReachabilityWatcher::setOverrideForTesting(std::nullopt); }

  // Sets every watcher's word and lets the main loop deliver what changed.
  void setFlags(uint32_t flags) {
    platform::ReachabilityWatcher::setOverrideForTesting(flags);
    platform::RunLoop::main().runUntil([] { return platform::RunLoop::main().pendingCount() == 0; },
                                       kWait);
  }

  std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
};

TEST_F(MAIReachabilityWatchTest, TheDelegateHearsEachChangeOfStatus) {
  platform::ReachabilityWatcher::setOverrideForTesting(0);
  auto checker = MAIReachabilityChecker::create(delegate_, "collector.tidora.invalid");
  ASSERT_TRUE(checker);
  EXPECT_EQ(checker->reachabilityStatus(), 0);
  ASSERT_TRUE(checker->start());
  EXPECT_TRUE(checker->isActive());
  EXPECT_TRUE(checker->start());

  struct Step {
    uint32_t flags;
    std::vector<int> heard;
  };
  const Step steps[] = {
      {0x0, {1}},  // the word at the start
      {0x2, {1, 2}},
      {0x20002, {1, 2}},  // another word, the same status: not told again
      {0x40002, {1, 2, 3}},
      {0x0, {1, 2, 3, 1}},
      {0x6, {1, 2, 3, 1}},  // connection required: still not reachable
      {0xE, {1, 2, 3, 1, 2}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.flags);
    setFlags(step.flags);
    EXPECT_EQ(delegate_->statuses, step.heard);
  }

  // A stop forgets the status, so the first report after a new start is told even when it is
  // the status from before.
  checker->stop();
  EXPECT_FALSE(checker->isActive());
  EXPECT_EQ(checker->reachabilityStatus(), 0);
  setFlags(0x0);
  EXPECT_EQ(delegate_->statuses.size(), 5u);
  ASSERT_TRUE(checker->start());
  setFlags(0xE);
  EXPECT_EQ(delegate_->statuses, (std::vector<int>{1, 2, 3, 1, 2, 2}));
}

// An owner that waits to hear the host is reachable must hear it when the host never stopped
// being so: the word as it is at the start is reported, after the call, and only while the watch
// it was taken for still runs.
TEST_F(MAIReachabilityWatchTest, TheStatusAtTheStartIsReportedOnALaterTurn) {
  platform::ReachabilityWatcher::setOverrideForTesting(0x2);
  auto checker = MAIReachabilityChecker::create(delegate_, "127.0.0.1");
  ASSERT_TRUE(checker->start());
  EXPECT_TRUE(delegate_->statuses.empty());
  setFlags(0x2);
  EXPECT_EQ(delegate_->statuses, std::vector<int>{2});

  checker->stop();
  ASSERT_TRUE(checker->start());
  checker->stop();
  setFlags(0x2);
  EXPECT_EQ(delegate_->statuses, std::vector<int>{2});
  EXPECT_EQ(checker->reachabilityStatus(), 0);
}

TEST_F(MAIReachabilityWatchTest, WithoutADelegateTheFlagsAreOnlyLogged) {
  platform::testing::CapturedSystemLog log;
  platform::ReachabilityWatcher::setOverrideForTesting(0);
  auto checker = MAIReachabilityChecker::create({}, "collector.tidora.invalid");
  ASSERT_TRUE(checker->start());
  setFlags(0);  // the start's report, before the debug flag is on
  MAILog::setDebug(true);
  setFlags(0x2);
  MAILog::setDebug(false);
  EXPECT_EQ(checker->reachabilityStatus(), 2);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("DEBUG: Reachability flags update: 0X000002"), std::string::npos)
      << log.lines()[0];

  // A checker that goes away takes its watch with it: later changes reach nobody.
  checker.reset();
  setFlags(0x0);
}

// A table whose calls fail where the test says, counting what it was asked.
struct FakeApi {
  static inline bool createFails = false, callbackFails = false, scheduleFails = false;
  static inline int created = 0, released = 0, unscheduled = 0;
  static void reset() {
    createFails = callbackFails = scheduleFails = false;
    created = released = unscheduled = 0;
  }
  static constexpr MAIReachabilityApi table{
      [](const char*) -> void* { return createFails ? nullptr : (++created, &created); },
      [](void*, MAIReachabilityApi::Callback, void*) { return !callbackFails; },
      [](void*) { return !scheduleFails; },
      [](void*) { return ++unscheduled, true; },
      [](void*) { ++released; },
  };
};

TEST(MAIReachabilityCheckerTest, APlatformCallThatFailsLeavesTheCheckerStopped) {
  platform::testing::CapturedSystemLog log;
  EXPECT_EQ(MAIReachabilityChecker::create({}, ""), nullptr);
  EXPECT_NE(log.lines().at(0).find("ERROR: Invalid host specified."), std::string::npos);

  struct Case {
    bool createFails, callbackFails, scheduleFails;
    bool started;
    int released;
  };
  const Case cases[] = {
      {true, false, false, false, 0},
      {false, true, false, false, 1},
      {false, false, true, false, 1},
      {false, false, false, true, 0},
  };
  for (const Case& c : cases) {
    FakeApi::reset();
    FakeApi::createFails = c.createFails;
    FakeApi::callbackFails = c.callbackFails;
    FakeApi::scheduleFails = c.scheduleFails;
    auto checker = MAIReachabilityChecker::create({}, "host");
    checker->setReachabilityApi(&FakeApi::table);
    EXPECT_EQ(checker->start(), c.started);
    EXPECT_EQ(checker->isActive(), c.started);
    EXPECT_EQ(FakeApi::released, c.released);
  }
  // The table cannot change under a running watch.
  FakeApi::reset();
  auto checker = MAIReachabilityChecker::create({}, "host");
  checker->setReachabilityApi(&FakeApi::table);
  ASSERT_TRUE(checker->start());
  log.clear();
  checker->setReachabilityApi(&MAIReachabilityApi::platformDefault());
  EXPECT_EQ(checker->reachabilityApi(), &FakeApi::table);
  EXPECT_NE(log.lines().at(0).find("Cannot change reachability API while reachability running; "
                                   "call stop first."),
            std::string::npos);
  checker.reset();
  EXPECT_EQ(FakeApi::unscheduled, 1);
  EXPECT_EQ(FakeApi::released, 1);
}

}  // namespace
}  // namespace tidora
