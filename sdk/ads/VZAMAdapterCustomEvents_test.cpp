/*
 * Drives the custom-event adapter with events that record what they are asked and a fake connector
 * that records what it is told. The fixture registers the event classes by name, so the adapter
 * finds them through the real registry, and keeps each instance made for the test to send events
 * from. The first tests look at the adapter alone: failures, the request's contents, the relaying
 * of events, and silence after it is unhooked or destroyed. The last puts it in a waterfall run by
 * a real manager and reads the exit codes and pings.
 */
#include "sdk/ads/VZAMAdapterCustomEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/FakeAdapterConnector.h"
#include "sdk/ads/FakeConnectionFactory.h"
#include "sdk/ads/FakeMediationAdapter.h"
#include "sdk/ads/VZAClickTrackerCollection.h"
#include "sdk/ads/VZACustomEventBanner.h"
#include "sdk/ads/VZACustomEventBannerDelegate.h"
#include "sdk/ads/VZACustomEventInterstitial.h"
#include "sdk/ads/VZACustomEventInterstitialDelegate.h"
#include "sdk/ads/VZACustomEventRequest.h"
#include "sdk/ads/VZAMAdManager.h"
#include "sdk/ads/VZAMClassRegistry.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/ads/VZARequest.h"

namespace tidora {
namespace {

using platform::Value;
using Strings = std::vector<std::string>;

// What a custom event was asked, as it received it.
struct CustomEventAsked {
  // Stays nullopt for an interstitial, which is asked without a size.
  std::optional<VZAAdSize> size;
  std::optional<std::string> parameter;
  std::optional<std::string> label;
  std::shared_ptr<VZACustomEventRequest> request;
  std::shared_ptr<platform::ui::ViewController> presentedFrom;
  // Counts the presentations, so that a doubled one would show.
  int presentations = 0;
};

// A banner event that records its request and, if onRequest is set, answers from inside it, which
// is the hardest moment for the adapter.
class AppBannerEvent : public VZACustomEventBanner {
 public:
  void requestBannerAd(VZAAdSize size, const std::optional<std::string>& parameter,
                       const std::optional<std::string>& label,
                       const std::shared_ptr<VZACustomEventRequest>& request) override {
    // Recorded before the callback, as the callback may cause the adapter to be destroyed. The
    // null controller and the zero clear what an earlier request left.
    asked = {size, parameter, label, request, nullptr, 0};
    if (onRequest) onRequest(*this);
  }
  std::shared_ptr<VZACustomEventBannerDelegate> delegate() const override {
    // Null both after the adapter has cleared the delegate and after the delegate itself is gone.
    return delegate_.lock();
  }
  void setDelegate(std::weak_ptr<VZACustomEventBannerDelegate> delegate) override {
    delegate_ = std::move(delegate);
  }
  CustomEventAsked asked;
  std::function<void(AppBannerEvent&)> onRequest;

 private:
  // Weak, so that the event does not keep the adapter's relay alive by itself.
  std::weak_ptr<VZACustomEventBannerDelegate> delegate_;
};

// The interstitial counterpart. It has no callback during the request; a test sends its answers
// later through the delegate.
class AppInterstitialEvent : public VZACustomEventInterstitial {
 public:
  void requestInterstitialAd(const std::optional<std::string>& parameter,
                             const std::optional<std::string>& label,
                             const std::shared_ptr<VZACustomEventRequest>& request) override {
    asked = {std::nullopt, parameter, label, request, nullptr, 0};
  }
  void presentFromRootViewController(
      const std::shared_ptr<platform::ui::ViewController>& controller) override {
    // Presenting is only noted down, and no delegate call follows from it.
    asked.presentedFrom = controller;
    ++asked.presentations;
  }
  std::shared_ptr<VZACustomEventInterstitialDelegate> delegate() const override {
    return delegate_.lock();
  }
  void setDelegate(std::weak_ptr<VZACustomEventInterstitialDelegate> delegate) override {
    delegate_ = std::move(delegate);
  }
  CustomEventAsked asked;

