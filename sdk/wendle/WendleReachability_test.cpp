/*
 * Tests the flag-to-status rules, the address keys, the change notification and the network watch
 * that WendleNetworkUtil runs. The first two groups need no fixture. The others replace the flag
 * word for the whole process through setOverrideForTesting, then read a watcher directly or turn
 * the main run loop until the notification arrives. No real network state is consulted for those
 * words.
 */
#include "sdk/wendle/WendleReachability.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "sdk/wendle/WendleNetworkUtil.h"

namespace tidora {
namespace {

using Flags = platform::ReachabilityFlags;

constexpr uint32_t kReachable = Flags::kReachable;

TEST(WendleReachabilityTest, FlagsToStatus) {
  struct Case {
    const char* key;
    uint32_t flags;
    int32_t status;
  };
  const char* host = "ads.example.invalid";
  const char* local = WendleReachability::kLocalWiFiKey;
  // Each row is a key, a flag word and the expected status. The rows come in pairs that show what
  // one bit changes: reachable with kConnectionOnTraffic alone matches no rule and gives 0, while
  // adding kConnectionRequired gives 1. Required and transient give 1 singly but 0 together. The
  // cellular bit without kReachable gives 0, since reachability is tested first.
  for (const Case& c : std::vector<Case>{
           {host, 0, 0},
           {host, Flags::kIsWWAN, 0},
           {host, kReachable, 1},
           {host, kReachable | Flags::kIsWWAN, 2},
           {host, kReachable | Flags::kIsWWAN | Flags::kConnectionRequired, 2},
           {host, kReachable | Flags::kConnectionRequired | Flags::kTransientConnection, 0},
           {host, kReachable | Flags::kIsLocalAddress | Flags::kIsDirect, 1},
           {host, kReachable | Flags::kConnectionRequired, 1},
           {host, kReachable | Flags::kTransientConnection, 1},
           {host, kReachable | Flags::kConnectionRequired | Flags::kConnectionOnTraffic, 1},
           {host, kReachable | Flags::kConnectionOnTraffic, 0},
           {host, kReachable | Flags::kInterventionRequired, 0},
           {local, kReachable, 0},
           {local, kReachable | Flags::kIsDirect, 1},
           {local, Flags::kIsDirect, 0},
           {local, kReachable | Flags::kIsWWAN, 0},
       }) {
    EXPECT_EQ(WendleReachability::statusForFlags(c.key, c.flags), c.status)
        << c.key << " 0x" << std::hex << c.flags;
  }
}

// The integer is filled by memcpy, so the expected text holds on hosts of either byte order.
TEST(WendleReachabilityTest, AddressKeysReadTheBytesAsTheyLieInMemory) {
  const unsigned char bytes[4] = {192, 168, 1, 20};
  uint32_t address;
  std::memcpy(&address, bytes, sizeof address);
  EXPECT_EQ(WendleReachability::wendleMakeAddressKey(address), "192.168.1.20");
  EXPECT_EQ(WendleReachability::wendleReachabilityWithAddress(address)->key(), "192.168.1.20");
  EXPECT_EQ(WendleReachability::wendleReachabilityForInternetConnection()->key(),
            "InternetConnection");
  EXPECT_EQ(WendleReachability::wendleReachabilityForLocalWiFi()->key(), "LocalWiFiConnection");
  EXPECT_EQ(WendleReachability::wendleReachabilityWithHostName(""), nullptr);
  // Two distinct objects are compared here, which shows that equality rests on the key and not on
  // identity.
  EXPECT_TRUE(WendleReachability::wendleReachabilityWithHostName("a.invalid")
                  ->isWendleReachabilityEqual(
                      *WendleReachability::wendleReachabilityWithHostName("a.invalid")));
}

// Points the ad-server role at a loopback address, so the watched host is known and needs no name
// lookup. The role override, the flag override and the WendleNetworkUtil state are all shared by
// the process; the destructor undoes each of them so that no later test inherits them.
class WendleWatchTest : public ::testing::Test {
 protected:
  WendleWatchTest() {
    WendleNetworkUtil::resetForTesting();
    platform::HostRoles::shared().setOverride("wendle_adserver", "http://127.0.0.1:9");
  }
  ~WendleWatchTest() override {
    WendleNetworkUtil::resetForTesting();
    platform::ReachabilityWatcher::setOverrideForTesting(std::nullopt);
    platform::HostRoles::shared().clearOverrides();
  }

  // Notifications are delivered while the main loop turns, so a test has to run it to see one. The
  // limit of 5 makes a missing notification fail the ASSERT instead of hanging the test.
  bool runUntil(const std::function<bool()>& done) {
    return platform::RunLoop::main().runUntil(done, 5);
  }

