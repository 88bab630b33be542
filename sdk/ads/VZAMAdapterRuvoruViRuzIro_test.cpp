/*
 * Exercises the adapter between a fake connector, which supplies targeting and records events, and
 * a local fake server, which plays the ad server. Some tests inspect the request that
 * setupRequest() returns, others load through the web engine and read back from the "/ad" fetch
 * what was sent, and others call the ad objects' delegate by hand. The fixture changes
 * process-wide state such as host overrides, the log checker and the launch flag, so its teardown
 * has to put that back. Tests that need the web engine skip themselves where there is none.
 */
#include "sdk/ads/VZAMAdapterRuvoruViRuzIro.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/FakeAdapterConnector.h"
#include "sdk/ads/VZABannerView.h"
#include "sdk/ads/VZAIdentifierUtilities.h"
#include "sdk/ads/VZAInterstitial.h"
#include "sdk/ads/VZAJavaScriptController.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZARequest.h"
#include "sdk/ads/VZARequestError.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::Value;
using Strings = std::vector<std::string>;

// A core script of the ad server's that sends every slot to "/ad" with its slot name and its
// extras (as JSON) in the query, so that the server sees what the request carried.
std::string extrasEchoingCoreScript(const std::string& base) {
  // encodeURIComponent keeps the quotes, braces and ampersands of the JSON from breaking up the
  // query. The "|| null" makes missing extras arrive as the text null; stringifying undefined
  // would put the word undefined there, which is not JSON.
  return testing::frameAnswerFunction("answer") +
         "function ZOZA_makeAdLink(p) {"
         "  answer('fetchAdLink', {request_id: p.request_id, request_scenario: 'online_request',"
         "    url: '" +
         base +
         "/ad?slotname=' + encodeURIComponent(p.slotname || '') +"
         "      '&extras=' + encodeURIComponent(JSON.stringify(p.extras || null))});"
         "}"
         "function ZOZA_readKitConstants() {}";
}

// The ad server on 127.0.0.1 serves the core script and the ads; the adapter talks to a fake
// connector that names the adapter as the sender it expects.
class BuiltInAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::resetAdsSharedState();
    // The flag outlives the fixture, so its old value is kept for TearDown() before it is cleared
    // for the test.
    savedLaunched_ = VZAObjectPrivate::applicationDidFinishLaunching();
    VZAObjectPrivate::setApplicationDidFinishLaunching(false);
    VZAMacros::setLogChecker(log_);
    // Every ad fetch gets the same small page, since the tests care about what the fetch carried
    // and not about the ad.
    server_.route("GET", "/ad", [](const platform::FakeRequest&) {
      auto answer = platform::FakeResponse::text("<html><body>an ad</body></html>");
      answer.contentType = "text/html";
      return answer;
    });
    // The script is built once, with the server's base address in it, and moved into the handler's
    // own capture, so the handler refers to nothing local to SetUp().
    server_.route(
        "GET", VZAObjectPrivate::kScriptPath,
        [script = extrasEchoingCoreScript(server_.baseUrl())](const platform::FakeRequest&) {
          auto answer = platform::FakeResponse::text(script);
          answer.contentType = "application/javascript";
          return answer;
        });
    // All the listed roles lead to the one local server. TearDown() walks the same list, so a role
    // added to it is both overridden and restored.
    for (const char* role : kRoles)
      platform::HostRoles::shared().setOverride(role, server_.baseUrl());
    // Cleared here and again in TearDown(), so that no test starts with script state left by
    // another.
    VZAJavaScriptController::clear();
    connector_.adapter = adapter_.get();
  }

  void TearDown() override {
    // The adapter goes first, while the server, the log and the host overrides are still in place
    // for whatever its ad objects do as they are released.
    adapter_.reset();
    VZAJavaScriptController::clear();
    // What the banner and interstitial dropped goes on a later turn; let it go before the next
    // test.
    bool flushed = false;
    // Waiting for a marker posted now gives the loop a chance to run the turns queued before it.
    // The shared state is restored only afterwards, because objects on their way out might still
    // use it.
    RunLoop::main().post([&flushed] { flushed = true; });
    RunLoop::main().runUntil([&flushed] { return flushed; }, 30);
    for (const char* role : kRoles) platform::HostRoles::shared().clearOverride(role);
    VZAMacros::setLogChecker({});
    VZAObjectPrivate::setApplicationDidFinishLaunching(savedLaunched_);
    testing::resetAdsSharedState();
  }

  static bool engineAvailable() {
    std::string why;
    return platform::ui::WebView::engineAvailable(&why);
  }
  // Counts only the "/ad" requests, so the script fetch does not shift the index: with a script
  // fetch and two ad fetches recorded in that order, index 1 gives the third request. The counter
  // moves only on a matching path, because && stops early. An index past the last ad fetch gives
  // nullopt.
  std::optional<platform::FakeRequest> adFetch(size_t index) const {
    size_t seen = 0;
    for (const auto& request : server_.requests()) {
      if (request.path == "/ad" && seen++ == index) return request;
    }
    return std::nullopt;
  }
  bool told(const std::string& event) const {
    for (const auto& e : connector_.events) {
      if (e == event) return true;
    }
    return false;
  }
  // Turns the main loop instead of sleeping, since the answers to a load arrive on it. The limit
  // makes a load that never answers fail the test rather than hang it.
  bool waitFor(const std::function<bool()>& done) { return RunLoop::main().runUntil(done, 60); }

  static constexpr const char* kRoles[] = {"ads", "adsmedia", "adsstatic", "adsping"};

  // The order of the members matters. They are built from the top and destroyed from the bottom,
  // so the sandbox and the clock are there before the server, and connector_ exists before
  // adapter_, which keeps a pointer to it.
  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1796600000};
  platform::FakeServer server_;
  std::shared_ptr<testing::PublisherLogLines> log_ = std::make_shared<testing::PublisherLogLines>();
  std::shared_ptr<platform::ui::ViewController> controller_ =
      std::make_shared<platform::ui::ViewController>();
  testing::FakeAdapterConnector connector_;
  // Held by pointer so that TearDown(), or a connector callback in the middle of an event, can
  // destroy the adapter before the fixture goes.
  std::unique_ptr<VZAMAdapterRuvoruViRuzIro> adapter_ =
      std::make_unique<VZAMAdapterRuvoruViRuzIro>(connector_);
  bool savedLaunched_ = false;
};

