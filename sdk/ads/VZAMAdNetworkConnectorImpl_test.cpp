/*
 * Drives connectors with fake adapters, a recording glue, a virtual clock and fake ping
 * connections, and checks what comes out on either side. Some tests make a connector alone through
 * the fixture, with a glue but no waterfall, which is enough for credentials, targeting data,
 * dismissal order and teardown. Others start a whole VZAMAdManager, since answers, clicks,
 * impressions and time-outs show only there. Results are read back from recorded lists: the
 * board's calls, the glue's events, outcomes and exit codes, and the pings. Several row loops
 * clear such a list or take a count before acting, so that a row sees just its own effects.
 */
#include "sdk/ads/VZAMAdNetworkConnectorImpl.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/View.h"
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/FakeConnectionFactory.h"
#include "sdk/ads/FakeMediationAdapter.h"
#include "sdk/ads/VZAClickTrackerCollection.h"
#include "sdk/ads/VZAMAdManager.h"
#include "sdk/ads/VZAMAdNetworkConnectorBanner.h"
#include "sdk/ads/VZAMAdNetworkConnectorInterstitial.h"
#include "sdk/ads/VZAMClassRegistry.h"
#include "sdk/ads/VZAMacros.h"

namespace tidora {
namespace {

using platform::Value;
using testing::FakeMediationAdapter;

// The first network of a configuration with `data` as its credentials, served by "AdapterA".
std::shared_ptr<VZAMConfig> configWithData(const std::string& data) {
  // The data is pasted in as raw JSON, so the caller supplies a whole value with its own quotes or
  // braces: passing "p1" with its quotes gives "data":"p1".
  return testing::mediationConfig(R"({"ad_networks":[{"id":"n1","adapters":["AdapterA"],"data":)" +
                                  data + "}]}");
}

// Holds what the tests share. Members are constructed before the constructor's body and destroyed
// after the destructor's, so both resets of the shared state run with the sandbox, the virtual
// clock and the fake connections in place.
class VZAMAdNetworkConnectorTest : public ::testing::Test {
 protected:
  VZAMAdNetworkConnectorTest() {
    testing::resetAdsSharedState();
    // Points the ping role at the local machine. The override lives in a shared object and
    // outlasts the fixture unless the destructor clears it.
    platform::HostRoles::shared().setOverride("adsping", "http://127.0.0.1:9");
  }
  ~VZAMAdNetworkConnectorTest() override {
    VZAClickTrackerCollection::sharedInstance().cleanupTrackers();
    platform::HostRoles::shared().clearOverride("adsping");
    testing::resetAdsSharedState();
  }

