// The test adapters against the ads peer, through a small connector and custom-event delegates
// that write down what they are told: each unit's answer arrives as the unit says (an ad view, a
// no-fill, an error, nothing), after its delay on the virtual clock, with its refreshes and
// click; an adapter told to stop, or gone, tells nothing more; registration offers each class
// as what it is.
#include "tools/peers/PeerTestAdapters.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "sdk/ads/VZACustomEventBanner.h"
#include "sdk/ads/VZACustomEventBannerDelegate.h"
#include "sdk/ads/VZACustomEventInterstitial.h"
#include "sdk/ads/VZACustomEventInterstitialDelegate.h"
#include "sdk/ads/VZAMAdNetworkConnector.h"
#include "sdk/ads/VZAMClassRegistry.h"
#include "tools/peers/AdServerPeer.h"

namespace tidora {
namespace {

// What an adapter or event told, with the virtual seconds since the request.
struct PeerHeard {
  // The word for one callback, such as "view", "click" or "fail" followed by the error's domain
  // and code; the tests compare it literally.
  std::string what;
  // Counted from the fixture's `start`, so it is the time since the request only in a test that
  // sets `start` just before asking.
  double at = 0;
};

// Long enough for any unit's delay, refresh and click; virtual seconds.
constexpr double kPeerAdapterWait = 60;

// Owns the peer, the virtual clock and the list of what was heard. The connectors and delegates
// below hold a reference to the fixture and write into `heard` through hear(), so they must not
// outlive the test body.
class PeerTestAdaptersTest : public ::testing::Test {
 public:
  void SetUp() override {
    // A fatal failure here ends SetUp and keeps the test body from running; TearDown still runs,
    // so it must cope with a role and names that were never set.
    ASSERT_TRUE(peer.isRunning());
    // The adapters find the peer through this role, so it has to point at the peer before a test
    // makes its first request.
    platform::HostRoles::shared().setOverride(std::string(platform::HostRoles::kAds),
                                              peer.baseUrl());
    registerPeerTestAdapters();
  }
  // The registry and the shared host roles belong to the whole process, so both are put back here.
  // The registration test has already unregistered the names by then, so doing it twice must be
  // harmless.
  void TearDown() override {
    unregisterPeerTestAdapters();
    platform::HostRoles::shared().clearOverride(platform::HostRoles::kAds);
  }

  void hear(std::string what) { heard.push_back({std::move(what), clock.elapsed() - start}); }
  // Gives for example "diz.irozur.izo 1" for a no fill, the form the expected lists are written
  // in.
  static std::string errorText(const platform::Error& error) {
    return error.domain + " " + std::to_string(error.code);
  }
  // Runs the main loop until `count` things were heard, or the wait ran out.
  void runUntilHeard(size_t count, double wait = kPeerAdapterWait) {
    // Compares with >= because several words may arrive in one turn of the loop; the callers then
    // compare the whole list, so an extra word still fails them. To show that nothing comes, a
    // test asks for one word more than it expects and lets the full 60 virtual seconds pass.
    platform::RunLoop::main().runUntil([&] { return heard.size() >= count; }, wait);
  }
  std::vector<std::string> whats() const {
    std::vector<std::string> list;
    for (const PeerHeard& one : heard) list.push_back(one.what);
    return list;
  }
  // Counts only the requests for an adapter's unit, whatever else the peer was asked.
  size_t adapterRequests() const {
    size_t count = 0;
    for (const auto& request : peer.requests()) {
      count += request.path == platform::AdServerPeer::kAdapterAdPath ? 1 : 0;
    }
    return count;
  }

  // Declared before the peer, so the virtual clock is in place before the peer is built and is
  // still there when the peer is destroyed.
  platform::testing::ScopedVirtualClock clock{1.8e9};
  platform::AdServerPeer peer;
  std::vector<PeerHeard> heard;
  double start = 0;
};

// The connector of one network: its pub id, and a note of each answer and event.
class PeerHeardConnector final : public VZAMAdNetworkConnector {
 public:
  PeerHeardConnector(PeerTestAdaptersTest& test, std::optional<std::string> pubId)
      : test_(test), pubId_(std::move(pubId)) {}

  // The view received last, which a refresh replaces; a click is compared with it.
  std::shared_ptr<platform::ui::View> lastView;
  std::shared_ptr<void> lastInterstitial;
  // Kept only to compare identities. It may point to an adapter that is already destroyed, so
  // never follow it.
  VZAMAdNetworkAdapter* lastAdapter = nullptr;

