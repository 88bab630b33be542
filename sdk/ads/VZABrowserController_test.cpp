/*
 * Runs the in-app browser inside a launched app with a real web view and a page server on
 * loopback. The fixture puts a root controller on screen and ties a recording publisher, a banner
 * and the browser to one delegate manager. The tests load pages, turn the main run loop until the
 * result shows, and read it from the toolbar's text, the server's requests, the notifications, the
 * publisher's calls or the slot's statistics. Loads finish asynchronously, so a check on a loaded
 * page has to follow a wait for it. Without a web engine the tests are skipped.
 */
#include "sdk/ads/VZABrowserController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/VZABannerView.h"
#include "sdk/ads/VZABrowserWebViewDelegate.h"
#include "sdk/ads/VZADelegateManager.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZAOpener.h"
#include "sdk/ads/VZASlotStatistics.h"
#include "sdk/ads/VZATiming.h"
#include "sdk/ads/VZAWebView.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::ui::Application;
using platform::ui::BarButtonItem;
using platform::ui::Rect;
using platform::ui::WebViewNavigationType;

// Writes down the screen callbacks in the order they come, so a test can compare the whole
// sequence and notice a call that is missing, repeated or out of place.
class BrowserPublisher : public VZABannerViewDelegate {
 public:
  void adViewWillPresentScreen(VZABannerView&) override { calls.push_back("willPresent"); }
  void adViewWillDismissScreen(VZABannerView&) override { calls.push_back("willDismiss"); }
  void adViewDidDismissScreen(VZABannerView&) override { calls.push_back("didDismiss"); }
  std::vector<std::string> calls;
};

// A page server on loopback: "/one" and "/two" answer at once; "/held" answers when the test
// lets it go. An app on screen with a publisher listening, and the browser under test.
class VZABrowserControllerTest : public ::testing::Test {
 protected:
  VZABrowserControllerTest() : profile_(testing::profileWithSystemVersion("7.1.2")) {}