// Each row gives the connector a set of answers, builds a request from them and compares it field
// by field: one row with everything supplied, one with awkward values and one with nothing.
TEST_F(BuiltInAdapterTest, TheRequestTakesTheConnectorsTargetingAndMarksItselfMediated) {
  const std::string device = VZAIdentifierUtilities::sharedInstance().deviceIdentifier();
  // setupRequest() leaves an empty identifier off the list, so the first row's expectation of two
  // test devices would not hold.
  ASSERT_FALSE(device.empty());
  auto vudoz = std::make_shared<VZAVuDozExtras>();
  // The "vw" "0" collides with the adapter's own mark on purpose; the first row expects "1" to
  // win.
  vudoz->setAdditionalParameters(Value::Dictionary{{"color_bg", "ffffff"}, {"vw", "0"}});
  // Extras of another class under the same "color_bg" key: if the adapter read them, "000000"
  // would turn up in the second row.
  auto custom = std::make_shared<VZACustomEventExtras>();
  custom->setExtras(Value(Value::Dictionary{{"color_bg", "000000"}}), "L");

  // An unset optional or a null keyword list means that the request must have none at all, which
  // is not the same as an empty list.
  struct Case {
    const char* what;
    testing::FakeAdapterConnector::Answers answers;
    std::optional<Strings> testDevices;
    std::optional<std::string> location;  // the location's description
    bool preciseLocation;
    std::shared_ptr<std::vector<std::string>> keywords;
    Value::Dictionary extras;
  };
  testing::FakeAdapterConnector::Answers full;
  full.credentials = {{"pubid", "unit-2"}, {"vzd_hac", "h-7"}};
  full.testMode = true;
  full.networkExtras = vudoz;
  full.gender = 2;
  full.birthday = platform::Date{315532800};
  full.keywords = {"tea", "kettles"};
  // Coordinates and a description are both given, to show that the coordinates win. 52.5 and 13.25
  // are exact as floats, so the expected text "52.500000,13.250000" has no rounding digits in it.
  full.hasLocation = true;
  full.latitude = 52.5f;
  full.longitude = 13.25f;
  full.accuracy = 30;
  full.locationDescription = "Berlin";

  testing::FakeAdapterConnector::Answers described;
  described.locationDescription = "Berlin";
  described.networkExtras = custom;  // another network's extras: not read
  // A number instead of text, to show that the credential reaches the extras with its type
  // unchanged.
  described.credentials = {{"vzd_hac", int64_t{7}}};

  const std::vector<Case> cases = {
      {"everything",
       full,
       Strings{"Simulator", device},
       "52.500000,13.250000",
       true,
       std::make_shared<std::vector<std::string>>(Strings{"tea", "kettles"}),
       {{"color_bg", "ffffff"}, {"vw", "1"}, {"vzd_hac", "h-7"}}},
      {"a described location, a hac that is no text, no extras of its own",
       described,
       std::nullopt,
       "Berlin",
       false,
       nullptr,
       {{"vw", "1"}, {"vzd_hac", int64_t{7}}}},
      {"nothing", {}, std::nullopt, std::nullopt, false, nullptr, {{"vw", "1"}}},
  };
  // One adapter serves all the rows, so anything carried over from an earlier request would show
  // in the sparser rows that follow.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    connector_.answers = c.answers;
    const auto request = adapter_->setupRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->testDevices(), c.testDevices);
    EXPECT_EQ(request->gender(), c.answers.gender);
    EXPECT_EQ(request->birthday(), c.answers.birthday);
    if (c.location) {
      ASSERT_TRUE(request->location());
      EXPECT_EQ(request->location()->description(), *c.location);
      EXPECT_EQ(request->location()->isPreciseLocation(), c.preciseLocation);
    } else {
      EXPECT_FALSE(request->location());
    }
    if (c.keywords) {
      ASSERT_TRUE(request->keywords());
      EXPECT_EQ(*request->keywords(), *c.keywords);
    } else {
      EXPECT_FALSE(request->keywords());
    }
    // The extras are new VuDoz extras of the request's own, which is what the request sends.
    const auto extras = request->adNetworkExtrasFor<VZAVuDozExtras>();
    ASSERT_TRUE(extras);
    EXPECT_NE(extras, c.answers.networkExtras);
    EXPECT_EQ(extras->additionalParameters(), c.extras);
    // Looks at the parameters too, which catches extras that are registered with the request but
    // do not get into what it sends.
    EXPECT_EQ(Value(request->parameters())["extras"], Value(c.extras));
  }
  // The publisher's extras are left as they were.
  EXPECT_EQ(vudoz->additionalParameters(),
            (Value::Dictionary{{"color_bg", "ffffff"}, {"vw", "0"}}));
}