  std::optional<std::string> publisherId() override { return pubId_; }
  // Without a pub id the dictionary has no "pubid" entry at all, rather than an empty one, which
  // is how a network that was set up without its unit looks to the adapter.
  platform::Value::Dictionary credentials() override {
    platform::Value::Dictionary credentials;
    if (pubId_) credentials["pubid"] = *pubId_;
    return credentials;
  }
  bool testMode() override { return true; }
  std::shared_ptr<VZAAdNetworkExtras> networkExtras() override { return nullptr; }
  std::shared_ptr<platform::ui::ViewController> viewControllerForPresentingModalView() override {
    return nullptr;
  }
  int userGender() override { return 0; }
  std::optional<platform::Date> userBirthday() override { return std::nullopt; }
  std::vector<std::string> userKeywords() override { return {}; }
  bool userHasLocation() override { return false; }
  float userLatitude() override { return 0; }
  float userLongitude() override { return 0; }
  float userLocationAccuracyInMeters() override { return 0; }
  std::optional<std::string> userLocationDescription() override { return std::nullopt; }

  void adapterDidReceiveAdView(VZAMAdNetworkAdapter& adapter,
                               const std::shared_ptr<platform::ui::View>& view) override {
    lastAdapter = &adapter;
    lastView = view;
    // A null view gets a word of its own, so an answer without an ad cannot pass for a delivered
    // one.
    test_.hear(view ? "view" : "null view");
  }
  void adapterDidFailAd(VZAMAdNetworkAdapter& adapter, const platform::Error& error) override {
    lastAdapter = &adapter;
    test_.hear("fail " + PeerTestAdaptersTest::errorText(error));
  }
  void adapterDidReceiveInterstitial(VZAMAdNetworkAdapter& adapter,
                                     const std::shared_ptr<void>& interstitial) override {
    lastAdapter = &adapter;
    lastInterstitial = interstitial;
    test_.hear(interstitial ? "interstitial" : "null interstitial");
  }
  void adapterDidFailInterstitial(VZAMAdNetworkAdapter& adapter,
                                  const platform::Error& error) override {
    lastAdapter = &adapter;
    // The extra word tells this callback from adapterDidFailAd: an interstitial's failure sent to
    // the banner callback would be heard as "fail ..." and not match.
    test_.hear("fail interstitial " + PeerTestAdaptersTest::errorText(error));
  }
  void adapterClickDidOccurInBanner(VZAMAdNetworkAdapter& adapter,
                                    const std::shared_ptr<platform::ui::View>& view) override {
    lastAdapter = &adapter;
    // Only a click on the view delivered last counts as "click". The test for null comes first
    // because a null view would otherwise equal a `lastView` that was never set.
    test_.hear(view && view == lastView ? "click" : "click elsewhere");
  }
  void adapterWillPresentFullScreenModal(VZAMAdNetworkAdapter&) override { test_.hear("modal"); }
  void adapterWillDismissFullScreenModal(VZAMAdNetworkAdapter&) override {
    test_.hear("will dismiss modal");
  }
  void adapterDidDismissFullScreenModal(VZAMAdNetworkAdapter&) override {
    test_.hear("did dismiss modal");
  }
  void adapterWillPresentInterstitial(VZAMAdNetworkAdapter&) override {
    test_.hear("will present");
  }
  void adapterWillDismissInterstitial(VZAMAdNetworkAdapter&) override {
    test_.hear("will dismiss");
  }
  void adapterDidDismissInterstitial(VZAMAdNetworkAdapter&) override { test_.hear("did dismiss"); }
  void adapterWillLeaveApplication(VZAMAdNetworkAdapter&) override { test_.hear("leave"); }