  void SetUp() override {
    std::string why;
    // Skipping here keeps the test body from running, but TearDown still runs and has to cope with
    // a browser that has no web view.
    if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine: " << why;
    ASSERT_TRUE(server_.isRunning());
    server_.route("GET", "/one", [](const platform::FakeRequest&) { return page("one"); });
    server_.route("GET", "/two", [](const platform::FakeRequest&) { return page("two"); });
    server_.route("GET", "/held", [this](const platform::FakeRequest&) {
      // The wait ends after 30 seconds at the latest, so a test that stops before releasing the
      // page does not hold the handler for good. Once the promise is kept the shared future stays
      // ready, and later requests for this page are answered at once.
      released_.wait_for(std::chrono::seconds(30));
      return page("held");
    });
    Application::shared().reset();
    driver_.launch();
    window_->setRootViewController(root_);
    window_->makeKeyAndVisible();
    // The publisher and the banner are also members of the fixture, so they stay alive for the
    // whole test whatever hold the manager takes on them.
    manager_->setBannerDelegate(publisher_);
    manager_->setAdView(banner_);
    browser_->setDelegateManager(manager_);
    for (const char* name :
         {kWillPresentFullScreenNotification, kDidDismissFullScreenNotification}) {
      // Both names go into one list, which therefore shows the order across the two kinds. The
      // lambda copies the name pointer, because the loop variable is gone by the time a
      // notification arrives.
      tokens_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
          name, nullptr, [this, name](const platform::Notification&) { notes_.push_back(name); }));
    }
  }
  void TearDown() override {
    // A held request is let go first, so its handler can return before the server is destroyed
    // with the fixture. Setting a promise twice throws, so a test that has kept this one must put
    // a fresh one in its place.
    release_.set_value();
    if (auto webView = browser_->webView()) webView->stopLoading();
    browser_.reset();
    window_.reset();
    // Gives the loop time to run what the browser and the window left behind, before the shared
    // application is reset for the next test.
    RunLoop::main().runFor(60);
    Application::shared().reset();
  }

  static platform::FakeResponse page(const std::string& name) {
    platform::FakeResponse response =
        platform::FakeResponse::text("<html><body><p>" + name + "</p></body></html>");
    response.contentType = "text/html";
    return response;
  }
  platform::Url url(const std::string& path) const {
    return *platform::Url::parse(server_.url(path));
  }
  // The "Referer" the server got with the last request for `path`; "-" for none.
  std::string refererOf(const std::string& path) const {
    return server_.lastRequest(path).headers.get("Referer").value_or("-");
  }

  // Presents the browser over the app and waits until it has appeared.
  void present(const std::shared_ptr<platform::ui::ViewController>& from) {
    browser_->presentFromViewController(from);
    RunLoop::main().runFor(1);
    // A failed ASSERT leaves just this helper; the calling test carries on after it.
    ASSERT_NE(browser_->webView(), nullptr);
  }
  bool waitUntil(const std::function<bool()>& done) { return RunLoop::main().runUntil(done, 30); }
  // Waits until the page at `path` has loaded and the browser has heard it (its spinner stops
  // with the finished load).
  bool loaded(const std::string& path) {
    // Needs a built screen, since the web view is used without a null check. The address is
    // compared because the page before is also idle with its spinner stopped: just after a load of
    // "/two", "/one" would otherwise pass for the finished page.
    return waitUntil([&] {
      auto webView = browser_->webView();
      return !webView->isLoading() && webView->url() == server_.url(path) &&
             !browser_->browserVars().spinner->isAnimating();
    });
  }

  // The toolbar as a person sees it.
  std::string toolbarState() const {
    // Writes each item's label followed by a bar, and a flexible space as a bare bar, which gives
    // the double bars. "Back(off)||Forward(off)||Reload||View in Safari||Done|" is thus nine
    // items: Back at 0, Forward at 2, Reload at 4, View in Safari at 6 and Done at 8, with spaces
    // at the odd places. The tests that tap by index rely on these positions.
    const auto& vars = browser_->browserVars();
    const auto& items = browser_->toolbar()->items();
    std::string state;
    for (const auto& item : items) {
      // Items are told apart by identity, not by label. One flexible-space object fills all the
      // gaps, so a single comparison finds each of them.
      if (item == vars.flexibleSpaceButton) {
        state += "|";
        continue;
      }
      state += item->accessibilityLabel();
      if (!item->isEnabled()) state += "(off)";
      if (item == vars.spinnerContainingButton && vars.spinner->isAnimating()) {
        state += "(spinning)";
      }
      state += "|";
    }
    return state;
  }

  // Members are built in this order and destroyed in reverse, so the clock and the device profile
  // are in place before the server, the window and the browser, and outlast them.
  platform::testing::ScopedVirtualClock clock_{platform::VirtualClock().seconds()};
  testing::ScopedAdsDeviceProfile profile_;
  platform::FakeServer server_;
  std::promise<void> release_;
  // Taken from release_ during construction, so release_ has to be declared above it. Assigning a
  // new promise to release_ later does not change this future, which stays tied to the first one.
  std::shared_future<void> released_ = release_.get_future().share();
  platform::ui::AppDriver driver_;
  std::shared_ptr<platform::ui::Window> window_ =
      std::make_shared<platform::ui::Window>(Rect::make(0, 0, 320, 568));
  std::shared_ptr<platform::ui::ViewController> root_ =
      std::make_shared<platform::ui::ViewController>();
  std::shared_ptr<VZADelegateManager> manager_ = VZADelegateManager::create();
  std::shared_ptr<VZABannerView> banner_ = VZABannerView::createForNib({});
  std::shared_ptr<BrowserPublisher> publisher_ = std::make_shared<BrowserPublisher>();
  std::shared_ptr<VZABrowserController> browser_ = std::make_shared<VZABrowserController>();
  std::vector<std::string> notes_;
  std::vector<platform::ObserverToken> tokens_;
};