 private:
  std::weak_ptr<VZACustomEventInterstitialDelegate> delegate_;
};

// Three custom-event classes of the app: banners only, interstitials only, and both. Each
// instance made is kept, so that the test can drive it.
class CustomEventsTest : public ::testing::Test {
 protected:
  static constexpr const char* kBannerOnly = "AppBannerEvent";
  static constexpr const char* kInterstitialOnly = "AppInterstitialEvent";

  CustomEventsTest() {
    // Routes the publisher log into the lines the tests compare; the destructor takes the checker
    // out again.
    VZAMacros::setLogChecker(log);
    VZAMClassInfo banners;
    // The instance is returned as a copy of the shared pointer just stored, so the test and the
    // adapter own the same event. The other factory is left empty, which makes this class unfit
    // for interstitials.
    banners.makeCustomEventBanner = [this] { return banners_.emplace_back(makeBanner()); };
    VZAMClassRegistry::registerClass(kBannerOnly, banners);
    VZAMClassInfo interstitials;
    interstitials.makeCustomEventInterstitial = [this] {
      return interstitials_.emplace_back(std::make_shared<AppInterstitialEvent>());
    };
    VZAMClassRegistry::registerClass(kInterstitialOnly, interstitials);
    connector.answers.controller = controller;
    // The fake is told which adapter to expect as the sender of the events.
    connector.adapter = adapter.get();
  }
  // Both factories capture this fixture, and the registry outlives it, so leaving them registered
  // would let a later lookup call into a destroyed object.
  ~CustomEventsTest() override {
    VZAMClassRegistry::unregisterClass(kBannerOnly);
    VZAMClassRegistry::unregisterClass(kInterstitialOnly);
    VZAMacros::setLogChecker({});
  }

  std::shared_ptr<AppBannerEvent> makeBanner() {
    auto event = std::make_shared<AppBannerEvent>();
    // Copied when the event is made: a test must set onBannerRequest before it asks for a banner,
    // as a later change does not reach events that exist.
    event->onRequest = onBannerRequest;
    return event;
  }
  // Changes the class name alone and leaves the other credentials. The adapter reads it at its
  // next request.
  void useClass(const char* name) { connector.answers.credentials["class_name"] = name; }