 private:
  PeerTestAdaptersTest& test_;
  std::optional<std::string> pubId_;
};

// Makes the adapter through the registry, as found by its name, and gives null if the name is
// unknown or offers no adapter. The callers declare the connector before the adapter, so that the
// adapter is destroyed first.
std::unique_ptr<VZAMAdNetworkAdapter> makePeerAdapter(VZAMAdNetworkConnector& connector) {
  const std::optional<VZAMClassInfo> info =
      VZAMClassRegistry::classNamed(std::string(kPeerTestAdapterName));
  if (!info || !info->makeAdapter) return nullptr;
  return info->makeAdapter(connector);
}

// Looks up each name and checks which factories it offers, then that all three names are gone
// after unregistering. The ASSERTs stand before each use of an optional or a factory, since going
// on with an empty one would crash the test instead of failing it.
TEST_F(PeerTestAdaptersTest, RegistrationOffersEachClassAsWhatItIs) {
  const auto adapter = VZAMClassRegistry::classNamed(std::string(kPeerTestAdapterName));
  ASSERT_TRUE(adapter);
  EXPECT_TRUE(adapter->makeAdapter);
  EXPECT_TRUE(adapter->speaksCurrentAdapterInterface);
  EXPECT_EQ(adapter->adapterVersion(), kPeerTestAdapterVersion);
  EXPECT_FALSE(adapter->makeCustomEventBanner);

  const auto outdated = VZAMClassRegistry::classNamed(std::string(kPeerOutdatedAdapterName));
  ASSERT_TRUE(outdated);
  // The outdated adapter is still found under its name; this flag is what sets it apart from one
  // that can be used.
  EXPECT_FALSE(outdated->speaksCurrentAdapterInterface);

  const auto customEvent = VZAMClassRegistry::classNamed(std::string(kPeerCustomEventName));
  ASSERT_TRUE(customEvent);
  EXPECT_FALSE(customEvent->makeAdapter);
  ASSERT_TRUE(customEvent->makeCustomEventBanner);
  ASSERT_TRUE(customEvent->makeCustomEventInterstitial);
  // Having a factory is not enough: each is also called once and must give an object.
  EXPECT_TRUE(customEvent->makeCustomEventBanner());
  EXPECT_TRUE(customEvent->makeCustomEventInterstitial());

  unregisterPeerTestAdapters();
  for (const std::string_view name :
       {kPeerTestAdapterName, kPeerOutdatedAdapterName, kPeerCustomEventName}) {
    EXPECT_FALSE(VZAMClassRegistry::classNamed(std::string(name))) << name;
  }
}

TEST_F(PeerTestAdaptersTest, ABannerAdapterAnswersAsItsUnitSays) {
  // `expected` and `at` run in parallel, one time for each word. In "peer-refresh-ok" the first
  // view comes after 0.5 seconds and the next ones 5 seconds apart, at 5.5 and 10.5; in
  // "peer-click" the click follows the view by 2 seconds. The units the peer fails answer at 0,
  // with no delay.
  const struct {
    std::optional<std::string> unit;
    std::vector<std::string> expected;
    std::vector<double> at;  // virtual seconds after the request
  } cases[] = {
      {"peer-ad", {"view"}, {0.5}},
      {"peer-no-fill", {"fail diz.irozur.izo 1"}, {0.5}},
      {"peer-error", {"fail peer_test_adapter 2"}, {0.5}},
      // A refresh of its own that fails, after one that delivers.
      {"peer-refresh-fail", {"view", "fail peer_test_adapter 2"}, {0.5, 5.5}},
      {"peer-refresh-ok", {"view", "view", "view"}, {0.5, 5.5, 10.5}},
      {"peer-click", {"view", "click"}, {0.5, 2.5}},
      // A unit the peer does not know, and a network without a pub id: the peer fails them.
      {"peer-nobody-knows", {"fail peer_test_adapter 3"}, {0}},
      {std::nullopt, {"fail peer_test_adapter 3"}, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit.value_or("(no pub id)"));
    heard.clear();
    PeerHeardConnector connector(*this, c.unit);
    std::unique_ptr<VZAMAdNetworkAdapter> adapter = makePeerAdapter(connector);
    ASSERT_TRUE(adapter);
    // Taken right before the request, so that the times heard do not include the virtual seconds
    // the earlier cases used up.
    start = clock.elapsed();
    adapter->getBannerWithSize(kVZAAdSizeBanner);
    // Returns as soon as the last expected word is in, so a unit can be listed with just its first
    // answers.
    runUntilHeard(c.expected.size());
    // Fatal on a mismatch, because the next line reads `c.at` by the positions of `heard` and
    // would run past its end if more words had come than expected.
    ASSERT_EQ(whats(), c.expected);
    // Times can be compared this closely because they are steps of the virtual clock, not measured
    // time.
    for (size_t i = 0; i < heard.size(); ++i) EXPECT_DOUBLE_EQ(heard[i].at, c.at[i]) << i;
    // The adapter must name itself to its connector, since that is how a connector tells whose
    // answer it got.
    EXPECT_EQ(connector.lastAdapter, adapter.get());
    if (c.expected.front() == "view") {
      // The unit's page in a plain web view of the banner's size.
      auto view = std::dynamic_pointer_cast<platform::ui::WebView>(connector.lastView);
      ASSERT_TRUE(view);
      EXPECT_EQ(view->frame().size.width, 320);
      EXPECT_EQ(view->frame().size.height, 50);
    }
  }
}

TEST_F(PeerTestAdaptersTest, ASilentUnitLeavesTheAdapterSilent) {
  PeerHeardConnector connector(*this, std::string("peer-silent"));
  std::unique_ptr<VZAMAdNetworkAdapter> adapter = makePeerAdapter(connector);
  ASSERT_TRUE(adapter);
  adapter->getBannerWithSize(kVZAAdSizeBanner);
  // Nothing is due, so this lets the whole wait pass, longer than any unit's delay, before the
  // list is checked.
  runUntilHeard(1);
  EXPECT_TRUE(heard.empty());
  // It did ask.
  EXPECT_EQ(adapterRequests(), 1u);
}

// Goes through the moments at which an adapter can be cut off: right after asking, after its first
// ad, destroyed right after asking, and destroyed while its delay runs. After each one the loop
// runs on for the full wait, so a timer or answer left behind would show up in `heard`.
TEST_F(PeerTestAdaptersTest, AnAdapterToldToStopOrGoneTellsNothingMore) {
  // Stopped before its answer came, and after its ad but before its refresh and click.
  for (const char* unit : {"peer-ad", "peer-refresh-ok", "peer-click"}) {
    SCOPED_TRACE(unit);
    heard.clear();
    PeerHeardConnector connector(*this, std::string(unit));
    std::unique_ptr<VZAMAdNetworkAdapter> adapter = makePeerAdapter(connector);
    adapter->getBannerWithSize(kVZAAdSizeBanner);
    // The main loop has not run since the request, so the answer cannot have been handled yet when
    // the adapter is told to stop.
    adapter->stopBeingDelegate();
    runUntilHeard(1);
    EXPECT_TRUE(heard.empty());

    // The new adapter is made before the assignment destroys the stopped one. `heard` needs no
    // clearing, as it was just found empty.
    adapter = makePeerAdapter(connector);
    adapter->getBannerWithSize(kVZAAdSizeBanner);
    runUntilHeard(1);
    ASSERT_EQ(whats(), std::vector<std::string>{"view"});
    // Stops between the first view at 0.5 seconds and what would follow: the refresh at 5.5 for
    // "peer-refresh-ok", the click at 2.5 for "peer-click".
    adapter->stopBeingDelegate();
    runUntilHeard(2);
    EXPECT_EQ(whats(), std::vector<std::string>{"view"});
  }
  // Destroyed with its request under way, and with its delay: nothing reaches the connector.
  PeerHeardConnector connector(*this, std::string("peer-refresh-ok"));
  heard.clear();
  // The adapter is a temporary, destroyed at the end of this statement with its request only just
  // sent.
  makePeerAdapter(connector)->getBannerWithSize(kVZAAdSizeBanner);
  auto adapter = makePeerAdapter(connector);
  adapter->getBannerWithSize(kVZAAdSizeBanner);
  // The answer is in by then (the request holds the clock), its half-second delay is not over.
  platform::RunLoop::main().runFor(0.25);
  EXPECT_TRUE(heard.empty());
  // Destroyed at 0.25 of its 0.5 seconds, with the timer still to fire; a timer that held on to
  // the adapter would now reach freed memory or tell the connector.
  adapter.reset();
  runUntilHeard(1);
  EXPECT_TRUE(heard.empty());
}

// The failures must carry the same domains and codes as a banner's, but come through the
// interstitial's own callback. Times are not checked here, so `start` is left alone.
TEST_F(PeerTestAdaptersTest, AnInterstitialAdapterReceivesTheUnitsInterstitialOrFails) {
  const struct {
    std::string unit;
    std::string expected;
  } cases[] = {
      {"peer-ad", "interstitial"},
      {"peer-no-fill", "fail interstitial diz.irozur.izo 1"},
      {"peer-error", "fail interstitial peer_test_adapter 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    heard.clear();
    PeerHeardConnector connector(*this, c.unit);
    std::unique_ptr<VZAMAdNetworkAdapter> adapter = makePeerAdapter(connector);
    adapter->getInterstitial();
    runUntilHeard(1);
    EXPECT_EQ(whats(), std::vector<std::string>{c.expected});
  }
}

// Follows one interstitial from its delivery over its presentation to the click that closes it, in
// a real window, as a view controller needs one to present from.
TEST_F(PeerTestAdaptersTest, APresentedInterstitialClosesByItsLink) {
  std::string why;
  // The close link is found and clicked by script in the page, so without a web engine there is
  // nothing to test.
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine here: " << why;
  auto window = std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, 568));
  window->makeKeyAndVisible();
  auto root = std::make_shared<platform::ui::ViewController>();
  ASSERT_TRUE(window->setRootViewController(root));
  PeerHeardConnector connector(*this, std::string("peer-ad"));
  std::unique_ptr<VZAMAdNetworkAdapter> adapter = makePeerAdapter(connector);
  adapter->getInterstitial();
  runUntilHeard(1);
  ASSERT_EQ(whats(), std::vector<std::string>{"interstitial"});