TEST_F(VZABrowserControllerTest, BuildsItsScreenWhenItAppearsAndLoadsWhatWasKept) {
  // The browser has no screen yet, so both addresses have to be kept. The referring address
  // carries a port, a path and a query so that the check on the referer can show that they are
  // dropped.
  browser_->load(url("/one"), platform::Url::parse("http://127.0.0.1:9/ad/page.html?slot=3"));
  EXPECT_EQ(browser_->webView(), nullptr);
  present(root_);

  const auto webView = browser_->webView();
  // The page is 568 - 44 + 1 = 525 points high and the toolbar starts at 525, so the bar's last
  // point lies below the 568-point screen.
  EXPECT_EQ(webView->frame(), Rect::make(0, 0, 320, 568 - 44 + 1));
  EXPECT_EQ(browser_->toolbar()->frame(), Rect::make(0, 568 - 44 + 1, 320, 44));
  EXPECT_FALSE(webView->showDebug());
  EXPECT_EQ(webView->superview(), browser_->view());
  // The cast proves that the page got the browser's own delegate, which does the counting and
  // refreshes the toolbar, and not the plain library one.
  auto delegate = std::dynamic_pointer_cast<VZABrowserWebViewDelegate>(webView->delegate());
  ASSERT_NE(delegate, nullptr);
  EXPECT_EQ(delegate->viewController(), browser_);
  EXPECT_EQ(delegate->browserController(), browser_);

  ASSERT_TRUE(loaded("/one"));
  EXPECT_EQ(refererOf("/one"), "127.0.0.1") << "only the host";
  EXPECT_EQ(toolbarState(), "Back(off)||Forward(off)||Reload||View in Safari||Done|");

  // Once built, a load goes at once, and without a referring page sends no referer.
  browser_->load(url("/two"));
  ASSERT_TRUE(loaded("/two"));
  EXPECT_EQ(refererOf("/two"), "-");
  // The same web view took the second page, so loading again does not rebuild the screen.
  EXPECT_EQ(browser_->webView(), webView);
}

