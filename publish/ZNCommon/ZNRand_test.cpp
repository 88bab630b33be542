/*
 * Pins the generator's exact numbers for a known seed, then its bounds, its repeatability and its
 * refusals. The tests draw through one helper that turns a refusal into -1, a value no valid range
 * can contain.
 */
#include "publish/ZNCommon/ZNRand.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace tidora {
namespace {

std::vector<int> draw(ZNRand& rand, int min, int max, int count) {
  std::vector<int> numbers;
  for (int i = 0; i < count; ++i) numbers.push_back(rand.randWithMin(min, max).value_or(-1));
  return numbers;
}

TEST(ZNRandTest, FollowsTheSeededSequence) {
  // seed 1: 1 * 214013 + 2531011 = 2745024, bits 16-30 give 41; then 18467, 6334.
  ZNRand rand(1);
  EXPECT_EQ(draw(rand, 0, 32767, 3), (std::vector<int>{41, 18467, 6334}));
}

TEST(ZNRandTest, StaysWithinItsBoundsAndCoversThem) {
  const struct {
    int seed, min, max;
    bool coversAll;               // every number of the range comes up in 2000 draws
  } cases[] = {{1, 0, 1, false},  // 1 comes only from the top raw value, once in 32768 draws
               {7, 0, 1, false},  {42, 3, 9, true},     {-3, 0, 100, false},
               {5, 10, 10, true}, {9, 0, 32767, false}, {11, 32760, 32767, true}};
  // The last case is the costliest: max 32767 makes the divisor 1, so only raw values 0 to 7 keep
  // 32760 + raw within bounds. About 4096 raw steps go into each number drawn.
  for (const auto& c : cases) {
    ZNRand rand(c.seed);
    std::set<int> seen;
    for (int n : draw(rand, c.min, c.max, 2000)) {
      ASSERT_GE(n, c.min) << c.seed;
      ASSERT_LE(n, c.max) << c.seed;
      seen.insert(n);
    }
    if (c.coversAll) {
      EXPECT_EQ(seen.size(), static_cast<size_t>(c.max - c.min + 1)) << c.min << ".." << c.max;
    }
  }
}

TEST(ZNRandTest, SameSeedSameSequence) {
  ZNRand a(12345), b(12345), c(12346);
  const auto first = draw(a, 0, 1000, 50);
  EXPECT_EQ(first, draw(b, 0, 1000, 50));
  EXPECT_NE(first, draw(c, 0, 1000, 50));
}

TEST(ZNRandTest, RefusesBoundsNoNumberCanBeDrawnFrom) {
  const struct { int min, max; } cases[] = {{0, 0}, {0, -1}, {0, 32768}, {-1, 5}, {6, 5}};
  for (const auto& c : cases) {
    // A new generator for each case, so the draw after the refusal must be the seed's first
    // number, 41.
    ZNRand rand(1);
    EXPECT_EQ(rand.randWithMin(c.min, c.max), std::nullopt) << c.min << ".." << c.max;
    EXPECT_EQ(rand.randWithMin(0, 32767), 41) << "a refused draw leaves the sequence alone";
  }
}

}  // namespace
}  // namespace tidora