  adapter->presentInterstitialFromRootViewController(root);
  // Read without running the loop first, so the adapter has to present within the call itself.
  const std::shared_ptr<platform::ui::ViewController> shown = root->presentedViewController();
  ASSERT_TRUE(shown);
  const auto page = std::dynamic_pointer_cast<platform::ui::WebView>(shown->view());
  ASSERT_TRUE(page);
  // The engine holds the virtual clock while it loads: a fair wait, not a timed one.
  ASSERT_TRUE(platform::RunLoop::main().runUntil(
      [&] {
        // Gives "yes" only once the page has been parsed as far as its close link, which the click
        // below depends on.
        return page->stringByEvaluatingJavaScriptFromString(
                   "document.getElementById('close') ? 'yes' : 'no'") == "yes";
      },
      30));
  EXPECT_NE(
      page->stringByEvaluatingJavaScriptFromString("document.body.textContent").find("(peer-ad)"),
      std::string::npos);
  // The trailing 'ok' gives the script a string as its result, as click() itself returns nothing.
  page->stringByEvaluatingJavaScriptFromString("document.getElementById('close').click(); 'ok'");
  // Four words in all: the "interstitial" heard before and the three of presenting and closing.
  runUntilHeard(4);
  EXPECT_EQ(whats(), (std::vector<std::string>{"interstitial", "will present", "will dismiss",
                                               "did dismiss"}));
  EXPECT_FALSE(root->presentedViewController());
}

// What a custom event told its delegate.
class PeerHeardBannerDelegate final : public VZACustomEventBannerDelegate {
 public:
  explicit PeerHeardBannerDelegate(PeerTestAdaptersTest& test) : test_(test) {}
  std::shared_ptr<platform::ui::View> lastView;
  // Compared by address only, to see that the event passes itself to its delegate.
  VZACustomEventBanner* lastEvent = nullptr;