  // Makes a connector of either kind for the configuration's first network. No waterfall is set,
  // so adManager() gives null and answers or impressions go nowhere; only the glue hears anything.
  // The glue is set after create, so the adapter is made before the connector has one.
  template <class Connector>
  std::shared_ptr<Connector> connector(const std::shared_ptr<VZAMConfig>& config) {
    auto made = Connector::create(config, config->adNetworkConfigs().at(0));
    made->setVzamDelegate(delegate_);
    return made;
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1796600000};
  testing::ScopedFakeConnectionFactory pings_;
  // Here AdapterA names an extras class. The extras test registers it again without one to reach
  // the other branch.
  testing::ScopedFakeAdapters adapters_{{"AdapterA"}, std::string("VZAVuDozExtras")};
  std::shared_ptr<testing::RecordingMediationDelegate> delegate_ =
      std::make_shared<testing::RecordingMediationDelegate>();
};

// Runs each form of the credentials through a real connector and reads the result as the adapter
// would, first with a precise location at the glue and then with one that has only words.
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
    // The same dictionary is expected in all rows: the switch is gone whatever its value, and
    // credentials given as the plain string "p1" read as a pubid entry.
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
  // Starts as true, so the false below proves that stripCredentials wrote the flag and did not
  // just leave it alone.
  bool share = true;
  EXPECT_TRUE(VZAMAdNetworkConnectorImpl::stripCredentials(std::nullopt, share).empty());
  EXPECT_FALSE(share);
}

TEST_F(VZAMAdNetworkConnectorTest, ExtrasComeOnlyForAnAdapterThatNamesItsClass) {
  auto config = configWithData(R"("p1")");
  delegate_->extras = std::make_shared<VZAVuDozExtras>();
  auto made = connector<VZAMAdNetworkConnectorBanner>(config);
  EXPECT_EQ(made->networkExtras(), delegate_->extras);
  // The connector passes the class name on to the glue, which is asked exactly once; the adapter's
  // own answer decides which extras are looked up.
  EXPECT_EQ(delegate_->extrasAskedFor, (std::vector<std::string>{"VZAVuDozExtras"}));

  // Both the configuration and the connector of the second half are made after this registration,
  // so their AdapterA is the one without an extras class.
  testing::ScopedFakeAdapters silent({"AdapterA"});  // says no extras class
  auto log = std::make_shared<testing::PublisherLogLines>();
  VZAMacros::setLogChecker(log);
  auto other = connector<VZAMAdNetworkConnectorBanner>(configWithData(R"("p1")"));
  EXPECT_EQ(other->networkExtras(), nullptr);
  // The checker is set for the whole process, so it is taken away as soon as the call under test
  // is done.
  VZAMacros::setLogChecker({});
  EXPECT_EQ(log->lines, (std::vector<std::string>{
                            "Adapter class AdapterA does not response to SEL: networkExtrasClass. "
                            "Unable to retrieve network extras."}));
  // The glue's targeting data passes through.
  delegate_->testMode = true;
  EXPECT_TRUE(other->testMode());
  // The test sets neither the gender nor the keywords; both values are the recording glue's own
  // defaults, which shows that the connector returns them unchanged.
  EXPECT_EQ(other->userGender(), 2);
  EXPECT_EQ(other->userKeywords(), (std::vector<std::string>{"tea"}));
}

// Checks the size filter by the calls that arrive at the adapter: an interstitial skips the size
// check, while a banner needs a valid size. A refused size gives an empty call list, with no
// failure reported by the connector itself.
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
    // All rows write to the fixture's one board, so a call left from an earlier row would be taken
    // for this row's.
    adapters_.board().calls.clear();
    auto made = connector<VZAMAdNetworkConnectorBanner>(configWithData(R"("p1")"));
    made->getAdFromAdapterWithType(row.type);
    EXPECT_EQ(adapters_.board().calls, row.calls);
  }
  // Through the waterfall, a network asked for an invalid size is given up when its time is up.
  auto manager = VZAMAdManager::create();
  manager->setDelegate(delegate_);
  manager->mediateForAdType(VZAAdType(kVZAAdSizeInvalid), configWithData(R"("p1")"));
  // Time is virtual, so this lets the waterfall's timer fire without a real wait.
  platform::RunLoop::main().runFor(10);
  // The list holds exactly one code, so the network was ended once and not once more by a late
  // answer.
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
  // Had the stranger's failure been accepted, the waterfall would have ended the network and
  // recorded an exit code; had its banner been accepted, there would be an outcome.
  EXPECT_TRUE(delegate_->outcomes.empty());
  EXPECT_TRUE(delegate_->exitCodes.empty());
  EXPECT_EQ(pings_->count(), 0u);
  // The real answer still counts afterwards, which shows that the stranger's failure did not use
  // up the network's turn.
  own->deliverBanner();
  EXPECT_EQ(delegate_->outcomes, (std::vector<std::string>{"received"}));
}

