/*
 * Drives the shared checker through reports, starts and stops, with a virtual clock and a
 * reachability word set by the test. The word is changed through the watcher's override, and
 * reports arrive only when the main loop is run, so each test decides when they come. The checker
 * is one object for the whole process, which is why the fixture resets it before and after each
 * test.
 */
#include "sdk/ads/VZANetworkChecker.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/net/ReachabilityWatcher.h"

namespace tidora {
namespace {

using Flags = platform::ReachabilityFlags;

// The shared checker stopped and forgotten, a virtual clock and a reachability word of the
// test's own; all put back at the end.
class VZANetworkCheckerTest : public ::testing::Test {
 protected:
  // Fetching the checker may start a watch, which the reset ends at once. The reset also arms the
  // next fetch, so a test's own sharedChecker() call starts watching again.
  VZANetworkCheckerTest() { VZANetworkChecker::sharedChecker().resetForTesting(); }
  ~VZANetworkCheckerTest() override {
    VZANetworkChecker::sharedChecker().resetForTesting();
    platform::ReachabilityWatcher::setOverrideForTesting(std::nullopt);
  }

  // Runs what the main loop has posted.
  void settle() { platform::RunLoop::main().runFor(0.01); }

  // As a member it exists before the constructor body runs and goes away after the destructor
  // body, so both resets happen under the virtual clock.
  platform::testing::ScopedVirtualClock clock_{1000};
};

TEST_F(VZANetworkCheckerTest, ReportsNameTheNetwork) {
  struct Case {
    uint32_t flags;
    int type;
    std::optional<std::string> text;
  };
  // The kind of link matters only with kReachable set: the cellular bit alone gives type 1 and no
  // text. The extra bits in the third case do not alter the Wi-Fi answer.
  const Case cases[] = {
      {Flags::kReachable, 2, "wi"},
      {Flags::kReachable | Flags::kIsWWAN, 3, "ed"},
      {Flags::kReachable | Flags::kIsDirect | Flags::kTransientConnection, 2, "wi"},
      {0, 1, std::nullopt},
      {Flags::kIsWWAN, 1, std::nullopt},
      {Flags::kConnectionRequired, 1, std::nullopt},
  };
  VZANetworkChecker& checker = VZANetworkChecker::sharedChecker();
  EXPECT_EQ(checker.networkType(), 0);
  EXPECT_EQ(checker.networkTypeString(), std::nullopt);
  uint32_t reports = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    checker.setNetworkTypeFromFlags(c.flags);
    EXPECT_EQ(checker.networkType(), c.type);
    EXPECT_EQ(checker.networkTypeString(), c.text);
    // The main loop is not run here, so the watch's own first report cannot disturb the count. The
    // last three cases all give type 1, and each still counts as a report.
    EXPECT_EQ(checker.changeCount(), ++reports);
  }
}

TEST_F(VZANetworkCheckerTest, WatchesTheAdServerUntilStopped) {
  platform::ReachabilityWatcher::setOverrideForTesting(Flags::kReachable | Flags::kIsWWAN);
  VZANetworkChecker& checker = VZANetworkChecker::sharedChecker();
  // Already on, since fetching the checker started the watch; the call changes nothing.
  checker.setEnabled(true);
  EXPECT_TRUE(checker.isEnabled());
  EXPECT_EQ(checker.networkType(), 0) << "unknown until the first report";
  settle();
  EXPECT_EQ(checker.networkTypeString(), "ed");
  // One report, the posted one, although the override was set before the watch began.
  EXPECT_EQ(checker.changeCount(), 1u);

  // A change while watching is reported through the watcher's callback, which makes the second
  // report.
  platform::ReachabilityWatcher::setOverrideForTesting(0);
  settle();
  EXPECT_EQ(checker.networkType(), 1);
  EXPECT_EQ(checker.changeCount(), 2u);

  checker.setEnabled(true);  // already watching: nothing starts again
  settle();
  EXPECT_EQ(checker.changeCount(), 2u);

  checker.setEnabled(false);
  EXPECT_FALSE(checker.isEnabled());
  EXPECT_EQ(checker.networkType(), 0);
  // The word does change here, so an ended watch that still listened would raise the count to 3.
  platform::ReachabilityWatcher::setOverrideForTesting(Flags::kReachable);
  settle();
  EXPECT_EQ(checker.changeCount(), 2u) << "no report after the watch ended";
  EXPECT_EQ(checker.networkType(), 0);
}

TEST_F(VZANetworkCheckerTest, AFirstReportBelongsToItsOwnWatch) {
  platform::ReachabilityWatcher::setOverrideForTesting(Flags::kReachable);
  VZANetworkChecker& checker = VZANetworkChecker::sharedChecker();
  checker.setEnabled(true);
  checker.setEnabled(false);
  settle();
  // The first report was posted when the watch started, but its watch had ended by the time the
  // loop ran it.
  EXPECT_EQ(checker.changeCount(), 0u);
  EXPECT_EQ(checker.networkType(), 0);

  // Stopped and started again before the loop turns: one first report, the new watch's.
  checker.setEnabled(true);
  checker.setEnabled(false);
  checker.setEnabled(true);
  settle();
  // Two first reports were posted, one for each start. Only the one whose watch is still current
  // is counted, so the total is 1 and not 2.
  EXPECT_EQ(checker.changeCount(), 1u);
  EXPECT_EQ(checker.networkTypeString(), "wi");
}

TEST_F(VZANetworkCheckerTest, WatchesTheHostOfTheAdsRole) {
  struct Case {
    const char* base;
    const char* host;
  };
  // Only the host is kept: the port of the first base and the scheme and path of the second are
  // dropped.
  const Case cases[] = {
      {"http://127.0.0.1:8123", "127.0.0.1"},
      {"https://ads.example.test/base/", "ads.example.test"},
  };
  for (const Case& c : cases) {
    platform::HostRoles::shared().setOverride("ads", c.base);
    // The name is read from the role at each call, so an override shows without a new watch.
    EXPECT_EQ(VZANetworkChecker::watchedHostName(), c.host);
  }
  platform::HostRoles::shared().clearOverride("ads");
}

}  // namespace
}  // namespace tidora