  void customEventBannerDidReceiveAd(VZACustomEventBanner& event,
                                     const std::shared_ptr<platform::ui::View>& view) override {
    lastEvent = &event;
    lastView = view;
    test_.hear(view ? "view" : "null view");
  }
  void customEventBannerDidFailAd(VZACustomEventBanner& event,
                                  const platform::Error& error) override {
    lastEvent = &event;
    test_.hear("fail " + PeerTestAdaptersTest::errorText(error));
  }
  void customEventBannerClickDidOccurInAd(
      VZACustomEventBanner&, const std::shared_ptr<platform::ui::View>& view) override {
    test_.hear(view && view == lastView ? "click" : "click elsewhere");
  }
  void customEventBannerWillPresentModal(VZACustomEventBanner&) override { test_.hear("modal"); }
  // The callbacks left empty leave no trace in `heard`, so no test here can depend on them.
  void customEventBannerWillDismissModal(VZACustomEventBanner&) override {}
  void customEventBannerDidDismissModal(VZACustomEventBanner&) override {}
  void customEventBannerWillLeaveApplication(VZACustomEventBanner&) override {}
  std::shared_ptr<platform::ui::ViewController> viewControllerForPresentingModalView() override {
    return nullptr;
  }

 private:
  PeerTestAdaptersTest& test_;
};

// Notes only the ad or the failure, since the test requests interstitials from the custom event
// without presenting them.
class PeerHeardInterstitialDelegate final : public VZACustomEventInterstitialDelegate {
 public:
  explicit PeerHeardInterstitialDelegate(PeerTestAdaptersTest& test) : test_(test) {}
  void customEventInterstitialDidReceiveAd(VZACustomEventInterstitial&,
                                           const std::shared_ptr<void>& ad) override {
    test_.hear(ad ? "interstitial" : "null interstitial");
  }
  void customEventInterstitialDidFailAd(VZACustomEventInterstitial&,
                                        const platform::Error& error) override {
    test_.hear("fail interstitial " + PeerTestAdaptersTest::errorText(error));
  }
  void customEventInterstitialWillPresent(VZACustomEventInterstitial&) override {}
  void customEventInterstitialWillDismiss(VZACustomEventInterstitial&) override {}
  void customEventInterstitialDidDismiss(VZACustomEventInterstitial&) override {}
  void customEventInterstitialWillLeaveApplication(VZACustomEventInterstitial&) override {}

