#include "publish/ZNShare/SDK/Natter/NTApi.h"

#include <gtest/gtest.h>

namespace tidora {
namespace {

// The launch registers once and ignores the answer; what matters is the id kept for the share
// operations, which a nil never erases and a later id replaces.
TEST(NTApiTest, RegisteringKeepsTheLastIdAndANilKeepsNothing) {
  struct Step {
    std::optional<std::string> appId;
    std::optional<std::string> kept;
  };
  const Step steps[] = {
      {std::nullopt, std::nullopt},
      {"nt5d0e3b7a91f2c648", "nt5d0e3b7a91f2c648"},
      {std::nullopt, "nt5d0e3b7a91f2c648"},
      {"nt0000000000000001", "nt0000000000000001"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.appId.value_or("nil"));
    EXPECT_FALSE(NTApi::registerApp(step.appId));
    EXPECT_EQ(NTApi::registeredAppId(), step.kept);
  }
}

}  // namespace
}  // namespace tidora
