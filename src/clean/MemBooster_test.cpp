#include "src/clean/MemBooster.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/ApplicationNotifications.h"
#include "src/clean/CleanTestSupport.h"

namespace tidora {
namespace {

using platform::FakeSystemSource;

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kGiB = 1024 * kMiB;

// Records each claim instead of claiming, and holds on the virtual clock.
class RecordingClaimer : public MemoryClaimer {
 public:
  bool claimAndHold(uint64_t bytes, double holdSeconds) override {
    {
      std::lock_guard lock(mutex);
      claims.push_back(bytes);
    }
    platform::sleepFor(holdSeconds);
    return succeed;
  }
  std::vector<uint64_t> recorded() {
    std::lock_guard lock(mutex);
    return claims;
  }
  std::mutex mutex;
  std::vector<uint64_t> claims;
  bool succeed = true;
};

class RecordingDelegate : public MemBoosterDelegate {
 public:
  void boostCompletedWithReleaseMem(uint64_t bytes, double seconds) override {
    released = bytes;
    duration = seconds;
    ++releaseCalls;
  }
  void boostCompletedWithUsedMem(uint64_t used, uint64_t freeMem) override {
    usedAfter = used;
    freeAfter = freeMem;
    ++usedCalls;
  }
  void boostIsNotNeeded() override { ++notNeededCalls; }

  std::atomic<uint64_t> released{0}, usedAfter{0}, freeAfter{0};
  std::atomic<double> duration{0};
  std::atomic<int> releaseCalls{0}, usedCalls{0}, notNeededCalls{0};
};

class MemBoosterTest : public testing::CleanTest {
 protected:
  void SetUp() override {
    CleanTest::SetUp();
    booster().resetForTesting();
    claimer_ = std::make_shared<RecordingClaimer>();
    booster().setClaimer(claimer_);
    MemBooster::Options options;
    options.watermarkMarginBytes = 0;  // the floor is the plain 9 MiB unless a case says so
    booster().setOptions(options);
    delegate_ = std::make_shared<RecordingDelegate>();
    booster().setDelegate(delegate_);
  }
  void TearDown() override {
    booster().setClaimer(std::make_shared<MappedMemoryClaimer>());
    booster().setOptions({});
    booster().resetForTesting();
    CleanTest::TearDown();
  }

  static MemBooster& booster() { return MemBooster::sharedInstance(); }

  void setMemory(uint64_t total, uint64_t freeBytes) {
    fake_->setMemory(FakeSystemSource::memoryWith(total, freeBytes));
  }
  // Runs the main loop until the boost has called back last.
  bool waitForBoost() {
    return platform::RunLoop::main().runUntil([&] { return delegate_->usedCalls > 0; }, 60);
  }