TEST_F(VZABrowserControllerTest, TheToolbarFollowsThePage) {
  present(root_);
  struct Step {
    const char* name;
    std::function<void()> act;
    std::function<bool()> until;
    const char* toolbar;
  };
  auto& vars = browser_->browserVars();
  // The steps share one browser and build on each other's history, so their order matters: "back"
  // needs the two pages loaded before it. While "/held" is pending, the spinner stands in Reload's
  // place and View in Safari is off.
  const Step steps[] = {
      {"a page loading", [&] { browser_->load(url("/held")); },
       [&] { return vars.spinner->isAnimating(); },
       "Back(off)||Forward(off)||Spinner(spinning)||View in Safari(off)||Done|"},
      {"the page loaded", [&] { release_.set_value(); }, [&] { return loaded("/held"); },
       "Back(off)||Forward(off)||Reload||View in Safari||Done|"},
      {"a second page", [&] { browser_->load(url("/two")); }, [&] { return loaded("/two"); },
       "Back||Forward(off)||Reload||View in Safari||Done|"},
      {"back", [&] { browser_->back(); }, [&] { return loaded("/held"); },
       "Back(off)||Forward||Reload||View in Safari||Done|"},
      {"back again does nothing", [&] { browser_->back(); }, [&] { return loaded("/held"); },
       "Back(off)||Forward||Reload||View in Safari||Done|"},
      {"forward", [&] { browser_->forward(); }, [&] { return loaded("/two"); },
       "Back||Forward(off)||Reload||View in Safari||Done|"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    // The page's own state may run ahead of the load's report: wait for the toolbar too.
    EXPECT_TRUE(waitUntil([&] { return step.until() && toolbarState() == step.toolbar; }))
        << toolbarState();
  }
  // Replace the promise the teardown sets: this one is spent.
  release_ = std::promise<void>();
}

TEST_F(VZABrowserControllerTest, ABrowserOverAFullScreenAdLeavesThePublisherToIt) {
  // A full-screen controller of the same manager goes up first, so the browser is the second one
  // on screen. The test shows which signals follow each controller and which follow the whole
  // stack.
  auto webApp = std::make_shared<VZAViewController>();
  webApp->setDelegateManager(manager_);
  webApp->presentFromViewController(root_);
  RunLoop::main().runFor(1);
  ASSERT_TRUE(Application::shared().isStatusBarHidden());

  browser_->load(url("/one"));
  present(webApp);
  // Each of the two controllers posts its own notification, while the publisher hears of a
  // presented screen just once, from the first.
  EXPECT_EQ(notes_, (std::vector<std::string>{kWillPresentFullScreenNotification,
                                              kWillPresentFullScreenNotification}));
  EXPECT_EQ(publisher_->calls, std::vector<std::string>{"willPresent"});
  EXPECT_FALSE(browser_->isFirstVZAViewController());

  // Done.
  ASSERT_TRUE(browser_->toolbar()->tapItemAtIndex(8));
  RunLoop::main().runFor(1);
  // Done takes away the browser alone: the controller below is still presented, the status bar
  // stays hidden and the publisher has heard of no dismissal. That news comes when the first
  // controller leaves.
  EXPECT_EQ(webApp->presentedViewController(), nullptr);
  EXPECT_EQ(root_->presentedViewController(), webApp);
  EXPECT_EQ(publisher_->calls, std::vector<std::string>{"willPresent"});
  EXPECT_TRUE(Application::shared().isStatusBarHidden());
  EXPECT_EQ(notes_.back(), kDidDismissFullScreenNotification);

  webApp->relinquishScreen();
  RunLoop::main().runFor(1);
  EXPECT_EQ(publisher_->calls,
            (std::vector<std::string>{"willPresent", "willDismiss", "didDismiss"}));
  EXPECT_FALSE(Application::shared().isStatusBarHidden());
}

TEST_F(VZABrowserControllerTest, CountsAndTimesThePagesOfItsSlot) {
  auto slot = VZAObjectPrivate::createWithFrame(Rect::make(0, 0, 320, 480));
  browser_->setAdController(slot);
  VZASlotStatistics& statistics = slot->slotStatistics();
  browser_->load(url("/one"));
  present(root_);
  ASSERT_TRUE(loaded("/one"));
  // These timings are kept to be compared by identity further down: finding the same objects after
  // a second page shows that the delegate did not start them anew.
  const auto plpl = statistics.timingNamed("plpl");
  const auto plpd = statistics.timingNamed("plpd");
  ASSERT_NE(plpl, nullptr);
  ASSERT_NE(plpd, nullptr);
  // The end of the first load closes "plpl" and opens "plpd", so at this point the one is over and
  // the other is running.
  EXPECT_FALSE(plpl->isActive());
  EXPECT_TRUE(plpd->isActive());

  // A later page starts neither timing again.
  browser_->load(url("/two"));
  ASSERT_TRUE(loaded("/two"));
  EXPECT_EQ(statistics.timingNamed("plpl"), plpl);
  EXPECT_EQ(statistics.timingNamed("plpd"), plpd);

  struct Case {
    const char* url;
    WebViewNavigationType type;
    uint64_t pages;
    uint64_t sslPages;
  };
  // Links and forms count, by scheme, while other kinds of navigation do not. The upper-case
  // "HTTPS" must land in the https count, and "about:blank" in neither.
  const Case cases[] = {
      {"http://127.0.0.1:9/a", WebViewNavigationType::LinkClicked, 1, 0},
      {"https://127.0.0.1:9/a", WebViewNavigationType::LinkClicked, 0, 1},
      {"http://127.0.0.1:9/a", WebViewNavigationType::FormSubmitted, 1, 0},
      {"HTTPS://127.0.0.1:9/a", WebViewNavigationType::FormSubmitted, 0, 1},
      {"http://127.0.0.1:9/a", WebViewNavigationType::Other, 0, 0},
      {"http://127.0.0.1:9/a", WebViewNavigationType::BackForward, 0, 0},
      {"http://127.0.0.1:9/a", WebViewNavigationType::Reload, 0, 0},
      {"about:blank", WebViewNavigationType::LinkClicked, 0, 0},
  };
  auto webView = browser_->webView();
  auto delegate = webView->delegate();
  for (const Case& c : cases) {
    // The counters add up over the whole slot, so each case looks at the difference its own call
    // makes.
    const uint64_t pagesBefore = statistics.valueForParameter("plpnc");
    const uint64_t sslBefore = statistics.valueForParameter("plpsnc");
    platform::ui::WebRequest request;
    request.url = c.url;
    // The delegate is asked directly, which lets a case name a navigation type without a tap or a
    // form in the page. The answer it gives is not checked here.
    delegate->shouldStartLoadWithRequest(*webView, request, c.type);
    EXPECT_EQ(statistics.valueForParameter("plpnc") - pagesBefore, c.pages) << c.url;
    EXPECT_EQ(statistics.valueForParameter("plpsnc") - sslBefore, c.sslPages) << c.url;
  }

  // Leaving the screen ends the page's time on it.
  statistics.startTimingNamed("pcl", true);
  browser_->relinquishScreen();
  RunLoop::main().runFor(1);
  EXPECT_FALSE(plpd->isActive());
  EXPECT_FALSE(statistics.timingNamed("pcl")->isActive());
}

TEST_F(VZABrowserControllerTest, ViewInSafariLeavesForThePageShown) {
  std::vector<VZAOpenerRequest> opened;
  const auto saved =
      VZAOpener::setObserver([&](const VZAOpenerRequest& request) { opened.push_back(request); });
  auto slot = VZAObjectPrivate::createWithFrame(Rect::make(0, 0, 320, 480));
  browser_->setAdController(slot);

  browser_->openInSafari();  // no screen yet: nothing
  present(root_);
  browser_->openInSafari();  // no page yet: nothing
  EXPECT_TRUE(opened.empty());
  // The count goes with an address really handed to the opener, so the two calls without a page
  // must leave it at zero.
  EXPECT_EQ(slot->slotStatistics().valueForParameter("pcbo"), 0u);

  browser_->load(url("/one"));
  ASSERT_TRUE(loaded("/one"));
  // Item 6 is View in Safari, with the spaces counted as items.
  ASSERT_TRUE(browser_->toolbar()->tapItemAtIndex(6));
  VZAOpener::setObserver(saved);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].entry, "openApp");
  EXPECT_EQ(opened[0].url, server_.url("/one"));
  EXPECT_EQ(slot->slotStatistics().valueForParameter("pcbo"), 1u);
}

