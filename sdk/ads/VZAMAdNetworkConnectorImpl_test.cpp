#include "sdk/ads/VZAMAdNetworkConnectorImpl.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/FakeConnectionFactory.h"
#include "sdk/ads/FakeMediationAdapter.h"
#include "sdk/ads/VZAClickTrackerCollection.h"
#include "sdk/ads/VZAMAdManager.h"
#include "sdk/ads/VZAMAdNetworkConnectorBanner.h"
#include "sdk/ads/VZAMAdNetworkConnectorInterstitial.h"
#include "sdk/ads/VZAMacros.h"

namespace tidora {
namespace {

using platform::Value;
using testing::FakeMediationAdapter;

// The first network of a configuration with `data` as its credentials, served by "AdapterA".
std::shared_ptr<VZAMConfig> configWithData(const std::string& data) {
  return testing::mediationConfig(R"({"ad_networks":[{"id":"n1","adapters":["AdapterA"],"data":)" +
                                  data + "}]}");
}

class VZAMAdNetworkConnectorTest : public ::testing::Test {
 protected:
  VZAMAdNetworkConnectorTest() {
    testing::resetAdsSharedState();
    platform::HostRoles::shared().setOverride("adsping", "http://127.0.0.1:9");
  }
  ~VZAMAdNetworkConnectorTest() override {
    VZAClickTrackerCollection::sharedInstance().cleanupTrackers();
    platform::HostRoles::shared().clearOverride("adsping");
    testing::resetAdsSharedState();
  }

