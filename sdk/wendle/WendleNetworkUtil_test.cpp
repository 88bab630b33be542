/*
 * Checks the URL building and the reachability state without starting a watcher: readings are fed
 * in directly through applyReachabilityStatus. Since the class state and the host roles are
 * process-wide, the fixture resets both around each test. The cases cover the URL defaults, the
 * scheme switch, the mapping of readings and the way a stored error combines with the last
 * reading.
 */
#include "sdk/wendle/WendleNetworkUtil.h"

#include <gtest/gtest.h>

#include "platform/net/HostRoles.h"

namespace tidora {
namespace {

class WendleNetworkUtilTest : public ::testing::Test {
 protected:
  WendleNetworkUtilTest() {
    // The reset comes first because URLs are remembered once built; one left from an earlier test
    // would hide the overrides below.
    WendleNetworkUtil::resetForTesting();
    auto& roles = platform::HostRoles::shared();
    // An https role with a port shows two things at once: the default URL still becomes http, and
    // the port survives the change of scheme.
    roles.setOverride("wendle", "https://collect.example.invalid:8443");
    roles.setOverride("wendle_adserver", "http://ads.example.invalid");
    roles.setOverride("wendle_adlog", "http://adlog.example.invalid");
    roles.setOverride("wendle_appvault", "http://vault.example.invalid");
    roles.setOverride("wendle_appvault_staging", "http://vault-staging.example.invalid");
  }
  ~WendleNetworkUtilTest() override {
    platform::HostRoles::shared().clearOverrides();
    WendleNetworkUtil::resetForTesting();
  }
};

TEST_F(WendleNetworkUtilTest, UrlsComeFromTheRolesOverPlainHttp) {
  EXPECT_EQ(WendleNetworkUtil::serverURL(), "http://collect.example.invalid:8443/wsa.do");
  EXPECT_EQ(WendleNetworkUtil::adServerUrl(), "http://ads.example.invalid/v3/getPromos.do");
  EXPECT_EQ(WendleNetworkUtil::adLogServerUrl(), "http://adlog.example.invalid/postPromoLog.do");
  EXPECT_EQ(WendleNetworkUtil::appVaultServerUrl(), "https://vault.example.invalid/");
  // Takes effect on the next call, because the app-vault URL is not remembered.
  WendleNetworkUtil::setAppVaultServerToStaging(true);
  EXPECT_EQ(WendleNetworkUtil::appVaultServerUrl(), "https://vault-staging.example.invalid/");
  WendleNetworkUtil::setAppVaultServerToStaging(false);
  EXPECT_EQ(WendleNetworkUtil::appVaultServerUrl(), "https://vault.example.invalid/");
}

TEST_F(WendleNetworkUtilTest, SecureTransportSwitchesTheSchemesAndBack) {
  // A URL set by hand must keep its host and path through the switch, and not fall back to the
  // ad-server role.
  WendleNetworkUtil::setAdServerUrl("http://other.example.invalid/promos");
  WendleNetworkUtil::setSecureTransportEnabled(true);
  EXPECT_EQ(WendleNetworkUtil::serverURL(), "https://collect.example.invalid:8443/wsa.do");
  EXPECT_EQ(WendleNetworkUtil::adServerUrl(), "https://other.example.invalid/promos");
  EXPECT_EQ(WendleNetworkUtil::adLogServerUrl(), "https://adlog.example.invalid/postPromoLog.do");
  WendleNetworkUtil::setSecureTransportEnabled(false);
  EXPECT_EQ(WendleNetworkUtil::serverURL(), "http://collect.example.invalid:8443/wsa.do");
  EXPECT_EQ(WendleNetworkUtil::adServerUrl(), "http://other.example.invalid/promos");
  EXPECT_EQ(WendleNetworkUtil::adLogServerUrl(), "http://adlog.example.invalid/postPromoLog.do");

  // Set after the switch, the URL comes back exactly as given.
  WendleNetworkUtil::setServerURL("http://127.0.0.1:9/wsa.do");
  EXPECT_EQ(WendleNetworkUtil::serverURL(), "http://127.0.0.1:9/wsa.do");
}

TEST_F(WendleNetworkUtilTest, ReachabilityReadingsAsLinkKinds) {
  // Before the first reading the network counts as reachable, over no known link.
  EXPECT_TRUE(WendleNetworkUtil::isNetworkReachable());
  EXPECT_EQ(WendleNetworkUtil::networkStatus(), 0);
  struct Case {
    int32_t reading;
    bool reachable;
    int32_t status;
  };
  // Reading 7 stands for an unknown value and must behave like 0. It follows a reachable reading,
  // so the case also shows that the earlier state is overwritten.
  for (const Case& c :
       std::vector<Case>{{2, true, 3}, {0, false, 0}, {1, true, 2}, {7, false, 0}}) {
    WendleNetworkUtil::applyReachabilityStatus(c.reading);
    EXPECT_EQ(WendleNetworkUtil::isNetworkReachable(), c.reachable) << c.reading;
    EXPECT_EQ(WendleNetworkUtil::networkStatus(), c.status) << c.reading;
  }
}

TEST_F(WendleNetworkUtilTest, LikelyNotReachableUntilAnotherErrorIsStored) {
  // A reachable reading first, so that the answers below depend on the stored error alone.
  WendleNetworkUtil::applyReachabilityStatus(1);
  EXPECT_FALSE(WendleNetworkUtil::isNetworkLikelyNotReachable());
  WendleNetworkUtil::setNetworkLikelyNotReachable();
  EXPECT_TRUE(WendleNetworkUtil::isNetworkLikelyNotReachable());
  // Another domain replaces the likely-not-reachable error, which is enough to end that state.
  WendleNetworkUtil::setLastNetworkOperationError(
      WendleErrorObject{"Failed to load url", 4, "", {}});
  EXPECT_FALSE(WendleNetworkUtil::isNetworkLikelyNotReachable());
  WendleNetworkUtil::setNetworkLikelyNotReachable();
  WendleNetworkUtil::setLastNetworkOperationError(std::nullopt);
  EXPECT_FALSE(WendleNetworkUtil::isNetworkLikelyNotReachable());
  // No error is stored at this point, so the true below comes from the reading by itself.
  WendleNetworkUtil::applyReachabilityStatus(0);
  EXPECT_TRUE(WendleNetworkUtil::isNetworkLikelyNotReachable());
}

}  // namespace
}  // namespace tidora