// Each event an adapter may send, from the connector's own adapter or from another one, and what
// the glue hears and the waterfall pings for it, once the network's ad is on show. Answers and
// banner clicks count only from the own adapter; the full-screen and leave events are relayed
// from any sender; each kind of connector ignores the other kind's events.
TEST_F(VZAMAdNetworkConnectorTest, EachEventReachesTheGlueAndThePingsAsItsConnectorRelaysIt) {
  using Send = std::function<void(VZAMAdNetworkConnector&, VZAMAdNetworkAdapter&)>;
  // The two counts are the pings added by the event alone, not the totals since the row began.
  struct Row {
    const char* name;
    bool interstitial;  // the connector's kind
    bool fromStranger;
    Send send;
    std::vector<std::string> heard;
    size_t clicks;
    size_t impressions;
  };
  // Some of the rows' lambdas hold this by reference, so it has to be declared before the rows and
  // outlive them.
  const auto view = std::make_shared<platform::ui::View>();
  const std::vector<Row> rows = {
      {"banner: a click of the own adapter",
       false,
       false,
       [&](auto& c, auto& a) { c.adapterClickDidOccurInBanner(a, view); },
       {},
       1,
       0},
      {"banner: a click of another adapter",
       false,
       true,
       [&](auto& c, auto& a) { c.adapterClickDidOccurInBanner(a, view); },
       {},
       0,
       0},
      {"banner: an ad of another adapter",
       false,
       true,
       [&](auto& c, auto& a) { c.adapterDidReceiveAdView(a, view); },
       {},
       0,
       0},
      {"banner: a full-screen ad opens, from any sender",
       false,
       true,
       [](auto& c, auto& a) { c.adapterWillPresentFullScreenModal(a); },
       {"will present"},
       1,
       0},
      {"banner: it closes, from any sender",
       false,
       true,
       [](auto& c, auto& a) {
         c.adapterWillDismissFullScreenModal(a);
         c.adapterDidDismissFullScreenModal(a);
       },
       {"will dismiss", "did dismiss"},
       0,
       0},
      {"banner: the app is left, from any sender",
       false,
       true,
       [](auto& c, auto& a) { c.adapterWillLeaveApplication(a); },
       {"leave"},
       1,
       0},
      {"banner: interstitial events are not its own",
       false,
       false,
       [](auto& c, auto& a) {
         // Sent by the own adapter, so the silence comes from the kind of connector and not from
         // the check of the sender. The base class's empty handlers take these events.
         c.adapterDidReceiveInterstitial(a, std::make_shared<int>(1));
         c.adapterWillPresentInterstitial(a);
         c.adapterWillDismissInterstitial(a);
         c.adapterDidDismissInterstitial(a);
       },
       {},
       0,
       0},
      {"interstitial: shown, from any sender, counts its impression",
       true,
       true,
       [](auto& c, auto& a) { c.adapterWillPresentInterstitial(a); },
       {"will present interstitial"},
       0,
       1},
      {"interstitial: the app is left, without a click",
       true,
       true,
       [](auto& c, auto& a) { c.adapterWillLeaveApplication(a); },
       {"leave"},
       0,
       0},
      {"interstitial: banner events are not its own",
       true,
       false,
       [&](auto& c, auto& a) {
         // Again from the own adapter: an interstitial connector does not override these five, so
         // they end in the base class.
         c.adapterDidReceiveAdView(a, view);
         c.adapterClickDidOccurInBanner(a, view);
         c.adapterWillPresentFullScreenModal(a);
         c.adapterWillDismissFullScreenModal(a);
         c.adapterDidDismissFullScreenModal(a);
       },
       {},
       0,
       0},
  };
  // Counts the pings so far whose address has the path directly followed by a query. Each
  // comparison adds 1 or 0, so "/clk" counts an address containing "/clk?" and passes over one
  // containing "/imp?".
  auto countPings = [this](const std::string& path) {
    size_t count = 0;
    for (size_t i = 0; i < pings_->count(); ++i)
      count += pings_->at(i).request.url.find(path + "?") != std::string::npos;
    return count;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testing::ScopedFakeAdapters adapters({"AdapterA"});
    // Set before mediation starts, so the adapter answers from inside the request. The ad is thus
    // already received when mediateForAdType returns, and the check of receivedConnector needs no
    // turn of the run loop.
    adapters.board().onRequest["AdapterA"] = [&row](FakeMediationAdapter& a) {
      if (row.interstitial) {
        a.deliverInterstitial();
      } else {
        a.deliverBanner();
      }
    };
    auto delegate = std::make_shared<testing::RecordingMediationDelegate>();
    auto manager = VZAMAdManager::create();
    manager->setDelegate(delegate);
    manager->mediateForAdType(
        row.interstitial ? VZAAdType::forInterstitial() : VZAAdType(kVZAAdSizeBanner),
        configWithData(R"("p1")"));
    auto* own = adapters.adapter("AdapterA");
    ASSERT_TRUE(own);
    ASSERT_EQ(manager->receivedConnector().get(), &own->connector());
    FakeMediationAdapter stranger(own->connector(), std::make_shared<testing::FakeAdapterBoard>(),
                                  "Stranger");
    delegate->events.clear();
    // Taken after the ad has arrived, so pings sent while it was fetched drop out of the
    // difference. With 1 ping before the event and 2 after it, the row sees 1.
    const size_t clicks = countPings("/clk");
    const size_t impressions = countPings("/imp");
    // The casts give both branches the same base type; without them the conditional would yield
    // the concrete type of neither kind of adapter reference.
    row.send(own->connector(), row.fromStranger ? static_cast<VZAMAdNetworkAdapter&>(stranger)
                                                : static_cast<VZAMAdNetworkAdapter&>(*own));
    // What the slot hears; the timings the pings take along are the waterfall's concern.
    std::vector<std::string> heard;
    for (const auto& event : delegate->events) {
      // Searching backwards from position 0 can match only at the very start, so this drops
      // entries that begin with "end " and keeps the likes of "leave" or "will dismiss".
      if (event != "reset" && event != "start" && event.rfind("end ", 0) != 0)
        heard.push_back(event);
    }
    EXPECT_EQ(heard, row.heard);
    EXPECT_EQ(countPings("/clk") - clicks, row.clicks);
    EXPECT_EQ(countPings("/imp") - impressions, row.impressions);
    manager.reset();
  }
}