// Follows one load from the connector's publisher id to the server: the id becomes the banner's ad
// unit and arrives as the slot name, next to the extras.
TEST_F(BuiltInAdapterTest, TheBannerLoadsTheNetworksUnitWithTheMediatedExtras) {
  if (!engineAvailable()) GTEST_SKIP() << "no web engine";
  connector_.answers.publisherId = "unit-2";
  connector_.answers.credentials = {{"pubid", "unit-2"}, {"vzd_hac", "h-7"}};
  // The banner refuses to load without a root view controller; the interstitial test below manages
  // without one.
  connector_.answers.controller = controller_;

  adapter_->getBannerWithSize(kVZAAdSizeBanner);
  const auto banner = adapter_->banner();
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->adUnitID(), "unit-2");
  EXPECT_EQ(banner->rootViewController(), controller_);
  // Waits for whichever event comes first, so a failed load ends the wait at once and shows up
  // below as the wrong event.
  ASSERT_TRUE(waitFor([&] { return !connector_.events.empty(); }));
  EXPECT_EQ(connector_.events, Strings{"receivedAdView"});
  ASSERT_EQ(connector_.views.size(), 1u);
  EXPECT_EQ(connector_.views[0], banner);
  const auto fetch = adFetch(0);
  ASSERT_TRUE(fetch);
  EXPECT_EQ(fetch->queryValue("slotname"), "unit-2");
  // Compared as parsed dictionaries, so the order of the keys in the JSON does not matter.
  EXPECT_EQ(VZAMacros::readJsonIntoDictionary(fetch->queryValue("extras")),
            (Value::Dictionary{{"vw", "1"}, {"vzd_hac", "h-7"}}));
}

