#include "src/clean/MemoryClaimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/Thread.h"

namespace tidora {
namespace {

std::string oomScoreAdj() {
  std::string text = platform::readFileString("/proc/self/oom_score_adj").value_or("");
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// While a claim runs, an out-of-memory kill must take the booster, not another program; the
// process's own score comes back afterwards, also when scopes nest.
TEST(OomVictimScopeTest, MakesThisProcessTheVictimForItsLifeOnly) {
  const std::string before = oomScoreAdj();
  if (before.empty()) GTEST_SKIP() << "no oom_score_adj on this kernel";
  {
    const OomVictimScope outer;
    EXPECT_EQ(oomScoreAdj(), "1000");
    {
      const OomVictimScope inner;
      EXPECT_EQ(oomScoreAdj(), "1000");
    }
    EXPECT_EQ(oomScoreAdj(), "1000");
  }
  EXPECT_EQ(oomScoreAdj(), before);
}

// A claim of 64 KiB in 4 KiB steps (too small to matter to the machine) held for one second of
// virtual time, asked every quarter second: the caller's check ends it during the claim or the
// hold, and what was backed by then is reported.
TEST(MappedMemoryClaimerTest, TheCallersCheckEndsTheClaimWhereItSaysStop) {
  struct Case {
    const char* name;
    int stopAtCall;  // 0: never
    ClaimEnd end;
    uint64_t claimedKiB;
    double heldSeconds;
  };
  const Case cases[] = {
      {"never stopped: claimed and held", 0, ClaimEnd::Held, 64, 1.0},
      {"stopped after the fourth step", 4, ClaimEnd::Stopped, 16, 0.0},
      {"stopped after the last step", 16, ClaimEnd::Stopped, 64, 0.0},
      {"stopped during the hold", 18, ClaimEnd::Stopped, 64, 0.5},
  };
  for (const Case& c : cases) {
    platform::testing::ScopedVirtualClock clock(1700000000.0);
    int calls = 0;
    MappedMemoryClaimer claimer(4096, 0.25);
    const ClaimResult result =
        claimer.claimAndHold(64 * 1024, 1.0, [&] { return ++calls != c.stopAtCall; });
    EXPECT_EQ(result.end, c.end) << c.name;
    EXPECT_EQ(result.claimedBytes, c.claimedKiB * 1024) << c.name;
    EXPECT_DOUBLE_EQ(clock.elapsed(), c.heldSeconds) << c.name;
    // Nobody is asked again once the claim has stopped.
    if (c.stopAtCall) {
      EXPECT_EQ(calls, c.stopAtCall) << c.name;
    }
  }

  MappedMemoryClaimer claimer(4096, 0.25);
  EXPECT_EQ(claimer.claimAndHold(0, 1.0, {}).end, ClaimEnd::Refused);
  EXPECT_EQ(claimer.claimAndHold(8192, 0, {}).end, ClaimEnd::Held);  // no check to ask
}

// The watch of the machine stops a claim from its own thread: a hold wakes at once rather than at
// its next look, and a claim stopped before it began backs one step and never holds. The claim
// is 64 KiB in 4 KiB steps, held for one second of virtual time and asked every quarter second.
TEST(MappedMemoryClaimerTest, TheWatchEndsTheHoldAtOnce) {
  struct Case {
    const char* name;
    std::optional<double> stopAt;  // virtual seconds after the start; nullopt: before it
    ClaimEnd end;
    uint64_t claimedKiB;
    double heldSeconds;
    bool held;
  };
  const Case cases[] = {
      {"stopped 0.3 s into the hold", 0.3, ClaimEnd::Stopped, 64, 0.3, true},
      {"stopped before the claim", std::nullopt, ClaimEnd::Stopped, 4, 0.0, false},
      {"stopped after the hold", 2.0, ClaimEnd::Held, 64, 1.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::testing::ScopedVirtualClock clock(1700000000.0);
    ClaimWatch watch;
    std::atomic<bool> stopperDone{!c.stopAt};
    if (c.stopAt) {
      platform::runInBackground([&, at = *c.stopAt] {
        platform::sleepFor(at);
        watch.stop();
        stopperDone = true;
      });
    } else {
      watch.stop();
    }
    MappedMemoryClaimer claimer(4096, 0.25);
    const ClaimResult result = claimer.claimAndHold(
        64 * 1024, 1.0, MemoryClaimer::KeepClaiming([] { return true; }, &watch));
    EXPECT_EQ(result.end, c.end);
    EXPECT_EQ(result.claimedBytes, c.claimedKiB * 1024);
    EXPECT_NEAR(clock.elapsed(), c.heldSeconds, 1e-6);
    EXPECT_EQ(watch.holding(), c.held);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return stopperDone.load(); }, 10));
  }
}

}  // namespace
}  // namespace tidora