// Follows calledWillDismissInterstitial_ through the event orders. Present sets it to false,
// will-dismiss sets it to true, and did-dismiss adds the missing will-dismiss only while it is
// false. In the third row the first showing leaves it true; without the reset at the second
// present, the final did-dismiss would arrive alone.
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
    // Looked up again for each row, since the previous row's adapter was destroyed together with
    // its connector.
    auto& adapter = *adapters_.adapter("AdapterA");
    for (const auto& event : row.sent) {
      // The events go straight into the connector, in the order listed. With no waterfall set, the
      // impression that a presentation would report is skipped and only the glue's events remain.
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
  // This is the last owner, so the destructor runs inside the reset. The order of the two recorded
  // calls shows that the adapter is told to stop before it is destroyed.
  made.reset();
  EXPECT_EQ(adapters_.board().calls, (std::vector<std::string>{"AdapterA stop", "AdapterA gone"}));
}

// An adapter of the app that, told to stop, still reports what it tears down: the dismissal of a
// showing ad, a failure and leaving the app.
class TalkativeAdapter final : public VZAMAdNetworkAdapter {
 public:
  explicit TalkativeAdapter(VZAMAdNetworkConnector& connector) : connector_(connector) {}
  void getBannerWithSize(VZAAdSize) override {}
  void getInterstitial() override {}
  void stopBeingDelegate() override {
    ++stops;
    // Called from the connector's destructor, these land in the base class's empty handlers. The
    // subclass overrides would call shared_from_this, which throws once no shared_ptr owns the
    // object any more.
    connector_.adapterWillDismissFullScreenModal(*this);
    connector_.adapterDidDismissInterstitial(*this);
    connector_.adapterDidFailAd(*this, testing::noFillError());
    connector_.adapterDidFailInterstitial(*this, testing::noFillError());
    connector_.adapterWillLeaveApplication(*this);
  }
  bool isBannerAnimationOK(int) override { return true; }
  void presentInterstitialFromRootViewController(
      const std::shared_ptr<platform::ui::ViewController>&) override {}

  // Static because the adapter is already destroyed when the test reads the count.
  static inline int stops = 0;

 private:
  // A plain reference, since the connector owns the adapter; it still refers to a living base
  // object while the connector's destructor is running.
  VZAMAdNetworkConnector& connector_;
};

// Destroys a connector of each kind while its glue is still alive, so an event that got through
// would be recorded. Both kinds are tried because they override different events, and the adapter
// sends some of each.
TEST_F(VZAMAdNetworkConnectorTest, AnAdapterThatTalksWhileItsConnectorGoesIsNotHeard) {
  VZAMClassInfo info;
  info.makeAdapter = [](VZAMAdNetworkConnector& connector) {
    return std::unique_ptr<VZAMAdNetworkAdapter>(new TalkativeAdapter(connector));
  };
  VZAMClassRegistry::registerClass("TalkativeAdapter", info);
  const auto config = testing::mediationConfig(
      R"({"ad_networks":[{"id":"n1","adapters":["TalkativeAdapter"],"data":"p1"}]})");
  for (const bool interstitial : {false, true}) {
    SCOPED_TRACE(interstitial ? "interstitial" : "banner");
    TalkativeAdapter::stops = 0;
    std::shared_ptr<VZAMAdNetworkConnectorImpl> made;
    if (interstitial) {
      made = connector<VZAMAdNetworkConnectorInterstitial>(config);
    } else {
      made = connector<VZAMAdNetworkConnectorBanner>(config);
    }
    made.reset();
    // Exactly one stop for each connector: the destructor tells the adapter once, and its chatter
    // does not set off another.
    EXPECT_EQ(TalkativeAdapter::stops, 1);
    EXPECT_TRUE(delegate_->events.empty());
  }
  // The registry is shared by the process. The checks above are EXPECTs, which do not leave the
  // test when they fail, so this line is still reached.
  VZAMClassRegistry::unregisterClass("TalkativeAdapter");
}

}  // namespace
}  // namespace tidora