 private:
  PeerTestAdaptersTest& test_;
};

TEST_F(PeerTestAdaptersTest, TheCustomEventAnswersItsParametersUnitWithCustomEventErrors) {
  const auto info = VZAMClassRegistry::classNamed(std::string(kPeerCustomEventName));
  ASSERT_TRUE(info);
  // A custom event fails with the custom-event error whatever the reason, no fill included.
  const struct {
    std::optional<std::string> parameter;
    std::vector<std::string> expected;
  } cases[] = {
      {"peer-ad", {"view"}},
      {"peer-click", {"view", "click"}},
      {"peer-no-fill", {"fail ad_mediation 1"}},
      {"peer-error", {"fail ad_mediation 1"}},
      {std::nullopt, {"fail ad_mediation 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parameter.value_or("(no parameter)"));
    heard.clear();
    // Held here for the whole case because the event keeps it weakly; a delegate made inside the
    // setDelegate call would be gone before the answer.
    auto delegate = std::make_shared<PeerHeardBannerDelegate>(*this);
    const std::shared_ptr<VZACustomEventBanner> event = info->makeCustomEventBanner();
    event->setDelegate(delegate);
    EXPECT_EQ(event->delegate(), delegate);
    // Asks for 300 by 250, not the 320 by 50 of the adapter tests, so a view with a fixed size
    // would be caught.
    event->requestBannerAd(kVZAAdSizeMediumRectangle, c.parameter, "peer-label", nullptr);
    runUntilHeard(c.expected.size());
    EXPECT_EQ(whats(), c.expected);
    EXPECT_EQ(delegate->lastEvent, event.get());
    if (c.expected.front() == "view") {
      ASSERT_TRUE(delegate->lastView);
      EXPECT_EQ(delegate->lastView->frame().size.width, 300);
      EXPECT_EQ(delegate->lastView->frame().size.height, 250);
    }
  }

  // The delegate is held weakly: once it is gone, the answer reaches nobody.
  heard.clear();
  auto delegate = std::make_shared<PeerHeardBannerDelegate>(*this);
  const std::shared_ptr<VZACustomEventBanner> event = info->makeCustomEventBanner();
  event->setDelegate(delegate);
  event->requestBannerAd(kVZAAdSizeBanner, std::string("peer-ad"), std::nullopt, nullptr);
  // Dropped after the request went out, so the answer does arrive but finds no delegate.
  delegate.reset();
  EXPECT_FALSE(event->delegate());
  runUntilHeard(1);
  EXPECT_TRUE(heard.empty());

  // The first pair's type is spelled out because the list's type is deduced from it; the second
  // can then be written in bare braces.
  for (const auto& [parameter, expected] :
       {std::pair<std::string, std::string>{"peer-ad", "interstitial"},
        {"peer-no-fill", "fail interstitial ad_mediation 1"}}) {
    SCOPED_TRACE(parameter);
    heard.clear();
    auto interstitialDelegate = std::make_shared<PeerHeardInterstitialDelegate>(*this);
    const std::shared_ptr<VZACustomEventInterstitial> interstitial =
        info->makeCustomEventInterstitial();
    interstitial->setDelegate(interstitialDelegate);
    interstitial->requestInterstitialAd(parameter, std::nullopt, nullptr);
    runUntilHeard(1);
    EXPECT_EQ(whats(), std::vector<std::string>{expected});
  }
}

}  // namespace
}  // namespace tidora