  std::shared_ptr<RecordingClaimer> claimer_;
  std::shared_ptr<RecordingDelegate> delegate_;
};

TEST_F(MemBoosterTest, ClaimLeavesTheFloorFree) {
  struct Case {
    uint64_t free, available, lowWatermark, margin, claim;
  };
  const Case cases[] = {
      // 0.92 of 100 MiB would leave 8 MiB: the claim stops at the 9 MiB floor.
      {100 * kMiB, 100 * kMiB, 0, 0, 91 * kMiB},
      {9 * kMiB, 9 * kMiB, 0, 0, 0},
      {8 * kMiB, 8 * kMiB, 0, 0, 0},
      {1 * kGiB, 1 * kGiB, 0, 0, static_cast<uint64_t>(static_cast<float>(kGiB) * 0.92f)},
      // The kernel's watermark plus the margin raises the floor above 9 MiB.
      {1 * kGiB, 1 * kGiB, 200 * kMiB, 64 * kMiB, 1 * kGiB - 264 * kMiB},
      // Inactive pages the kernel cannot hand out: its own estimate bounds the claim.
      {1 * kGiB, 300 * kMiB, 0, 0, 291 * kMiB},
      {1 * kGiB, 5 * kMiB, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.free / kMiB << " MiB free");
    MemBooster::Options options;
    options.watermarkMarginBytes = c.margin;
    booster().setOptions(options);
    EXPECT_EQ(booster().claimAmount(c.free, c.available, c.lowWatermark), c.claim);
  }
}

TEST_F(MemBoosterTest, UseOfExactlyFortyPercentNeedsNoBoost) {
  setMemory(1000 * kMiB, 600 * kMiB);
  booster().scanAndBoostSecretly();
  EXPECT_EQ(delegate_->notNeededCalls, 1);  // synchronously, on the calling thread
  EXPECT_FALSE(booster().isBoosting());
  EXPECT_TRUE(claimer_->recorded().empty());
  EXPECT_TRUE(platform::UserDefaults::standard().boolForKey("mb_iosvf"));
  EXPECT_FALSE(platform::UserDefaults::standard().boolForKey("mb_ssf"));
}

TEST_F(MemBoosterTest, RoundCountBySizeClassAndUse) {
  struct Case {
    uint64_t total, freeBytes;
    size_t rounds;
  };
  const Case cases[] = {
      {512 * kMiB, 200 * kMiB, 3},  // size class 1: always three rounds
      {1 * kGiB, 600 * kMiB, 2},    // larger and less than half used
      {1 * kGiB, 400 * kMiB, 3},    // larger and at least half used
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.total / kMiB << " MiB, " << c.freeBytes / kMiB);
    booster().resetForTesting();
    claimer_->claims.clear();
    delegate_ = std::make_shared<RecordingDelegate>();
    booster().setDelegate(delegate_);
    setMemory(c.total, c.freeBytes);
    booster().scanAndBoostSecretly();
    ASSERT_TRUE(waitForBoost());
    EXPECT_EQ(claimer_->recorded().size(), c.rounds);
    EXPECT_EQ(delegate_->releaseCalls, 1);
  }
}

TEST_F(MemBoosterTest, RoundsStopAfterSixSeconds) {
  setMemory(512 * kMiB, 200 * kMiB);
  MemBooster::Options options;
  options.watermarkMarginBytes = 0;
  options.holdSeconds = 4;  // rounds start at 0 s and 4 s; at 8 s the bound has passed
  booster().setOptions(options);
  booster().scanAndBoostSecretly();
  ASSERT_TRUE(waitForBoost());
  EXPECT_EQ(claimer_->recorded().size(), 2u);
  EXPECT_DOUBLE_EQ(delegate_->duration, 8.0);
}

TEST_F(MemBoosterTest, NothingToClaimStillCallsBothCallbacks) {
  setMemory(512 * kMiB, 9 * kMiB);
  booster().scanAndBoostSecretly();
  ASSERT_TRUE(waitForBoost());
  EXPECT_TRUE(claimer_->recorded().empty());
  EXPECT_EQ(delegate_->releaseCalls, 1);
  EXPECT_EQ(delegate_->usedCalls, 1);
  EXPECT_FALSE(booster().isBoosting());
}

TEST_F(MemBoosterTest, FailedClaimEndsTheRoundsButTheBoostCompletes) {
  setMemory(512 * kMiB, 200 * kMiB);
  claimer_->succeed = false;
  booster().scanAndBoostSecretly();
  ASSERT_TRUE(waitForBoost());
  EXPECT_EQ(claimer_->recorded().size(), 1u);
  EXPECT_EQ(delegate_->releaseCalls, 1);
}

// A screen that goes away mid-boost leaves the engine the last reference: it must still be
// destroyed on the main thread, where its views live.
TEST_F(MemBoosterTest, ADelegateLeftToTheEngineIsDestroyedOnTheMainThread) {
  struct GatedClaimer : MemoryClaimer {
    bool claimAndHold(uint64_t, double) override {
      entered = true;
      while (!open) std::this_thread::yield();
      return false;
    }
    std::atomic<bool> entered{false}, open{false};
  };
  struct Screen : MemBoosterDelegate {
    explicit Screen(std::atomic<int>* where) : where(where) {}
    ~Screen() override { *where = platform::isMainThread() ? 1 : 2; }
    std::atomic<int>* where;
  };
  std::atomic<int> destroyedOn{0};
  auto gate = std::make_shared<GatedClaimer>();
  booster().setClaimer(gate);
  auto screen = std::make_shared<Screen>(&destroyedOn);
  booster().setDelegate(screen);
  setMemory(512 * kMiB, 200 * kMiB);

  booster().scanAndBoostSecretly();
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return gate->entered.load(); }, 60));
  screen.reset();
  gate->open = true;
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return destroyedOn != 0; }, 60));
  EXPECT_EQ(destroyedOn, 1);
}

TEST_F(MemBoosterTest, TwoQuickScansGiveOneBoost) {
  setMemory(512 * kMiB, 200 * kMiB);
  booster().scanAndBoostSecretly();
  booster().scanAndBoostSecretly();
  ASSERT_TRUE(waitForBoost());
  platform::RunLoop::main().runFor(10);
  EXPECT_EQ(claimer_->recorded().size(), 3u);
  EXPECT_EQ(delegate_->releaseCalls, 1);
  EXPECT_EQ(delegate_->usedCalls, 1);
  EXPECT_EQ(delegate_->notNeededCalls, 0);
}