  template <class Connector>
  std::shared_ptr<Connector> connector(const std::shared_ptr<VZAMConfig>& config) {
    auto made = Connector::create(config, config->adNetworkConfigs().at(0));
    made->setVzamDelegate(delegate_);
    return made;
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1796600000};
  testing::ScopedFakeConnectionFactory pings_;
  testing::ScopedFakeAdapters adapters_{{"AdapterA"}, std::string("VZAVuDozExtras")};
  std::shared_ptr<testing::RecordingMediationDelegate> delegate_ =
      std::make_shared<testing::RecordingMediationDelegate>();
};

TEST_F(VZAMAdNetworkConnectorTest, TheLocationSwitchLeavesTheCredentialsAndSharesOnlyWithOne) {
  struct Row {
    const char* name;
    std::string data;
    bool share;
  };
  const std::vector<Row> rows = {
      {"switch on", R"({"pubid":"p1","vzroll_share_location":"1"})", true},
      {"switch off", R"({"pubid":"p1","vzroll_share_location":"0"})", false},
      {"a number 1 is no switch", R"({"pubid":"p1","vzroll_share_location":1})", false},
      {"no switch", R"({"pubid":"p1"})", false},
      {"credentials as a string", R"("p1")", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto made = connector<VZAMAdNetworkConnectorBanner>(configWithData(row.data));
    EXPECT_EQ(made->credentials(), (Value::Dictionary{{"pubid", "p1"}}));
    EXPECT_EQ(made->publisherId(), "p1");
    EXPECT_EQ(made->shareLocation(), row.share);

    // A precise location reaches the network only when shared.
    delegate_->location = VZALocation::create(48.5f, 9.25f, 30);
    EXPECT_EQ(made->userHasLocation(), row.share);
    EXPECT_EQ(made->userLatitude(), row.share ? 48.5f : 0);
    EXPECT_EQ(made->userLongitude(), row.share ? 9.25f : 0);
    EXPECT_EQ(made->userLocationAccuracyInMeters(), row.share ? 30 : 0);
    EXPECT_EQ(made->userLocationDescription().has_value(), row.share);
    // A described one gives its words when shared, and never counts as a location to use.
    delegate_->location = VZALocation::createWithDescription("Old Town");
    EXPECT_FALSE(made->userHasLocation());
    EXPECT_EQ(made->userLatitude(), 0);
    EXPECT_EQ(made->userLocationDescription(),
              row.share ? std::optional<std::string>("Old Town") : std::nullopt);
  }
  bool share = true;
  EXPECT_TRUE(VZAMAdNetworkConnectorImpl::stripCredentials(std::nullopt, share).empty());
  EXPECT_FALSE(share);
}

TEST_F(VZAMAdNetworkConnectorTest, ExtrasComeOnlyForAnAdapterThatNamesItsClass) {
  auto config = configWithData(R"("p1")");
  delegate_->extras = std::make_shared<VZAVuDozExtras>();
  auto made = connector<VZAMAdNetworkConnectorBanner>(config);
  EXPECT_EQ(made->networkExtras(), delegate_->extras);
  EXPECT_EQ(delegate_->extrasAskedFor, (std::vector<std::string>{"VZAVuDozExtras"}));

  testing::ScopedFakeAdapters silent({"AdapterA"});  // says no extras class
  auto log = std::make_shared<testing::PublisherLogLines>();
  VZAMacros::setLogChecker(log);
  auto other = connector<VZAMAdNetworkConnectorBanner>(configWithData(R"("p1")"));
  EXPECT_EQ(other->networkExtras(), nullptr);
  VZAMacros::setLogChecker({});
  EXPECT_EQ(log->lines, (std::vector<std::string>{
                            "Adapter class AdapterA does not response to SEL: networkExtrasClass. "
                            "Unable to retrieve network extras."}));
  // The glue's targeting data passes through.
  delegate_->testMode = true;
  EXPECT_TRUE(other->testMode());
  EXPECT_EQ(other->userGender(), 2);
  EXPECT_EQ(other->userKeywords(), (std::vector<std::string>{"tea"}));
}

TEST_F(VZAMAdNetworkConnectorTest, TheAdapterIsAskedForValidBannersAndInterstitialsOnly) {
  struct Row {
    const char* name;
    VZAAdType type;
    std::vector<std::string> calls;
  };
  const std::vector<Row> rows = {
      {"a valid banner", VZAAdType(kVZAAdSizeMediumRectangle), {"AdapterA banner 300x250"}},
      {"an invalid banner", VZAAdType(kVZAAdSizeInvalid), {}},
      {"a zero banner", VZAAdType(VZAAdSize{{0, 0}, 0}), {}},
      {"an interstitial", VZAAdType::forInterstitial(), {"AdapterA interstitial"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    adapters_.board().calls.clear();
    auto made = connector<VZAMAdNetworkConnectorBanner>(configWithData(R"("p1")"));
    made->getAdFromAdapterWithType(row.type);
    EXPECT_EQ(adapters_.board().calls, row.calls);
  }
  // Through the waterfall, a network asked for an invalid size is given up when its time is up.
  auto manager = VZAMAdManager::create();
  manager->setDelegate(delegate_);
  manager->mediateForAdType(VZAAdType(kVZAAdSizeInvalid), configWithData(R"("p1")"));
  platform::RunLoop::main().runFor(10);
  EXPECT_EQ(delegate_->exitCodes, (std::vector<int>{3}));
  EXPECT_EQ(delegate_->outcomes.back(), "failed 9");
}

TEST_F(VZAMAdNetworkConnectorTest, OnlyTheConnectorsOwnAdapterIsHeard) {
  auto manager = VZAMAdManager::create();
  manager->setDelegate(delegate_);
  manager->mediateForAdType(VZAAdType(kVZAAdSizeBanner), configWithData(R"("p1")"));
  auto* own = adapters_.adapter("AdapterA");
  ASSERT_TRUE(own);
  auto& connector = own->connector();
  // Another adapter that got hold of this connector.
  FakeMediationAdapter stranger(connector, std::make_shared<testing::FakeAdapterBoard>(),
                                "Stranger");
  stranger.failBanner(testing::noFillError());
  stranger.deliverBanner();
  connector.adapterClickDidOccurInBanner(stranger, nullptr);
  EXPECT_TRUE(delegate_->outcomes.empty());
  EXPECT_TRUE(delegate_->exitCodes.empty());
  EXPECT_EQ(pings_->count(), 0u);
  own->deliverBanner();
  EXPECT_EQ(delegate_->outcomes, (std::vector<std::string>{"received"}));
}

TEST_F(VZAMAdNetworkConnectorTest, AnInterstitialsDismissalAlwaysBeginsWithWillDismiss) {
  struct Row {
    const char* name;
    std::vector<std::string> sent;  // "present", "will", "did"
    std::vector<std::string> heard;
  };
  const std::vector<Row> rows = {
      {"both sent",
       {"present", "will", "did"},
       {"will present interstitial", "will dismiss interstitial", "did dismiss interstitial"}},
      {"only did-dismiss",
       {"present", "did"},
       {"will present interstitial", "will dismiss interstitial", "did dismiss interstitial"}},
      {"shown twice, did-dismiss only the second time",
       {"present", "will", "did", "present", "did"},
       {"will present interstitial", "will dismiss interstitial", "did dismiss interstitial",
        "will present interstitial", "will dismiss interstitial", "did dismiss interstitial"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    delegate_->events.clear();
    auto made = connector<VZAMAdNetworkConnectorInterstitial>(configWithData(R"("p1")"));
    auto& adapter = *adapters_.adapter("AdapterA");
    for (const auto& event : row.sent) {
      if (event == "present") made->adapterWillPresentInterstitial(adapter);
      if (event == "will") made->adapterWillDismissInterstitial(adapter);
      if (event == "did") made->adapterDidDismissInterstitial(adapter);
    }
    EXPECT_EQ(delegate_->events, row.heard);
  }
}

TEST_F(VZAMAdNetworkConnectorTest, AConnectorThatGoesStopsItsAdapterFirst) {
  auto made = connector<VZAMAdNetworkConnectorBanner>(configWithData(R"("p1")"));
  adapters_.board().calls.clear();
  made.reset();
  EXPECT_EQ(adapters_.board().calls, (std::vector<std::string>{"AdapterA stop", "AdapterA gone"}));
}

}  // namespace
}  // namespace tidora
