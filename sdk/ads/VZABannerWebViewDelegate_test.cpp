/*
 * Drives the delegate by calling its web view callbacks directly on a real banner slot, then
 * checks the slot's state and what reached the publisher, the opener and the network. No page is
 * loaded: the tests set the slot's state by hand, a virtual clock supplies the waits, an observer
 * records the opener's requests and a fake connection factory records the pings. The opener's
 * observer, the connection factory and the application are process-wide, so the fixture installs
 * or resets them at the start and puts them back at the end.
 */
#include "sdk/ads/VZABannerWebViewDelegate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "sdk/ads/FakeConnectionFactory.h"
#include "sdk/ads/VZABannerView.h"
#include "sdk/ads/VZAClickTrackerCollection.h"
#include "sdk/ads/VZADelegateManager.h"
#include "sdk/ads/VZAInterstitial.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZAOpener.h"
#include "sdk/ads/VZAWebView.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::ui::Rect;
using platform::ui::WebViewNavigationType;

constexpr const char* kLanding = "http://127.0.0.1:9/landing";

// Everything the publisher hears from one slot.
class SlotPageListener : public VZABannerViewDelegate, public VZAAppEventDelegate {
 public:
  void adViewDidReceiveAd(VZABannerView&) override { heard.push_back("received"); }
  // Writes the code into the text, so a network error is heard as "failed 2" and the tests can
  // compare whole lists of strings.
  void adView(VZABannerView&, const VZARequestError& error) override {
    heard.push_back("failed " + std::to_string(error.code));
  }
  void adView(VZABannerView&, const std::string& name, const std::string& info) override {
    heard.push_back("banner event " + name + "=" + info);
  }
  void interstitial(VZAInterstitial&, const std::string& name, const std::string& info) override {
    heard.push_back("interstitial event " + name + "=" + info);
  }
  std::vector<std::string> heard;
};

// A banner with its slot and the slot page's delegate, the publisher's delegate listening, the
// opener's requests recorded and pings going nowhere.
class VZABannerWebViewDelegateTest : public ::testing::Test {
 protected:
  // The members are initialised before this body runs, so the banner, its slot and the delegate
  // already exist here and only need connecting.
  VZABannerWebViewDelegateTest() {
    platform::ui::Application::shared().reset();
    // The observer captures this fixture, so the earlier one is kept and must be put back before
    // the fixture goes.
    savedOpenerObserver_ = VZAOpener::setObserver(
        [this](const VZAOpenerRequest& request) { opened.push_back(request); });
    banner->setRootViewController(controller);
    banner->setDelegate(listener);
    banner->delegateManager()->setAppEventDelegate(listener);
  }
  ~VZABannerWebViewDelegateTest() override {
    VZAOpener::setObserver(std::move(savedOpenerObserver_));
    // The delegate and banner are released first and the loop is run briefly, so work they left
    // behind is done while the fake factory is still installed.
    delegate.reset();
    banner.reset();
    RunLoop::main().runFor(0.01);
    VZAClickTrackerCollection::sharedInstance().cleanupTrackers();
    pings.reset();
    VZAMNSURLConnectionFactory::setSharedFactory(nullptr);
    platform::ui::Application::shared().reset();
  }

  VZAObjectPrivate& slot() { return *banner->objectPrivate(); }
  VZAWebView& webView() { return *slot().webView(); }
  // The slot shows its ad from now on.
  void showAd() {
    // Goes through the loading state first, in the order a real ad takes.
    slot().changeState(VZAObjectPrivate::kStateAdLoading);
    slot().changeState(VZAObjectPrivate::kStateAdShown);
  }
  // Returns the verdict: true lets the web view load the address, false refuses it.
  bool decide(const std::string& url, WebViewNavigationType type) {
    return delegate->shouldStartLoadWithRequest(webView(), platform::ui::WebRequest{url}, type);
  }

  // Declared first so that it is in force before the banner and slot are made and outlasts them;
  // members are built in this order and destroyed in reverse. The fake factory comes before the
  // banner for the same reason.
  platform::testing::ScopedVirtualClock clock{1000};
  std::shared_ptr<testing::FakeConnectionFactory> pings = testing::FakeConnectionFactory::install();
  std::shared_ptr<platform::ui::ViewController> controller =
      std::make_shared<platform::ui::ViewController>();
  std::shared_ptr<SlotPageListener> listener = std::make_shared<SlotPageListener>();
  std::shared_ptr<VZABannerView> banner = VZABannerView::create(Rect::make(0, 0, 320, 50));
  // The slot's own.
  std::shared_ptr<VZABannerWebViewDelegate> delegate = banner->objectPrivate()->webViewDelegate();
  std::vector<VZAOpenerRequest> opened;

