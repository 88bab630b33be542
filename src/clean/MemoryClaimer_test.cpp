#include "src/clean/MemoryClaimer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"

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

}  // namespace
}  // namespace tidora
