/*
 * Forces each reachability status in turn and checks the answer, so the result does not depend on
 * the machine's real network.
 */
#include "publish/ZNCommon/ZNNetwork.h"

#include <gtest/gtest.h>

#include "platform/net/Reachability.h"

namespace tidora {
namespace {

using platform::NetworkStatus;
using platform::Reachability;

TEST(ZNNetworkTest, AnyReachableStatusEnablesTheNetwork) {
  const struct {
    NetworkStatus status;
    bool enabled;
  } cases[] = {{NetworkStatus::NotReachable, false},
               {NetworkStatus::ReachableViaWiFi, true},
               {NetworkStatus::ReachableViaWWAN, true}};
  for (const auto& c : cases) {
    Reachability::setOverride(c.status);
    EXPECT_EQ(ZNNetwork::isNetEnable(), c.enabled) << static_cast<int>(c.status);
  }
  // The override is static state and would otherwise outlast this test.
  Reachability::setOverride(std::nullopt);
}

}  // namespace
}  // namespace tidora
