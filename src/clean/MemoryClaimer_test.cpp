#include "src/clean/MemoryClaimer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/FileUtil.h"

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

}  // namespace
}  // namespace tidora
