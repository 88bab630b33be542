/*
 * Checks the coarse network status drawn from a list of interface addresses, the override that
 * replaces it, and the reading of the real interfaces. The first test uses made-up addresses only;
 * the other two run against the machine itself.
 */
#include "platform/net/Reachability.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using Family = ReachabilityAddress::Family;

TEST(ReachabilityTest, OnlyAnUpNonLoopbackRoutableAddressCounts) {
  // The address bytes are left out, since the expected results differ only by the up and loopback
  // marks and the family.
  const ReachabilityAddress lo4{"lo", true, true, Family::IPv4};
  const ReachabilityAddress lo6{"lo", true, true, Family::IPv6};
  const ReachabilityAddress eth4{"eth0", true, false, Family::IPv4};
  const ReachabilityAddress eth6{"eth0", true, false, Family::IPv6};
  const ReachabilityAddress ethLinkLocal{"eth0", true, false, Family::IPv6LinkLocal};
  const ReachabilityAddress ethPacket{"eth0", true, false, Family::None};
  const ReachabilityAddress downWlan{"wlan0", false, false, Family::IPv4};
  struct Case {
    const char* what;
    std::vector<ReachabilityAddress> addresses;
    NetworkStatus status;
  };
  // One address that counts is enough, whatever stands beside it: a downed wlan0 next to eth4
  // still gives a reachable status. The wired eth0 is expected as ReachableViaWiFi.
  const Case cases[] = {
      {"no interfaces", {}, NetworkStatus::NotReachable},
      {"loopback only", {lo4, lo6}, NetworkStatus::NotReachable},
      {"up without an address", {lo4, ethPacket}, NetworkStatus::NotReachable},
      {"link-local only", {lo4, ethPacket, ethLinkLocal}, NetworkStatus::NotReachable},
      {"down with an address", {lo4, downWlan}, NetworkStatus::NotReachable},
      {"IPv4", {lo4, ethPacket, eth4}, NetworkStatus::ReachableViaWiFi},
      {"IPv6 only", {lo6, ethLinkLocal, eth6}, NetworkStatus::ReachableViaWiFi},
      {"one of several", {downWlan, eth4}, NetworkStatus::ReachableViaWiFi},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Reachability::statusFor(c.addresses), c.status) << c.what;
  }
}

TEST(ReachabilityTest, OverrideWinsUntilCleared) {
  // Read before any override is set, to compare with after clearing; this expects the machine's
  // network to stay the same during the test.
  const NetworkStatus real = Reachability::currentReachabilityStatus();
  for (NetworkStatus forced : {NetworkStatus::NotReachable, NetworkStatus::ReachableViaWWAN,
                               NetworkStatus::ReachableViaWiFi}) {
    Reachability::setOverride(forced);
    EXPECT_EQ(Reachability::currentReachabilityStatus(), forced);
  }
  // An empty optional clears the override, unlike NotReachable, which is itself a forced status.
  Reachability::setOverride(std::nullopt);
  EXPECT_EQ(Reachability::currentReachabilityStatus(), real);
}

TEST(ReachabilityTest, ReadsTheLoopbackInterface) {
  // Every Linux machine, sandboxed or not, lists its loopback interface.
  bool sawLoopback = false;
  for (const ReachabilityAddress& a : Reachability::interfaceAddresses()) {
    sawLoopback = sawLoopback || (a.loopback && a.interface == "lo");
  }
  EXPECT_TRUE(sawLoopback);
}

}  // namespace
}  // namespace platform