  platform::testing::ScopedVirtualClock clock{1000};
};

TEST_F(WendleWatchTest, ConnectionStatesFromTheFlagWord) {
  const auto watcher = WendleReachability::wendleReachabilityWithHostName("127.0.0.1");
  // The override comes after the watcher was made, so these checks also show that readings are
  // taken live. With kReachable removed, the remaining word is required + on demand: not the
  // excluded required + transient pair, but it has the required bit, so the status is Wi-Fi.
  platform::ReachabilityWatcher::setOverrideForTesting(kReachable | Flags::kConnectionRequired |
                                                       Flags::kConnectionOnDemand);
  EXPECT_TRUE(watcher->isWendleReachable());
  EXPECT_TRUE(watcher->isWendleReachableViaWiFi());
  EXPECT_FALSE(watcher->isWendleReachableViaWWAN());
  EXPECT_TRUE(watcher->isWendleConnectionRequired());
  EXPECT_TRUE(watcher->isWendleConnectionOnDemand());
  EXPECT_FALSE(watcher->isWendleUserInterventionRequired());
  // Without kReachable the status is 0, yet the intervention query stays true because it looks
  // only at its own two bits.
  platform::ReachabilityWatcher::setOverrideForTesting(Flags::kConnectionRequired |
                                                       Flags::kInterventionRequired);
  EXPECT_FALSE(watcher->isWendleReachable());
  EXPECT_EQ(watcher->wendleCurrentReachabilityStatus(), 0);
  EXPECT_TRUE(watcher->isWendleUserInterventionRequired());
  EXPECT_EQ(watcher->wendleReachabilityFlags(),
            Flags::kConnectionRequired | Flags::kInterventionRequired);
}

TEST_F(WendleWatchTest, AStartedNotifierPostsEachChangeWithItself) {
  // The starting word is set before the notifier starts, so the later switch to 0 is a real change
  // and the only one expected.
  platform::ReachabilityWatcher::setOverrideForTesting(kReachable);
  const auto watcher = WendleReachability::wendleReachabilityWithHostName("127.0.0.1");
  std::vector<const void*> posted;
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      WendleReachability::kReachabilityChangedNotification, nullptr,
      [&posted](const platform::Notification& n) { posted.push_back(n.object); });
  ASSERT_TRUE(watcher->wendleStartNotifier());
  platform::ReachabilityWatcher::setOverrideForTesting(0);
  ASSERT_TRUE(runUntil([&posted] { return !posted.empty(); }));
  // One entry, equal to the watcher's own address: the object posted is the watcher that saw the
  // change.
  EXPECT_EQ(posted, std::vector<const void*>{watcher.get()});

  watcher->wendleStopNotifier();
  // A change after the stop must stay silent. The loop is turned for a while so that a stray
  // notification would have time to arrive and raise the size above 1.
  platform::ReachabilityWatcher::setOverrideForTesting(kReachable);
  platform::RunLoop::main().runFor(0.5);
  EXPECT_EQ(posted.size(), 1u);
}

TEST_F(WendleWatchTest, TheWatchTakesAFirstReadingThenFollowsTheHost) {
  platform::ReachabilityWatcher::setOverrideForTesting(kReachable | Flags::kIsWWAN);
  int changes = 0;
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      WendleNetworkUtil::kNetworkStatusChangedNotification, WendleNetworkUtil::classObject(),
      [&changes](const platform::Notification&) { ++changes; });
  EXPECT_EQ(WendleNetworkUtil::watchedHostName(), "127.0.0.1");

  WendleNetworkUtil::initNetworkReachability();
  // Checked before the run loop turns, so initNetworkReachability must have taken its first
  // reading itself and not left it to a notification.
  EXPECT_TRUE(WendleNetworkUtil::isNetworkReachable());
  EXPECT_EQ(WendleNetworkUtil::networkStatus(), WendleNetworkUtil::kStatusWWAN);

  platform::ReachabilityWatcher::setOverrideForTesting(0);
  // The count must be exactly 1 for the first switch, to flags 0. The first reading is not counted
  // as a change; otherwise the final total would be 3.
  ASSERT_TRUE(runUntil([&changes] { return changes == 1; }));
  EXPECT_FALSE(WendleNetworkUtil::isNetworkReachable());
  EXPECT_EQ(WendleNetworkUtil::networkStatus(), WendleNetworkUtil::kStatusNone);

  // A second start adds no second watch: one change, one notification.
  WendleNetworkUtil::initNetworkReachability();
  platform::ReachabilityWatcher::setOverrideForTesting(kReachable);
  // Waiting for at least 2 and then running on catches a duplicate: a second watch would post
  // again for the same switch and push the count past 2.
  ASSERT_TRUE(runUntil([&changes] { return changes >= 2; }));
  platform::RunLoop::main().runFor(0.5);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(WendleNetworkUtil::networkStatus(), WendleNetworkUtil::kStatusWiFi);
}

}  // namespace
}  // namespace tidora