  std::shared_ptr<testing::PublisherLogLines> log = std::make_shared<testing::PublisherLogLines>();
  std::shared_ptr<platform::ui::ViewController> controller =
      std::make_shared<platform::ui::ViewController>();
  testing::FakeAdapterConnector connector;
  // Declared after the connector it refers to, so it is made later and destroyed earlier.
  std::unique_ptr<VZAMAdapterCustomEvents> adapter =
      std::make_unique<VZAMAdapterCustomEvents>(connector);
  std::vector<std::shared_ptr<AppBannerEvent>> banners_;
  std::vector<std::shared_ptr<AppInterstitialEvent>> interstitials_;
  std::function<void(AppBannerEvent&)> onBannerRequest;
};

// Each way to fail gives one error to the connector, of the kind that was asked for, and leaves no
// event behind.
TEST_F(CustomEventsTest, AnEventThatCannotBeMadeFailsTheNetworkAtOnceWithItsMessage) {
  struct Case {
    const char* what;
    Value::Dictionary credentials;
    bool interstitial;
    std::string message;
    // False for the two cases without a usable name, since that message goes to the connector
    // only.
    bool logged;
  };
  // The cases follow the order of the adapter's checks: is there a name, is it registered, does
  // its class have the factory asked for. The number 5 as a class name stops at the first check,
  // and "NoSuchEvent" at the second.
  const std::vector<Case> cases = {
      {"no class name", {{"parameter", "p"}}, false, "No class name for the Custom Event.", false},
      {"a class name that is no text",
       {{"class_name", int64_t{5}}},
       true,
       "No class name for the Custom Event.",
       false},
      {"an unknown class",
       {{"class_name", "NoSuchEvent"}},
       false,
       "Cannot find Custom Event class named NoSuchEvent.",
       true},
      {"an interstitial-only class asked for a banner",
       {{"class_name", kInterstitialOnly}},
       false,
       "Custom Event class AppInterstitialEvent does not conform to the VZACustomEventBanner "
       "protocol.",
       true},
      {"a banner-only class asked for an interstitial",
       {{"class_name", kBannerOnly}},
       true,
       "Custom Event class AppBannerEvent does not conform to the VZACustomEventInterstitial "
       "protocol.",
       true},
      {"a registered class that is an adapter, not a custom event",
       {{"class_name", "VZAMAdapterRuvoruViRuzIro"}},
       false,
       "Custom Event class VZAMAdapterRuvoruViRuzIro does not conform to the "
       "VZACustomEventBanner protocol.",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A connector and adapter of its own for each case, so the single event and single error
    // counted below belong to that case.
    testing::FakeAdapterConnector failing;
    failing.answers.credentials = c.credentials;
    VZAMAdapterCustomEvents custom(failing);
    failing.adapter = &custom;
    // The log is shared by the whole fixture and would otherwise carry lines over from the
    // previous case.
    log->lines.clear();
    if (c.interstitial) {
      custom.getInterstitial();
    } else {
      custom.getBannerWithSize(kVZAAdSizeBanner);
    }
    EXPECT_EQ(failing.events, Strings{c.interstitial ? "failedInterstitial" : "failedAd"});
    ASSERT_EQ(failing.errors.size(), 1u);
    EXPECT_EQ(failing.errors[0].domain, "ad_mediation");
    EXPECT_EQ(failing.errors[0].code, 1);
    EXPECT_EQ(failing.lastErrorMessage(), c.message);
    EXPECT_EQ(log->lines, c.logged ? Strings{c.message} : Strings{});
    EXPECT_FALSE(custom.customEventBanner());
    EXPECT_FALSE(custom.customEventInterstitial());
  }
  // No event was made in passing: a class with the wrong interface is turned down without running
  // the factory it does have.
  EXPECT_TRUE(banners_.empty());
  EXPECT_TRUE(interstitials_.empty());
}

// Follows the credentials and the connector's targeting into the request of a banner, then repeats
// it for interstitials with input that yields no parameter, label or extras.
TEST_F(CustomEventsTest, AnEventIsAskedWithTheCredentialsAndASnapshotOfTheTargeting) {
  auto extras = std::make_shared<VZACustomEventExtras>();
  // Two sets under different labels. The credentials below carry the label "L", so the request
  // must give red and not blue.
  extras->setExtras(Value(Value::Dictionary{{"color", "red"}}), "L");
  extras->setExtras(Value(Value::Dictionary{{"color", "blue"}}), "other");
  auto& answers = connector.answers;
  answers.credentials = {
      {"class_name", kBannerOnly}, {"parameter", "{\"zone\":7}"}, {"label", "L"}, {"pubid", "x"}};
  answers.networkExtras = extras;
  answers.testMode = true;
  answers.gender = 2;
  answers.birthday = platform::Date{315532800};
  answers.keywords = {"tea", "kettles"};
  answers.hasLocation = true;
  answers.latitude = 52.5f;
  answers.longitude = 13.4f;
  answers.accuracy = 30;
  answers.locationDescription = "Berlin";

  adapter->getBannerWithSize(kVZAAdSizeMediumRectangle);
  ASSERT_EQ(banners_.size(), 1u);
  const AppBannerEvent& event = *banners_[0];
  EXPECT_EQ(adapter->customEventBanner(), banners_[0]);
  EXPECT_TRUE(event.delegate()) << "the adapter hears the event";
  ASSERT_TRUE(event.asked.size);
  EXPECT_TRUE(VZAAdSizeEqualToSize(*event.asked.size, kVZAAdSizeMediumRectangle));
  // The parameter is JSON text but arrives as the same string, not parsed.
  EXPECT_EQ(event.asked.parameter, "{\"zone\":7}");
  EXPECT_EQ(event.asked.label, "L");
  ASSERT_TRUE(event.asked.request);
  const VZACustomEventRequest& request = *event.asked.request;
  EXPECT_EQ(request.userGender(), 2);
  EXPECT_EQ(request.userBirthday(), platform::Date{315532800});
  EXPECT_TRUE(request.userHasLocation());
  EXPECT_FLOAT_EQ(request.userLatitude(), 52.5f);
  EXPECT_FLOAT_EQ(request.userLongitude(), 13.4f);
  EXPECT_FLOAT_EQ(request.userLocationAccuracyInMeters(), 30);
  EXPECT_EQ(request.userLocationDescription(), "Berlin");
  EXPECT_EQ(request.userKeywords(), (Strings{"tea", "kettles"}));
  EXPECT_EQ(request.additionalParameters(), Value(Value::Dictionary{{"color", "red"}}));
  EXPECT_TRUE(request.isTesting());
  // A snapshot: what the publisher changes later does not reach the event's request.
  answers.keywords.clear();
  extras->removeAllExtras();
  EXPECT_EQ(request.userKeywords().size(), 2u);
  EXPECT_EQ(request.additionalParameters(), Value(Value::Dictionary{{"color", "red"}}));
  // Asking an event is silent: the connector hears something only when the event answers.
  EXPECT_TRUE(connector.events.empty());

  // Credentials whose parameter and label are no text, extras of another network, and an
  // interstitial.
  answers.credentials = {
      {"class_name", kInterstitialOnly}, {"parameter", int64_t{7}}, {"label", Value::Array{}}};
  answers.networkExtras = std::make_shared<VZAVuDozExtras>();
  answers.testMode = false;
  // The class name has changed in the credentials, so the same adapter now makes an event of the
  // other class.
  adapter->getInterstitial();
  ASSERT_EQ(interstitials_.size(), 1u);
  const AppInterstitialEvent& full = *interstitials_[0];
  EXPECT_TRUE(full.delegate());
  // The 7 under "parameter" is not turned into "7": a value that is no string counts as absent,
  // and the request goes ahead without it.
  EXPECT_EQ(full.asked.parameter, std::nullopt);
  EXPECT_EQ(full.asked.label, std::nullopt);
  ASSERT_TRUE(full.asked.request);
  EXPECT_TRUE(full.asked.request->additionalParameters().isNull());
  EXPECT_FALSE(full.asked.request->isTesting());

  // Custom-event extras without the event's label give nothing either.
  auto unlabelled = std::make_shared<VZACustomEventExtras>();
  unlabelled->setExtras(Value(Value::Dictionary{{"color", "red"}}), "L");
  answers.networkExtras = unlabelled;
  // Replacing the whole dictionary drops the label, so the extras stored under "L" are not picked.
  answers.credentials = {{"class_name", kInterstitialOnly}};
  adapter->getInterstitial();
  ASSERT_EQ(interstitials_.size(), 2u);
  EXPECT_TRUE(interstitials_[1]->asked.request->additionalParameters().isNull());
  EXPECT_FALSE(interstitials_[0]->delegate()) << "the earlier event is no longer heard";
}

// Asks for one event of each kind, then calls every method of both delegates and compares what the
// connector was told.
TEST_F(CustomEventsTest, EveryEventOfTheCustomEventsReachesTheConnectorFromTheAdapter) {
  useClass(kBannerOnly);
  adapter->getBannerWithSize(kVZAAdSizeBanner);
  useClass(kInterstitialOnly);
  adapter->getInterstitial();
  ASSERT_EQ(banners_.size(), 1u);
  ASSERT_EQ(interstitials_.size(), 1u);
  AppBannerEvent& banner = *banners_[0];
  AppInterstitialEvent& full = *interstitials_[0];
  // Held as strong pointers for the whole test. Both lead to the one relay, seen through its two
  // interfaces.
  const auto bannerDelegate = banner.delegate();
  const auto fullDelegate = full.delegate();
  ASSERT_TRUE(bannerDelegate && fullDelegate);
  const auto view = std::make_shared<platform::ui::View>();
  const auto ad = std::make_shared<int>(1);
  // Built with the same domain and code that the adapter uses, but here it comes from the event
  // and must be passed on as it is.
  const platform::Error error("ad_mediation", 1);

  struct Case {
    const char* what;
    std::function<void()> send;
    // The complete list expected, in order, so an extra or doubled event fails the case too.
    Strings events;
  };
  const std::vector<Case> cases = {
      {"banner received",
       [&] { bannerDelegate->customEventBannerDidReceiveAd(banner, view); },
       {"receivedAdView"}},
      {"banner failed",
       [&] { bannerDelegate->customEventBannerDidFailAd(banner, error); },
       {"failedAd"}},
      {"click",
       [&] { bannerDelegate->customEventBannerClickDidOccurInAd(banner, view); },
       {"click"}},
      {"modal will present",
       [&] { bannerDelegate->customEventBannerWillPresentModal(banner); },
       {"willPresentFullScreenModal"}},
      {"modal will dismiss",
       [&] { bannerDelegate->customEventBannerWillDismissModal(banner); },
       {"willDismissFullScreenModal"}},
      {"modal did dismiss",
       [&] { bannerDelegate->customEventBannerDidDismissModal(banner); },
       {"didDismissFullScreenModal"}},
      {"click, then leaving from the banner",
       [&] {
         // A tap is told as two events, and the adapter passes on both without merging them.
         bannerDelegate->customEventBannerClickDidOccurInAd(banner, view);
         bannerDelegate->customEventBannerWillLeaveApplication(banner);
       },
       {"click", "willLeaveApplication"}},
      {"interstitial received",
       [&] { fullDelegate->customEventInterstitialDidReceiveAd(full, ad); },
       {"receivedInterstitial"}},
      {"interstitial failed",
       [&] { fullDelegate->customEventInterstitialDidFailAd(full, error); },
       {"failedInterstitial"}},
      {"interstitial shown and closed",
       [&] {
         // The three stages are sent in their natural order, and the connector must hear them in
         // that order.
         fullDelegate->customEventInterstitialWillPresent(full);
         fullDelegate->customEventInterstitialWillDismiss(full);
         fullDelegate->customEventInterstitialDidDismiss(full);
       },
       {"willPresentInterstitial", "willDismissInterstitial", "didDismissInterstitial"}},
      {"leaving from the interstitial",
       [&] { fullDelegate->customEventInterstitialWillLeaveApplication(full); },
       {"willLeaveApplication"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Three of the records start empty for each case. The list of interstitials is not cleared, so
    // the check after the loop covers the whole run.
    connector.events.clear();
    connector.views.clear();
    connector.errors.clear();
    c.send();
    EXPECT_EQ(connector.events, c.events);
    // The loops compare identity where something was told: the very view and error that the event
    // sent. For cases that carry neither, they run over nothing.
    for (const auto& told : connector.views) EXPECT_EQ(told, view);
    for (const auto& told : connector.errors) EXPECT_EQ(told, error);
  }
  ASSERT_EQ(connector.interstitials.size(), 1u);
  // The ad is passed as an untyped shared pointer, so a plain int serves as one, and it must come
  // out as the same object.
  EXPECT_EQ(connector.interstitials[0], ad);
  // A custom banner presents its actions from the connector's controller.
  EXPECT_EQ(bannerDelegate->viewControllerForPresentingModalView(), controller);
  EXPECT_EQ(adapter->viewControllerForPresentingModalView(), controller);

  // The adapter presents the custom interstitial from the controller it is given.
  const auto root = std::make_shared<platform::ui::ViewController>();
  // Goes from the adapter straight to the event, with the controller given here and not the
  // connector's own.
  adapter->presentInterstitialFromRootViewController(root);
  EXPECT_EQ(full.asked.presentations, 1);
  EXPECT_EQ(full.asked.presentedFrom, root);
}

// Covers both ways to silence: unhooking, after which the events find no delegate, and destruction
// while an event has the relay in hand.
TEST_F(CustomEventsTest, EventsStopWithStopBeingDelegateAndWithTheAdapter) {
  useClass(kBannerOnly);
  adapter->getBannerWithSize(kVZAAdSizeBanner);
  useClass(kInterstitialOnly);
  adapter->getInterstitial();
  // One call unhooks both kinds. The events are still owned by the adapter, and only their
  // delegates are empty.
  adapter->stopBeingDelegate();
  EXPECT_FALSE(banners_[0]->delegate());
  EXPECT_FALSE(interstitials_[0]->delegate());

  // A new pair, then the adapter goes while a custom event still holds its delegate at hand.
  useClass(kBannerOnly);
  adapter->getBannerWithSize(kVZAAdSizeBanner);
  // Locking the weak pointer keeps the relay alive past the adapter, as an event in the middle of
  // a call would.
  const auto held = banners_[1]->delegate();
  ASSERT_TRUE(held);
  adapter.reset();
  // The destructor cleared this event's delegate; an expired pointer is not the cause, as the
  // relay is still held here.
  EXPECT_FALSE(banners_[1]->delegate());
  // Reaches the relay, which has forgotten its adapter, so the call ends there and the connector's
  // list stays empty.
  held->customEventBannerWillLeaveApplication(*banners_[1]);
  EXPECT_FALSE(held->viewControllerForPresentingModalView());
  EXPECT_TRUE(connector.events.empty());
}

// The event fails inside requestBannerAd, the connector destroys the adapter in response, and
// control then returns through a method of an adapter that is gone.
TEST_F(CustomEventsTest, AnEventThatFailsDuringItsRequestMayHaveTheAdapterDropped) {
  // A waterfall drops a failed network's connector, and its adapter, at once.
  onBannerRequest = [this](AppBannerEvent& event) {
    // The strong pointer is needed: the next line destroys the adapter, which owns the relay, and
    // the event calls the relay once more after that.
    const auto delegate = event.delegate();
    delegate->customEventBannerDidFailAd(event, platform::Error("ad_mediation", 1));
    // By now the relay has no adapter, so this must not be heard.
    delegate->customEventBannerWillLeaveApplication(event);
  };
  // Stands in for the waterfall's reaction and runs while the adapter's relay is still on the call
  // stack.
  connector.afterEvent = [this](const std::string&) { adapter.reset(); };
  useClass(kBannerOnly);
  adapter->getBannerWithSize(kVZAAdSizeBanner);
  EXPECT_FALSE(adapter);
  // Of the two events sent, one arrives. A second entry would mean that the relay had used the
  // destroyed adapter.
  EXPECT_EQ(connector.events, Strings{"failedAd"}) << "nothing after the adapter went";
}

// Custom events as a mediation configuration names them, in a waterfall whose pings are caught.
class CustomEventsInAWaterfallTest : public CustomEventsTest {
 protected:
  CustomEventsInAWaterfallTest() {
    // The ads library's shared state is put back before and after each test, so neither inherits
    // from the other.
    testing::resetAdsSharedState();
    // Points the ping host at the local machine for the length of the test; the destructor lifts
    // it again.
    platform::HostRoles::shared().setOverride("adsping", "http://127.0.0.1:9");
    manager->setDelegate(delegate);
  }
  ~CustomEventsInAWaterfallTest() override {
    // The manager goes first, while the ping override and the fake connections are still in place,
    // and the shared trackers are cleaned up after it.
    manager.reset();
    VZAClickTrackerCollection::sharedInstance().cleanupTrackers();
    platform::HostRoles::shared().clearOverride("adsping");
    testing::resetAdsSharedState();
  }
  // Picks the caught pings by path, in the order they were sent. With "/clk" it looks for "/clk?",
  // so a longer path that merely begins the same is left out.
  std::vector<std::string> pingsTo(const std::string& path) const {
    std::vector<std::string> urls;
    for (size_t i = 0; i < pings->count(); ++i) {
      const std::string& url = pings->at(i).request.url;
      if (url.find(path + "?") != std::string::npos) urls.push_back(url);
    }
    return urls;
  }

  platform::testing::ScopedSandbox sandbox;
  platform::testing::ScopedVirtualClock clock{1796600000};
  // Catches the connections, so pings can be counted without a network.
  testing::ScopedFakeConnectionFactory pings;
  std::shared_ptr<testing::RecordingMediationDelegate> delegate =
      std::make_shared<testing::RecordingMediationDelegate>();
  std::shared_ptr<VZAMAdManager> manager = VZAMAdManager::create();
};

// A custom event that cannot be made fails its network at once with the custom-event domain,
// which the waterfall counts as a failure of the network (exit code 2), not as a no-fill; one
// that delivers is shown, and its tap, told as a click and then as leaving the app, pings the
// click once.
TEST_F(CustomEventsInAWaterfallTest, FailuresMoveTheWaterfallOnAndATapPingsOneClick) {
  const auto view = std::make_shared<platform::ui::View>();
  // Answers within the request, so the whole waterfall runs to its end inside mediateForAdType and
  // the results can be read right after it. The view is captured by value, which keeps it alive
  // with the callback.
  onBannerRequest = [view](AppBannerEvent& event) {
    event.delegate()->customEventBannerDidReceiveAd(event, view);
  };
  // Four networks, all through the custom-event adapter. n1 has no class name, n2 names an unknown
  // class, n3 a class that makes no banners, and n4 one that delivers.
  manager->mediateForAdType(
      VZAAdType(kVZAAdSizeBanner),
      testing::mediationConfig(
          R"({"ad_networks":[)"
          R"({"id":"n1","adapters":["VZAMAdapterCustomEvents"],"data":{"label":"L"}},)"
          R"({"id":"n2","adapters":["VZAMAdapterCustomEvents"],"data":{"class_name":"Gone"}},)"
          R"({"id":"n3","adapters":["VZAMAdapterCustomEvents"],)"
          R"("data":{"class_name":"AppInterstitialEvent"}},)"
          R"({"id":"n4","adapters":["VZAMAdapterCustomEvents"],)"
          R"("data":{"class_name":"AppBannerEvent"}}]})"));
  // One code for each network in turn: three failures, then 0 for the one that delivered.
  EXPECT_EQ(delegate->exitCodes, (std::vector<int>{2, 2, 2, 0}));
  // The publisher hears one outcome, and the three failures on the way are not told to it.
  EXPECT_EQ(delegate->outcomes, Strings{"received"});
  EXPECT_EQ(delegate->lastView, view);
  // Two lines for three failures, because n1's missing name is not logged.
  EXPECT_EQ(log->lines, (Strings{"Cannot find Custom Event class named Gone.",
                                 "Custom Event class AppInterstitialEvent does not conform to the "
                                 "VZACustomEventBanner protocol."}));
  const auto impressions = pingsTo("/imp");
  ASSERT_EQ(impressions.size(), 1u);
  // The single impression belongs to n4, the network whose banner is shown; the list of exit codes
  // it carries also accounts for the three before it.
  EXPECT_NE(impressions[0].find("ad_network_id=n4&"), std::string::npos) << impressions[0];
  EXPECT_NE(impressions[0].find("xec=2,2,2,0"), std::string::npos) << impressions[0];

  // Only n4 got as far as making an event, so index 0 is the banner on show.
  ASSERT_EQ(banners_.size(), 1u);
  AppBannerEvent& shown = *banners_[0];
  // Sends one tap the way a custom event tells it, first the click and then the leaving; both pass
  // through the adapter's relay to the waterfall.
  shown.delegate()->customEventBannerClickDidOccurInAd(shown, view);
  shown.delegate()->customEventBannerWillLeaveApplication(shown);
  EXPECT_EQ(delegate->events.back(), "leave");
  // Two events but one click ping: the leaving that follows a click must not be counted again.
  EXPECT_EQ(pingsTo("/clk").size(), 1u);
}

}  // namespace
}  // namespace tidora