 private:
  VZAOpener::Observer savedOpenerObserver_;
};

TEST_F(VZABannerWebViewDelegateTest, ItServesTheSlotsWebViewAndItsOpenerActsForTheSlot) {
  EXPECT_EQ(webView().delegate(), delegate);
  EXPECT_EQ(delegate->objectPrivate(), banner->objectPrivate());
  EXPECT_EQ(delegate->opener()->adController(), banner->objectPrivate());
  // The view controllers are handed over during a navigation decision, not when the delegate is
  // created, so one decision is needed before checking them.
  decide("about:blank", WebViewNavigationType::Other);
  EXPECT_EQ(delegate->viewController(), controller) << "a banner presents from its controller";
  EXPECT_EQ(delegate->opener()->viewController(), controller);

  // A delegate made later takes the web view over, and leaves it without one when it goes.
  auto replacement = VZABannerWebViewDelegate::createWithObjectPrivate(banner->objectPrivate());
  EXPECT_EQ(webView().delegate(), replacement);
  std::weak_ptr<VZABannerWebViewDelegate> weak = replacement;
  // Dropping this one reference destroys the delegate, which shows that the web view does not keep
  // its delegate alive; whoever creates one must hold it.
  replacement.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(webView().delegate(), nullptr);
}

TEST_F(VZABannerWebViewDelegateTest, OnlyATouchedShownAdsNavigationAfterAMomentIsAClick) {
  struct Case {
    const char* name;
    bool shown;   // the slot is in state 6 (else 5)
    double wait;  // seconds since it was shown
    bool touched;
    WebViewNavigationType type;
    const char* url;
    bool click;          // isClick's answer
    bool allowed;        // the verdict
    const char* opened;  // the opener's entry asked, "" for none
  };
  // The waits 0.16 and 0.14 lie on either side of the 0.15 second limit. The rows refused for
  // another reason wait a full second, so only the condition they are named after can be what
  // stops the click.
  const Case cases[] = {
      {"click", true, 0.16, true, WebViewNavigationType::LinkClicked, kLanding, true, false,
       "openBrowserToURL"},
      {"form sent", true, 1, true, WebViewNavigationType::FormSubmitted, kLanding, true, false,
       "openBrowserToURL"},
      {"page settling", true, 0.14, true, WebViewNavigationType::LinkClicked, kLanding, false, true,
       ""},
      {"no touch", true, 1, false, WebViewNavigationType::LinkClicked, kLanding, false, true, ""},
      {"reload", true, 1, true, WebViewNavigationType::Reload, kLanding, false, true, ""},
      {"back", true, 1, true, WebViewNavigationType::BackForward, kLanding, false, true, ""},
      {"still loading", false, 1, true, WebViewNavigationType::LinkClicked, kLanding, false, true,
       ""},
      // The base decision hands another app's link to the platform; no browser on top.
      {"app link", true, 1, true, WebViewNavigationType::LinkClicked, "tel:5551234", true, false,
       "openApp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opened.clear();
    // Starts from idle so that the shown state of the previous row does not carry over, which
    // "still loading" depends on.
    slot().changeState(VZAObjectPrivate::kStateIdle);
    if (c.shown) {
      showAd();
    } else {
      slot().changeState(VZAObjectPrivate::kStateAdLoading);
    }
    // The wait passes on the fixture's virtual clock, so the 0.14 and 0.16 rows do not depend on
    // how fast the test runs.
    RunLoop::main().runFor(c.wait);
    webView().setTouched(c.touched);
    EXPECT_EQ(delegate->isClick(c.type), c.click);
    // The click answer and the verdict are checked apart because a click is refused whether or not
    // the browser opens: "app link" is a click, yet the opener hears only "openApp".
    EXPECT_EQ(decide(c.url, c.type), c.allowed);
    if (*c.opened == '\0') {
      EXPECT_TRUE(opened.empty());
      continue;
    }
    // Exactly one request, so the browser was not asked on top of another entry; it is an ASSERT
    // because the next lines index the first element.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].entry, c.opened);
    EXPECT_EQ(opened[0].url, c.url);
    if (std::string(c.opened) == "openBrowserToURL") {
      EXPECT_EQ(opened[0].supportedOrientations, slot().supportedOrientations());
    }
  }
}

TEST_F(VZABannerWebViewDelegateTest, AnAdThatFinishesLoadingTwiceShowsAndPingsOnce) {
  const std::vector<platform::Url> impressions{*platform::Url::parse("http://127.0.0.1:9/imp/1"),
                                               *platform::Url::parse("http://127.0.0.1:9/imp/2")};
  slot().addTrackingURLs(impressions);
  // A finish while idle must change nothing, and must leave the impressions pending: the two pings
  // expected further down come from the same list.
  delegate->webViewDidFinishLoad(webView());
  EXPECT_EQ(slot().state(), VZAObjectPrivate::kStateIdle) << "no ad was loading";
  EXPECT_EQ(pings->count(), 0u);
  EXPECT_TRUE(listener->heard.empty());

  slot().changeState(VZAObjectPrivate::kStateAdLoading);
  // The delegate only ends "prl", so the test has to start it, as no request was made here.
  slot().slotStatistics().startTimingNamed("prl", true);
  delegate->webViewDidFinishLoad(webView());
  // The second finish finds the slot already shown and stops there, so there are two pings, one
  // per URL, and a single "received".
  delegate->webViewDidFinishLoad(webView());
  EXPECT_EQ(slot().state(), VZAObjectPrivate::kStateAdShown);
  EXPECT_FALSE(webView().isHidden());
  EXPECT_FALSE(webView().scrollView().scrollsToTop());
  ASSERT_EQ(pings->count(), 2u);
  EXPECT_EQ(pings->at(0).request.url, impressions[0].absoluteString());
  EXPECT_EQ(pings->at(1).request.url, impressions[1].absoluteString());
  EXPECT_EQ(listener->heard, std::vector<std::string>{"received"});
  ASSERT_NE(slot().slotStatistics().timingNamed("prl"), nullptr);
  const auto prl = slot().slotStatistics().timingNamed("prl");
  // A timing counts as ended when its end is not before its start. Equality is allowed because the
  // virtual clock need not have moved between the two.
  EXPECT_GE(prl->endSeconds(), prl->startSeconds()) << "ended";
  ASSERT_NE(slot().slotStatistics().timingNamed("ppcl"), nullptr);
  const auto ppcl = slot().slotStatistics().timingNamed("ppcl");
  // A timing that is still running has an end smaller than its start.
  EXPECT_LT(ppcl->endSeconds(), ppcl->startSeconds()) << "running";
  EXPECT_TRUE(ppcl->explicitEnd());
}

TEST_F(VZABannerWebViewDelegateTest, AFailedLoadEndsTheRequestOnlyBeforeTheAdShows) {
  struct Case {
    int state;
    int after;
    std::vector<std::string> heard;
  };
  // Unlike a finish, which counts only while loading, a failure is also taken while the slot is
  // still requesting.
  const Case cases[] = {
      {VZAObjectPrivate::kStateAdLoading, VZAObjectPrivate::kStateFailed, {"failed 2"}},
      {VZAObjectPrivate::kStateRequesting, VZAObjectPrivate::kStateFailed, {"failed 2"}},
      {VZAObjectPrivate::kStateAdShown, VZAObjectPrivate::kStateAdShown, {}},
      // A slot cancelled for good stays cancelled: a failed slot would take loads again.
      {VZAObjectPrivate::kStateCancelled, VZAObjectPrivate::kStateCancelled, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    listener->heard.clear();
    slot().changeState(c.state);
    // The error is left empty on purpose: the 2 the publisher hears is the delegate's own network
    // error code, not something read from the web view's error.
    delegate->didFailLoadWithError(webView(), platform::ui::WebError{});
    EXPECT_EQ(slot().state(), c.after);
    EXPECT_EQ(listener->heard, c.heard);
  }
}

TEST_F(VZABannerWebViewDelegateTest, AppEventsGoToThePublisherForTheSlotsBannerOrInterstitial) {
  delegate->processAppEvent({{"name", "level"}, {"info", "3"}});
  // Has no name, so it is dropped and leaves no entry; the next event lacks only its info and
  // arrives with an empty one.
  delegate->processAppEvent({{"info", "nameless"}});
  delegate->processAppEvent({{"name", "bare"}});
  EXPECT_EQ(listener->heard,
            (std::vector<std::string>{"banner event level=3", "banner event bare="}));

  auto interstitial = VZAInterstitial::create();
  auto fullScreen = VZAObjectPrivate::createWithFrame(Rect::make(0, 0, 320, 480));
  fullScreen->setInterstitial(interstitial);
  // The listener was set on the banner's delegate manager; this second slot has to be given it
  // separately.
  fullScreen->delegateManager()->setAppEventDelegate(listener);
  auto fullScreenDelegate = VZABannerWebViewDelegate::createWithObjectPrivate(fullScreen);
  listener->heard.clear();
  fullScreenDelegate->processAppEvent({{"name", "won"}, {"info", "gold"}});
  EXPECT_EQ(listener->heard, std::vector<std::string>{"interstitial event won=gold"});
}

}  // namespace
}  // namespace tidora