TEST_F(VZABrowserControllerTest, TheToolbarIsLowOnlyOnAPhoneInLandscape) {
  struct Case {
    bool tablet;
    platform::ui::InterfaceOrientation orientation;
    double barHeight;
  };
  // Both conditions are needed for the low bar: a phone upright and a tablet on its side keep 44
  // points.
  const Case cases[] = {
      {false, platform::ui::InterfaceOrientation::Portrait, 44},
      {false, platform::ui::InterfaceOrientation::LandscapeLeft, 30},
      {true, platform::ui::InterfaceOrientation::Portrait, 44},
      {true, platform::ui::InterfaceOrientation::LandscapeRight, 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tablet ? "tablet " : "phone ") +
                 std::to_string(static_cast<int>(c.orientation)));
    platform::DeviceProfile profile = testing::profileWithSystemVersion("7.1.2");
    profile.tablet = c.tablet;
    // The profile and the orientation are set before the browser is made, as the layout is checked
    // as first built and not after a turn. Each case therefore uses a browser of its own instead
    // of the fixture's.
    testing::ScopedAdsDeviceProfile device(profile);
    Application::shared().setStatusBarOrientation(c.orientation);
    auto browser = std::make_shared<VZABrowserController>();
    browser->presentFromViewController(root_);
    RunLoop::main().runFor(1);
    ASSERT_NE(browser->webView(), nullptr);
    const double height = browser->view()->bounds().size.height;
    const double width = browser->view()->bounds().size.width;
    // The bar overlaps the bottom edge by one point at either height. In a view 320 high, a bar of
    // 30 starts at 320 - 30 + 1 = 291, which is also the height of the page.
    EXPECT_EQ(browser->toolbar()->frame(),
              Rect::make(0, height - c.barHeight + 1, width, c.barHeight));
    EXPECT_EQ(browser->webView()->frame(), Rect::make(0, 0, width, height - c.barHeight + 1));
    const bool lowBar = c.barHeight == 30;
    EXPECT_EQ((browser->webView()->autoresizingMask() &
               platform::ui::kAutoresizingFlexibleBottomMargin) != 0,
              lowBar);
    // Takes this browser off root_ before the next case presents another from it.
    browser->relinquishScreen();
    RunLoop::main().runFor(1);
  }
  // The orientation belongs to the shared application and not to a browser, so it is put back by
  // hand.
  Application::shared().setStatusBarOrientation(platform::ui::InterfaceOrientation::Portrait);
}

}  // namespace
}  // namespace tidora
