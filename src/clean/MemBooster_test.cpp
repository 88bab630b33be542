#include "src/clean/MemBooster.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/ApplicationNotifications.h"
#include "src/clean/CleanTestSupport.h"
#include "src/clean/SandboxLock.h"

namespace tidora {
namespace {

using platform::FakeSystemSource;

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kGiB = 1024 * kMiB;

// Records each claim instead of claiming. A claim goes in eight steps of stepSeconds each,
// asking between them as the real claimer does, and holds on the virtual clock, woken as the
// real hold is when the claim's watch stops it.
class RecordingClaimer : public MemoryClaimer {
 public:
  static constexpr int kSteps = 8;

  ClaimResult claimAndHold(uint64_t bytes, double holdSeconds,
                           const KeepClaiming& keepClaiming) override {
    {
      std::lock_guard lock(mutex);
      claims.push_back(bytes);
    }
    if (!succeed) return {ClaimEnd::Refused, 0};
    for (int step = 1; step <= kSteps; ++step) {
      platform::sleepFor(stepSeconds);
      if (onStep) onStep();
      if (keepClaiming && !keepClaiming()) return {ClaimEnd::Stopped, bytes / kSteps * step};
    }
    keepClaiming.holdBegins();
    keepClaiming.holdFor(holdSeconds);
    if (onRelease) onRelease(bytes);
    if (keepClaiming && !keepClaiming()) return {ClaimEnd::Stopped, bytes};
    return {ClaimEnd::Held, bytes};
  }
  std::vector<uint64_t> recorded() {
    std::lock_guard lock(mutex);
    return claims;
  }
  std::mutex mutex;
  std::vector<uint64_t> claims;
  bool succeed = true;
  double stepSeconds = 0;
  std::function<void()> onStep;             // after each step is backed
  std::function<void(uint64_t)> onRelease;  // when a held claim is given back
};

class RecordingDelegate : public MemBoosterDelegate {
 public:
  void boostStarted(uint64_t used, uint64_t freeMem) override {
    usedBefore = used;
    freeBefore = freeMem;
  }
  void boostEndedEarly(const BoostEarlyEnd& end) override {
    std::lock_guard lock(mutex);
    earlyEnds.push_back(end);
  }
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
  void boostIsBusy() override { ++busyCalls; }

  std::vector<BoostEarlyEnd> early() {
    std::lock_guard lock(mutex);
    return earlyEnds;
  }

  std::atomic<uint64_t> usedBefore{0}, freeBefore{0};
  std::atomic<uint64_t> released{0}, usedAfter{0}, freeAfter{0};
  std::atomic<double> duration{0};
  std::atomic<int> releaseCalls{0}, usedCalls{0}, notNeededCalls{0}, busyCalls{0};
  std::mutex mutex;
  std::vector<BoostEarlyEnd> earlyEnds;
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
  // A fresh engine, claimer record and delegate, for each case of a table.
  void freshBoost() {
    booster().resetForTesting();
    claimer_->claims.clear();
    delegate_ = std::make_shared<RecordingDelegate>();
    booster().setDelegate(delegate_);
  }
  // Runs the main loop until the boost has called back last.
  bool waitForBoost() {
    return platform::RunLoop::main().runUntil([&] { return delegate_->usedCalls > 0; }, 60);
  }