TEST_F(BuiltInAdapterTest, TheInterstitialLoadsWithTheMediatedExtras) {
  if (!engineAvailable()) GTEST_SKIP() << "no web engine";
  connector_.answers.publisherId = "unit-3";
  // There is no "vzd_hac" here, so the mark is expected alone; "pubid" must not appear, as
  // setupRequest() takes a single key from the credentials.
  connector_.answers.credentials = {{"pubid", "unit-3"}};

  adapter_->getInterstitial();
  const auto interstitial = adapter_->interstitial();
  ASSERT_TRUE(interstitial);
  EXPECT_EQ(interstitial->adUnitID(), "unit-3");
  ASSERT_TRUE(waitFor([&] { return !connector_.events.empty(); }));
  EXPECT_EQ(connector_.events, Strings{"receivedInterstitial"});
  ASSERT_EQ(connector_.interstitials.size(), 1u);
  EXPECT_EQ(connector_.interstitials[0], interstitial);
  const auto fetch = adFetch(0);
  ASSERT_TRUE(fetch);
  EXPECT_EQ(VZAMacros::readJsonIntoDictionary(fetch->queryValue("extras")),
            (Value::Dictionary{{"vw", "1"}}));
}

// Calls the delegate methods directly, so no web engine is needed, and compares the connector's
// events including their order, which is how the click before a modal is checked.
TEST_F(BuiltInAdapterTest, EveryEventOfTheBannerAndInterstitialReachesTheConnectorFromTheAdapter) {
  // Without a controller the banner refuses the load at once: its own error reaches the
  // connector.
  adapter_->getBannerWithSize(kVZAAdSizeBanner);
  // The loop has not been turned, so the failure must have been reported before
  // getBannerWithSize() returned.
  EXPECT_EQ(connector_.events, Strings{"failedAd"});
  ASSERT_EQ(connector_.errors.size(), 1u);
  EXPECT_EQ(connector_.errors[0].domain, VZARequestError::kDomain);
  EXPECT_EQ(connector_.errors[0].code, kVZAErrorInvalidRequest);
  // This starts a load, but the loop is not run in this test, so an answer that needs a later turn
  // cannot mix with the events sent by hand.
  adapter_->getInterstitial();
  const auto banner = adapter_->banner();
  const auto interstitial = adapter_->interstitial();
  ASSERT_TRUE(banner && interstitial);
  // Both pointers lead to the adapter's one relay, seen through its two interfaces.
  const auto bannerDelegate = banner->delegate();
  const auto fullDelegate = interstitial->delegate();
  ASSERT_TRUE(bannerDelegate && fullDelegate);
  const VZARequestError noFill = VZARequestError::errorWithCode(kVZAErrorNoFill);

  struct Case {
    const char* what;
    std::function<void()> send;
    Strings events;
  };
  const std::vector<Case> cases = {
      {"banner received", [&] { bannerDelegate->adViewDidReceiveAd(*banner); }, {"receivedAdView"}},
      {"banner failed", [&] { bannerDelegate->adView(*banner, noFill); }, {"failedAd"}},
      {"the ad's screen opens: a click first",
       [&] { bannerDelegate->adViewWillPresentScreen(*banner); },
       {"click", "willPresentFullScreenModal"}},
      {"the ad's screen closes",
       [&] {
         bannerDelegate->adViewWillDismissScreen(*banner);
         bannerDelegate->adViewDidDismissScreen(*banner);
       },
       {"willDismissFullScreenModal", "didDismissFullScreenModal"}},
      {"the banner leaves the app: a click first",
       [&] { bannerDelegate->adViewWillLeaveApplication(*banner); },
       {"click", "willLeaveApplication"}},
      {"interstitial received",
       [&] { fullDelegate->interstitialDidReceiveAd(*interstitial); },
       {"receivedInterstitial"}},
      {"interstitial failed",
       [&] { fullDelegate->interstitial(*interstitial, noFill); },
       {"failedInterstitial"}},
      {"interstitial shown and closed",
       [&] {
         fullDelegate->interstitialWillPresentScreen(*interstitial);
         fullDelegate->interstitialWillDismissScreen(*interstitial);
         fullDelegate->interstitialDidDismissScreen(*interstitial);
       },
       {"willPresentInterstitial", "willDismissInterstitial", "didDismissInterstitial"}},
      {"the interstitial leaves the app",
       [&] { fullDelegate->interstitialWillLeaveApplication(*interstitial); },
       {"willLeaveApplication"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The records are emptied for each row. The refused load above left an invalid request error,
    // which would fail the comparison with noFill below.
    connector_.events.clear();
    connector_.views.clear();
    connector_.errors.clear();
    connector_.interstitials.clear();
    c.send();
    EXPECT_EQ(connector_.events, c.events);
    // These loops pass over empty records; it is the comparison of events above that shows whether
    // anything was told.
    for (const auto& view : connector_.views) EXPECT_EQ(view, banner);
    for (const auto& told : connector_.interstitials) EXPECT_EQ(told, interstitial);
    for (const auto& error : connector_.errors) EXPECT_EQ(error, noFill);
  }
}

TEST_F(BuiltInAdapterTest, AnInvalidSizeMakesNoBannerAndFailsAtOnce) {
  // With a controller set, the size is the only thing wrong, so the error cannot come from a
  // missing controller.
  connector_.answers.controller = controller_;
  adapter_->getBannerWithSize(kVZAAdSizeInvalid);
  // The adapter returns before it stores a banner, so the slot stays null.
  EXPECT_FALSE(adapter_->banner());
  EXPECT_EQ(connector_.events, Strings{"failedAd"});
  ASSERT_EQ(connector_.errors.size(), 1u);
  EXPECT_EQ(connector_.errors[0].domain, VZARequestError::kDomain);
  EXPECT_EQ(connector_.errors[0].code, kVZAErrorMediationInvalidAdSize);
}

// Covers the two ways events end: stopBeingDelegate(), after which the adapter lives on, and the
// destruction of the adapter in the middle of an event.
TEST_F(BuiltInAdapterTest, EventsStopWithStopBeingDelegateAndWithTheAdapter) {
  adapter_->getBannerWithSize(kVZAAdSizeBanner);
  adapter_->getInterstitial();
  const auto banner = adapter_->banner();
  const auto interstitial = adapter_->interstitial();
  adapter_->stopBeingDelegate();
  // The adapter still holds both ad objects; only their link to the relay is gone.
  EXPECT_FALSE(banner->delegate());
  EXPECT_FALSE(interstitial->delegate());

  // A new banner; the connector drops the adapter on the click of a screen that opens, as a
  // waterfall may, while the banner still holds its delegate: the rest of the relay is not sent.
  adapter_->getBannerWithSize(kVZAAdSizeBanner);
  const auto next = adapter_->banner();
  // Holding the relay here keeps it alive after the adapter has gone, as a running event would, so
  // that it can still be called below.
  const auto held = next->delegate();
  ASSERT_TRUE(held);
  connector_.events.clear();
  // The reset happens inside the connector's handling of the click, while the relay's
  // adViewWillPresentScreen() is still running.
  connector_.afterEvent = [this](const std::string& event) {
    if (event == "click") adapter_.reset();
  };
  held->adViewWillPresentScreen(*next);
  EXPECT_FALSE(adapter_);
  EXPECT_EQ(connector_.events, Strings{"click"});
  // The destructor detached the banner, which the test alone now keeps alive.
  EXPECT_FALSE(next->delegate());
  // A further event on the same relay finds no owner and goes nowhere, so the single click stays
  // the whole record.
  held->adViewDidDismissScreen(*next);
  EXPECT_EQ(connector_.events, Strings{"click"});
}

// Checks both calls twice: before the ad objects exist, when they must do nothing, and after, when
// they must be passed on.
TEST_F(BuiltInAdapterTest, ResizesGoToTheBannerAndPresentationToTheInterstitial) {
  EXPECT_TRUE(adapter_->respondsToChangeAdSizeTo());
  adapter_->changeAdSizeTo(kVZAAdSizeMediumRectangle);  // no banner yet: nothing
  adapter_->presentInterstitialFromRootViewController(controller_);
  // An interstitial that is not ready would have logged a line, so an empty log shows that none
  // was asked to present.
  EXPECT_TRUE(log_->lines.empty());

  adapter_->getBannerWithSize(kVZAAdSizeBanner);
  // No controller is set, so the banner refuses its load, but it was stored before that and can
  // still be resized.
  adapter_->changeAdSizeTo(kVZAAdSizeMediumRectangle);
  EXPECT_TRUE(VZAAdSizeEqualToSize(adapter_->banner()->adSize(), kVZAAdSizeMediumRectangle));

  // An interstitial that has not loaded refuses to show, and says so.
  adapter_->getInterstitial();
  // Drops whatever the loads above may have logged, so that only the message of the presentation
  // is compared.
  log_->lines.clear();
  adapter_->presentInterstitialFromRootViewController(controller_);
  EXPECT_EQ(log_->lines, Strings{"Cannot present interstitial.  It is not ready."});
  // A refused presentation must not count as the interstitial's use.
  EXPECT_FALSE(adapter_->interstitial()->hasBeenUsed());
}

}  // namespace
}  // namespace tidora