TEST_F(MemBoosterTest, AfterSnapshotIsWhatWasMeasured) {
  // Memory use grows during the boost: the figures after are worse than before.
  std::atomic<int> readings{0};
  fake_->setMemoryFunction([&]() -> std::optional<platform::MemoryInfo> {
    uint64_t freeBytes = readings++ < 2 ? 200 * kMiB : 100 * kMiB;
    return FakeSystemSource::memoryWith(512 * kMiB, freeBytes);
  });
  booster().scanAndBoostSecretly();
  ASSERT_TRUE(waitForBoost());
  // Nothing was freed, and that is not a wrapped-around enormous number.
  EXPECT_EQ(delegate_->released, 0u);
  // A used share of 0.8 after the boost is stored as measured, not replaced by a drawn one.
  EXPECT_EQ(delegate_->usedAfter, 412 * kMiB);
  EXPECT_EQ(delegate_->freeAfter, 100 * kMiB);
  EXPECT_EQ(booster().usedMemBytesAfter(), 412 * kMiB);
}

TEST_F(MemBoosterTest, ReleasedMemoryIsTheDropInUse) {
  std::atomic<int> readings{0};
  fake_->setMemoryFunction([&]() -> std::optional<platform::MemoryInfo> {
    uint64_t freeBytes = readings++ < 2 ? 200 * kMiB : 350 * kMiB;
    return FakeSystemSource::memoryWith(512 * kMiB, freeBytes);
  });
  booster().scanAndBoostSecretly();
  ASSERT_TRUE(waitForBoost());
  EXPECT_EQ(delegate_->released, 150 * kMiB);
}

TEST_F(MemBoosterTest, FiguresShownFollowTheFlags) {
  setMemory(512 * kMiB, 200 * kMiB);  // live: 312 MiB used
  auto& defaults = platform::UserDefaults::standard();
  struct Case {
    bool boosted, showSnapshot;
    uint64_t usedBefore, freeBefore, usedAfter, freeAfter;
    uint64_t expectUsed, expectFree;
  };
  const Case cases[] = {
      // Boosted, after snapshot present: the after snapshot.
      {true, false, 100, 1, 30 * kMiB, 40 * kMiB, 30 * kMiB, 40 * kMiB},
      // Boosted but no boost finished in this process: live figures, before not considered.
      {true, true, 100 * kMiB, 5 * kMiB, 0, 0, 312 * kMiB, 200 * kMiB},
      // Showing the snapshot once a boost finished: the before snapshot.
      {false, true, 100 * kMiB, 5 * kMiB, 0, 7, 100 * kMiB, 5 * kMiB},
      // Showing the snapshot while the first boost still runs: live figures.
      {false, true, 100 * kMiB, 5 * kMiB, 0, 0, 312 * kMiB, 200 * kMiB},
      {false, false, 100 * kMiB, 5 * kMiB, 1, 1, 312 * kMiB, 200 * kMiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "boosted " << c.boosted << " ssf " << c.showSnapshot
                                      << " after " << c.usedAfter << "/" << c.freeAfter);
    defaults.setBool("mb_ib", c.boosted);
    defaults.setBool("mb_ssf", c.showSnapshot);
    booster().setUsedMemBytesBefore(c.usedBefore);
    booster().setFreeMemBytesBefore(c.freeBefore);
    booster().setUsedMemBytesAfter(c.usedAfter);
    booster().setFreeMemBytesAfter(c.freeAfter);
    uint64_t used = 0, freeMem = 0;
    booster().getUsedMem(used, freeMem);
    EXPECT_EQ(used, c.expectUsed);
    EXPECT_EQ(freeMem, c.expectFree);
  }
}

TEST_F(MemBoosterTest, PublicBoostShowsAfterSnapshotUntilBackground) {
  setMemory(512 * kMiB, 200 * kMiB);
  booster().scanAndBoostSecretly();
  ASSERT_TRUE(waitForBoost());
  booster().boostPublicly();
  auto& defaults = platform::UserDefaults::standard();
  EXPECT_TRUE(defaults.boolForKey("mb_ib"));
  EXPECT_TRUE(defaults.boolForKey("mb_ssf"));
  EXPECT_TRUE(defaults.boolForKey("mb_iosvf"));

  // A repeated scan sees the after snapshot, not the live figures: an optimal snapshot means
  // no second boost even though live use is high.
  booster().setUsedMemBytesAfter(112 * kMiB);
  booster().setFreeMemBytesAfter(400 * kMiB);
  booster().scanAndBoostSecretly();
  EXPECT_EQ(delegate_->notNeededCalls, 1);

  platform::NotificationCenter::defaultCenter().post(
      platform::ui::kApplicationDidEnterBackgroundNotification, nullptr, {});
  EXPECT_FALSE(defaults.boolForKey("mb_ib"));
  EXPECT_FALSE(defaults.boolForKey("mb_ssf"));
  EXPECT_TRUE(defaults.boolForKey("mb_iosvf"));
}

TEST(MemBoosterHelperTest, FormatsMegabytesWithOneDecimal) {
  EXPECT_EQ(MemBoosterHelper::getMemInMB(0), "0.0 MB");
  EXPECT_EQ(MemBoosterHelper::getMemInMB(1536 * 1024), "1.5 MB");
}

}  // namespace
}  // namespace tidora