  std::shared_ptr<RecordingClaimer> claimer_;
  std::shared_ptr<RecordingDelegate> delegate_;
};

// A machine's figures in MiB, for the claim cases.
struct Machine {
  uint64_t free = 0, activeFile = 0, inactiveFile = 0, inactiveAnon = 0, swapFree = 0;
  uint64_t available = 0, lowWatermark = 0;
};

platform::MemoryInfo memoryOf(const Machine& m) {
  platform::MeminfoFigures kb;
  kb.memTotalKb = 16 * 1024 * 1024;
  kb.memFreeKb = m.free * 1024;
  kb.activeFileKb = m.activeFile * 1024;
  kb.inactiveFileKb = m.inactiveFile * 1024;
  kb.inactiveAnonKb = m.inactiveAnon * 1024;
  kb.swapFreeKb = m.swapFree * 1024;
  kb.memAvailableKb = m.available * 1024;
  return platform::makeMemoryInfo(kb, 4096, m.lowWatermark * 256);
}

TEST_F(MemBoosterTest, ClaimReachesIntoTheCacheAndLeavesTheFloor) {
  struct Case {
    const char* name;
    Machine machine;
    uint64_t margin;  // MiB
    double claim;     // MiB
  };
  const Case cases[] = {
      // Beyond MemFree and the inactive cache: the kernel must shrink the active cache.
      {"large active cache and much free", {6144, 8192, 512, 0, 0, 14848, 64}, 256, 0.92 * 14848},
      {"inactive cache only", {2048, 0, 6144, 0, 0, 8192, 0}, 0, 0.92 * 8192},
      {"no cache", {3072, 0, 0, 0, 0, 3072, 0}, 0, 0.92 * 3072},
      // Idle anonymous pages count only into free swap; the kernel's estimate still bounds it.
      {"no swap", {1024, 8192, 0, 2048, 0, 9216, 0}, 0, 0.92 * 9216},
      {"swap", {1024, 8192, 0, 2048, 2048, 9216, 0}, 0, 9216 - 9},
      // Mapped or dirty cache the kernel cannot drop: its own estimate less the floor.
      {"little of the cache can go", {1024, 8192, 0, 0, 0, 2048, 64}, 256, 2048 - 320},
      {"estimate under the floor", {1024, 8192, 0, 0, 0, 300, 64}, 256, 0},
      // 0.92 of 100 MiB would leave 8 MiB: the claim stops at the 9 MiB floor.
      {"just above the plain floor", {100, 0, 0, 0, 0, 100, 0}, 0, 91},
      {"at the plain floor", {9, 0, 0, 0, 0, 9, 0}, 0, 0},
      // The low watermark plus the margin is the floor: 400 - 320 MiB.
      {"just above the watermark floor", {400, 0, 0, 0, 0, 400, 64}, 256, 80},
      {"under the watermark floor", {300, 0, 0, 0, 0, 300, 64}, 256, 0},
  };
  for (const Case& c : cases) {
    MemBooster::Options options;
    options.watermarkMarginBytes = c.margin * kMiB;
    booster().setOptions(options);
    EXPECT_NEAR(static_cast<double>(booster().claimAmount(memoryOf(c.machine))) / kMiB, c.claim,
                1.0)
        << c.name;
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
    freshBoost();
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
  const auto early = delegate_->early();
  ASSERT_EQ(early.size(), 1u);
  EXPECT_EQ(early[0].reason, BoostStop::TimeLimit);
  EXPECT_EQ(early[0].round, 3);
  EXPECT_EQ(early[0].roundCount, 3);
  EXPECT_DOUBLE_EQ(early[0].elapsedSeconds, 8.0);
}

TEST_F(MemBoosterTest, NothingToClaimStillCallsBothCallbacks) {
  setMemory(512 * kMiB, 9 * kMiB);
  booster().scanAndBoostSecretly();
  ASSERT_TRUE(waitForBoost());
  EXPECT_TRUE(claimer_->recorded().empty());
  EXPECT_EQ(delegate_->releaseCalls, 1);
  EXPECT_EQ(delegate_->usedCalls, 1);
  EXPECT_FALSE(booster().isBoosting());
  const auto early = delegate_->early();
  ASSERT_EQ(early.size(), 1u);
  EXPECT_EQ(early[0].reason, BoostStop::FloorReached);
  EXPECT_EQ(early[0].round, 1);
}

TEST_F(MemBoosterTest, FailedClaimEndsTheRoundsButTheBoostCompletes) {
  setMemory(512 * kMiB, 200 * kMiB);
  claimer_->succeed = false;
  booster().scanAndBoostSecretly();
  ASSERT_TRUE(waitForBoost());
  EXPECT_EQ(claimer_->recorded().size(), 1u);
  EXPECT_EQ(delegate_->releaseCalls, 1);
  const auto early = delegate_->early();
  ASSERT_EQ(early.size(), 1u);
  EXPECT_EQ(early[0].reason, BoostStop::ClaimFailed);
  EXPECT_EQ(early[0].round, 1);
  EXPECT_EQ(early[0].plannedBytes, claimer_->recorded()[0]);
  EXPECT_EQ(early[0].claimedBytes, 0u);
}

// A screen that goes away mid-boost leaves the engine the last reference: it must still be
// destroyed on the main thread, where its views live.
TEST_F(MemBoosterTest, ADelegateLeftToTheEngineIsDestroyedOnTheMainThread) {
  struct GatedClaimer : MemoryClaimer {
    ClaimResult claimAndHold(uint64_t, double, const KeepClaiming&) override {
      entered = true;
      while (!open) std::this_thread::yield();
      return {};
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
  EXPECT_TRUE(delegate_->early().empty());  // every round ran
}

// Each round watches the kernel's "full" stall total from its own start: clean cache dropping
// costs some stall in every round, more the more cache the claim must take, thrashing costs
// much in one.
TEST_F(MemBoosterTest, MemoryStallsEndTheRoundsClaim) {
  constexpr uint64_t kGiB = 1024 * kMiB;
  struct Case {
    const char* name;
    bool pressureFile;
    uint64_t cacheGiB;         // inactive cache on a 16 GiB machine with 1 GiB free
    uint64_t stallPerStep[3];  // microseconds added after each of a round's eight steps
    size_t claims;
    uint64_t lastClaimedEighths;          // of the last round's planned amount
    std::optional<uint64_t> stallMicros;  // when the guard ended the boost
  };
  const Case cases[] = {
      {"no pressure file: the floor alone", false, 0, {900'000, 900'000, 900'000}, 3, 8, {}},
      {"a little stall in every round", true, 0, {30'000, 30'000, 30'000}, 3, 8, {}},
      {"exactly the bound in a round", true, 0, {31'250, 31'250, 31'250}, 3, 8, {}},
      {"thrashing in the second round", true, 0, {0, 100'000, 0}, 2, 3, 300'000},
      {"thrashing from the first step", true, 0, {400'000, 0, 0}, 1, 1, 400'000},
      // 0.92 of 7 GiB leaves 5.44 GiB to take from the cache: 1.61 s allowed in a round.
      {"dropping much cache", true, 6, {200'000, 200'000, 200'000}, 3, 8, {}},
      {"thrashing while dropping cache", true, 6, {0, 0, 1'000'000}, 3, 2, 2'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshBoost();
    // Use at 0.5 or more: three rounds.
    fake_->setMemory(FakeSystemSource::memoryWith(16 * kGiB, 1 * kGiB, c.cacheGiB * kGiB));
    std::atomic<uint64_t> stall{5'000'000};
    std::atomic<int> steps{0};
    if (c.pressureFile) {
      fake_->setMemoryPressureFunction([&]() -> std::optional<platform::MemoryPressure> {
        return platform::MemoryPressure{stall * 2, stall};
      });
    } else {
      fake_->setMemoryPressure(std::nullopt);
    }
    claimer_->onStep = [&] { stall += c.stallPerStep[steps++ / RecordingClaimer::kSteps]; };

    booster().scanAndBoostSecretly();
    ASSERT_TRUE(waitForBoost());
    const auto claims = claimer_->recorded();
    ASSERT_EQ(claims.size(), c.claims);
    const auto early = delegate_->early();
    if (!c.stallMicros) {
      EXPECT_TRUE(early.empty());
      continue;
    }
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early[0].reason, BoostStop::PressureStall);
    EXPECT_EQ(early[0].round, static_cast<int>(c.claims));
    EXPECT_EQ(early[0].stallMicros, *c.stallMicros);
    EXPECT_EQ(early[0].plannedBytes, claims.back());
    EXPECT_EQ(early[0].claimedBytes, claims.back() / 8 * c.lastClaimedEighths);
  }
  claimer_->onStep = nullptr;
  fake_->setMemoryPressureFunction(nullptr);
}

// While a round claims and holds, another program may take the memory the claim left, or stall
// waiting for it: the claim ends at once (while claiming at its next step, while holding without
// waiting out the hold), no round follows, and the boost still completes with its figures.
TEST_F(MemBoosterTest, AnotherProgramsNeedEndsTheClaimAtOnce) {
  // Each claim takes eight steps of 0.1 s and holds for 1 s: round 1 claims until 0.8 s and
  // holds until 1.8 s, round 2 claims until 2.6 s and holds until 3.6 s, round 3 ends at 5.4 s.
  struct Case {
    const char* name;
    std::optional<double> availableFallsAt;     // seconds into the boost
    uint64_t availableAfter;                    // MiB of MemAvailable from then on
    std::optional<std::vector<double>> stalls;  // seconds into the boost; nullopt: no trigger
    size_t claims;
    uint64_t lastClaimedEighths;
    std::optional<BoostStop> reason;
    double endsBy;  // seconds into the boost
  };
  const Case cases[] = {
      {"nothing happens", {}, 0, std::vector<double>{}, 3, 8, {}, 5.4},
      {"MemAvailable falls while round 2 claims", 2.05, 100, std::vector<double>{}, 2, 3,
       BoostStop::MemoryTaken, 2.15},
      {"MemAvailable falls during the first hold, no trigger",
       1.2,
       100,
       {},
       1,
       8,
       BoostStop::MemoryTaken,
       1.25},
      {"MemAvailable at the floor is not under it", 4.8, 128, {}, 3, 8, {}, 5.4},
      {"programs stall during the second hold",
       {},
       0,
       std::vector<double>{2.9},
       2,
       8,
       BoostStop::ProgramsStalled,
       2.95},
      {"stalls while claiming are the claim's own",
       {},
       0,
       std::vector<double>{0.3, 2.0, 3.7},
       3,
       8,
       {},
       5.4},
  };
  MemBooster::Options options;
  options.watermarkMarginBytes = 256 * kMiB;  // the claim leaves 256 MiB, the watch 128 MiB
  booster().setOptions(options);
  claimer_->stepSeconds = 0.1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshBoost();
    const double begin = platform::Clock::current().seconds();
    // 16 GiB with 1 GiB free and 6 GiB of cache: use above 0.5, three rounds of 6.44 GiB.
    fake_->setMemoryFunction([&]() -> std::optional<platform::MemoryInfo> {
      platform::MemoryInfo memory = FakeSystemSource::memoryWith(16 * kGiB, 1 * kGiB, 6 * kGiB);
      if (c.availableFallsAt &&
          platform::Clock::current().seconds() >= begin + *c.availableFallsAt) {
        memory.availablePages = c.availableAfter * kMiB / memory.pageSize;
      }
      return memory;
    });
    std::optional<std::vector<double>> stalls = c.stalls;
    if (stalls) {
      for (double& at : *stalls) at += begin;
    }
    fake_->setPressureEvents(stalls);

    booster().scanAndBoostSecretly();
    ASSERT_TRUE(waitForBoost());
    EXPECT_EQ(delegate_->releaseCalls, 1);
    EXPECT_LE(delegate_->duration, c.endsBy + 1e-3);
    const auto claims = claimer_->recorded();
    ASSERT_EQ(claims.size(), c.claims);
    EXPECT_EQ(claims.back(), static_cast<uint64_t>(0.92f * static_cast<float>(7 * kGiB)));
    const auto early = delegate_->early();
    if (!c.reason) {
      EXPECT_TRUE(early.empty());
      continue;
    }
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early[0].reason, *c.reason);
    EXPECT_EQ(early[0].round, static_cast<int>(c.claims));
    EXPECT_EQ(early[0].plannedBytes, claims.back());
    EXPECT_EQ(early[0].claimedBytes, claims.back() / 8 * c.lastClaimedEighths);
    if (c.reason == BoostStop::MemoryTaken) {
      EXPECT_EQ(early[0].availableBytes, c.availableAfter * kMiB);
      EXPECT_EQ(early[0].availableFloorBytes, 128 * kMiB);
    }
  }
  claimer_->stepSeconds = 0;
  fake_->setMemoryFunction(nullptr);
  fake_->setPressureEvents(std::nullopt);
}

TEST_F(MemBoosterTest, ABoostOfTheSandboxInAnotherProcessKeepsTheScanOut) {
  setMemory(512 * kMiB, 200 * kMiB);  // worth a boost
  // A second open of the lock file conflicts exactly as another process's would.
  SandboxLock other = SandboxLock::tryAcquire(MemBooster::kBoostLockName);
  ASSERT_EQ(other.state(), SandboxLock::State::kHeld);
  booster().scanAndBoostSecretly();
  EXPECT_EQ(delegate_->busyCalls, 1);  // synchronously, on the calling thread
  EXPECT_FALSE(booster().isBoosting());
  // Nothing measured, nothing switched to the snapshot.
  EXPECT_EQ(booster().usedMemBytesBefore(), 0u);
  EXPECT_FALSE(platform::UserDefaults::standard().boolForKey("mb_ssf"));
  EXPECT_TRUE(claimer_->recorded().empty());

  other.release();
  booster().scanAndBoostSecretly();
  ASSERT_TRUE(waitForBoost());
  EXPECT_EQ(delegate_->busyCalls, 1);
  EXPECT_FALSE(claimer_->recorded().empty());
  // A finished boost leaves the lock to the next one.
  EXPECT_EQ(SandboxLock::tryAcquire(MemBooster::kBoostLockName).state(), SandboxLock::State::kHeld);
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

// The freed figure is the drop in use by the app's measure, taken once the claim is out of this
// process: active cache the claim forced out counts, the booster's own pages never do.
TEST_F(MemBoosterTest, FreedMemoryIsWhatTheClaimMadeTheKernelGiveBack) {
  struct Case {
    const char* name;
    uint64_t activeCacheAfter;  // MiB, of 3072 before
    uint64_t otherUseGrowth;    // MiB that another program took meanwhile
    bool ownFigure;             // whether the source tells this process's own memory
    // Own-memory readings after a release that still show 1 GiB of the claim.
    int readingsStillHoldingClaim;
    uint64_t freed;  // MiB
  };
  const Case cases[] = {
      {"active cache turns free", 1024, 0, true, 0, 2048},
      {"use grew more than the cache shrank", 2816, 512, true, 0, 0},
      {"the kernel reports the claim freed a little later", 1024, 0, true, 5, 2048},
      {"the claim still counted when the wait is over", 1024, 0, true, 1000, 2048},
      {"no own figure: read at once", 1024, 0, false, 0, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    booster().resetForTesting();
    delegate_ = std::make_shared<RecordingDelegate>();
    booster().setDelegate(delegate_);
    // 8 GiB: 1 GiB free, 512 MiB inactive cache, 3 GiB active cache, the rest programs'.
    std::atomic<bool> boosted{false};
    std::atomic<uint64_t> held{0};
    std::atomic<int> lagging{0};
    fake_->setMemoryFunction([&]() -> std::optional<platform::MemoryInfo> {
      platform::MeminfoFigures kb;
      const uint64_t cache = boosted ? c.activeCacheAfter : 3072;
      const uint64_t programs = 3584 + (boosted ? c.otherUseGrowth : 0) + held / kMiB;
      kb.memTotalKb = 8192 * 1024;
      kb.activeFileKb = cache * 1024;
      kb.inactiveFileKb = kb.inactiveKb = 512 * 1024;
      kb.activeAnonKb = programs * 1024;
      kb.activeKb = kb.activeFileKb + kb.activeAnonKb;
      kb.memFreeKb = (8192 - 512 - cache - programs) * 1024;
      kb.memAvailableKb = kb.memFreeKb + kb.inactiveFileKb + kb.activeFileKb;
      return platform::makeMemoryInfo(kb, 4096, 0);
    });
    if (c.ownFigure) {
      fake_->setOwnAnonymousBytesFunction([&]() -> std::optional<uint64_t> {
        if (held > 0 && lagging-- <= 0) held = 0;
        return 40 * kMiB + held;
      });
    } else {
      fake_->setOwnAnonymousBytes(std::nullopt);
    }
    // The claim's pages leave the figures only when the kernel has counted them out.
    claimer_->onRelease = [&](uint64_t) {
      boosted = true;
      held = c.readingsStillHoldingClaim > 0 ? 1024 * kMiB : 0;
      lagging = c.readingsStillHoldingClaim;
    };

    booster().scanAndBoostSecretly();
    ASSERT_TRUE(waitForBoost());
    EXPECT_EQ(delegate_->released, c.freed * kMiB);
    // The figures before and after agree with the freed figure, or show use grown.
    if (c.freed > 0) {
      EXPECT_EQ(delegate_->freeAfter - delegate_->freeBefore, c.freed * kMiB);
      EXPECT_EQ(delegate_->usedBefore - delegate_->usedAfter, c.freed * kMiB);
    } else {
      EXPECT_LT(delegate_->freeAfter, delegate_->freeBefore);
    }
  }
  claimer_->onRelease = nullptr;
  fake_->setMemoryFunction(nullptr);
  fake_->setOwnAnonymousBytesFunction(nullptr);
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
