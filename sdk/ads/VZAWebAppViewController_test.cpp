/*
 * Exercises the full-screen web app controller and its web view delegate against a running web
 * engine, from the building of the screen to the release of the controller. One fixture puts a
 * banner with a live page on screen and makes controllers either as expansions of that banner's
 * web view or with a page of their own; a second one drives the delegate alone through a bare
 * companion. The evidence for page events is an array kept by the loaded page itself, so their
 * order is checked as one string. Screens are either presented or built through the appearance
 * callbacks alone, and the run loop must turn before results of animations or dismissals are
 * checked.
 */
#include "sdk/ads/VZAWebAppViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewTestSupport.h"
#include "sdk/ads/VZABannerView.h"
#include "sdk/ads/VZABannerWebViewDelegate.h"
#include "sdk/ads/VZADelegateManager.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZAOpener.h"
#include "sdk/ads/VZASlotStatistics.h"
#include "sdk/ads/VZAWebAppViewControllerPrivate.h"
#include "sdk/ads/VZAWebAppWebViewDelegate.h"
#include "sdk/ads/VZAWebView.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::ui::InterfaceOrientation;
using platform::ui::Rect;

// Serves only as a base address: the HTML is handed over as a string, so the banner's page is not
// fetched from here.
constexpr const char* kBannerPage = "http://127.0.0.1:9/ads/banner.html";

// A page that records the names of the library's events it hears, in order.
constexpr const char* kRecordingPage =
    "<html><body style='margin:0;background:#2a7'><script>"
    "window.got = [];"
    "function ZOZA_DeliverEvent(name) { window.got.push(name); }"
    "</script><p id='text'>recording</p></body></html>";

std::string script(platform::ui::WebView& webView, std::string_view text) {
  return webView.stringByEvaluatingJavaScriptFromString(text);
}

// The events `webView`'s recording page has heard, joined by commas.
std::string heard(platform::ui::WebView& webView) {
  // The array lives in the page, so loading the recording page again starts an empty list. A web
  // view that is moved without a reload keeps what it heard before.
  return script(webView, "window.got.join(',')");
}

// Loads the recording page into `webView` and waits until it has loaded for its delegate.
::testing::AssertionResult loadRecordingPage(VZAWebView& webView, const std::string& baseURL) {
  // The result is returned rather than asserted here, so that the caller's ASSERT_TRUE stops the
  // calling function. An assertion inside a helper would end the helper only.
  webView.loadHTMLString(kRecordingPage, baseURL);
  if (!RunLoop::main().runUntil(
          [&webView] {
            // Both halves are needed: the load event tells that a page finished, and the type
            // check that it is the recording page with its script run. Using typeof also avoids a
            // script error while the function does not exist yet.
            return webView.didReceiveLoadEvent() &&
                   script(webView, "typeof ZOZA_DeliverEvent") == "function";
          },
          60)) {
    return ::testing::AssertionFailure() << "the recording page did not load";
  }
  return ::testing::AssertionSuccess();
}

// An app on screen (a root controller in a key window of 320 by 480) with a banner of 320 by 50
// at y = 100 whose slot's web view shows the recording page.
class VZAWebAppViewControllerTest : public platform::ui::testing::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    std::string why;
    // GTEST_SKIP returns from this SetUp only, leaving banner_ null. TearDown and any derived
    // SetUp still run and have to cope with that.
    if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine: " << why;
    window_->setRootViewController(root_);
    banner_ = VZABannerView::create(Rect::make(0, 100, 320, 50));
    banner_->setRootViewController(root_);
    root_->view()->addSubview(banner_);
    // This frame is the one an expansion has to restore, and it sets the 320 by 50 size expected
    // of the screenshot.
    slot().webView()->setFrame(Rect::make(0, 0, 320, 50));
    slot().setViewForAdUsingView(slot().webView());
    ASSERT_TRUE(loadRecordingPage(*slot().webView(), kBannerPage));
  }
  void TearDown() override {
    // Null when SetUp skipped. The banner leaves the view tree first, since resetting the member
    // alone would leave it a subview of the root view.
    if (banner_) banner_->removeFromSuperview();
    banner_.reset();
    ViewTest::TearDown();
  }

  // Dereferences banner_, so it can be called only between the creation of the banner in SetUp and
  // its reset in TearDown.
  VZAObjectPrivate& slot() { return *banner_->objectPrivate(); }
  // Passing the slot's own web view is what makes the controller an expansion. The slot is set
  // before the screen is built, because the build wires the delegate's opener to it.
  std::shared_ptr<VZAWebAppViewController> expansion() {
    auto webApp = std::make_shared<VZAWebAppViewController>(slot().webView());
    webApp->setAdController(banner_->objectPrivate());
    return webApp;
  }
  // Without a web view the controller makes its own. It still belongs to the banner's slot, so the
  // slot's rich-media flag decides its close button.
  std::shared_ptr<VZAWebAppViewController> ownPage() {
    auto webApp = std::make_shared<VZAWebAppViewController>();
    webApp->setAdController(banner_->objectPrivate());
    return webApp;
  }
  // Presents `webApp` over the app and waits until its view has appeared.
  void present(const std::shared_ptr<VZAWebAppViewController>& webApp) {
    // The run loop has to turn for the presentation to end before the two checks. A failed ASSERT
    // here returns to the test, which then carries on.
    webApp->presentFromViewController(root_);
    runFor(1);
    ASSERT_TRUE(webApp->viewDidAppear());
    ASSERT_EQ(root_->presentedViewController(), webApp);
  }
  // Builds `webApp`'s screen without presenting it.
  static void buildScreen(VZAWebAppViewController& webApp) {
    // The first transition call leads to viewWillAppear, which builds the screen, and the second
    // completes the appearance. Nothing is presented, so root_ has no presented controller and
    // there is no dismissal to wait for.
    webApp.beginAppearanceTransition(true, false);
    webApp.endAppearanceTransition();
  }

  // Declared first, so it is constructed before the root controller and the banner and destroyed
  // after them.
  platform::testing::ScopedSandbox sandbox_;
  std::shared_ptr<platform::ui::ViewController> root_ =
      std::make_shared<platform::ui::ViewController>();
  std::shared_ptr<VZABannerView> banner_;
};

// The same page stays loaded from the banner to the full screen and back, so its event list keeps
// growing. Comparing the whole string at each stage proves both the order and that no event came
// twice; a reload on the way would have emptied the list.
TEST_F(VZAWebAppViewControllerTest, AnExpansionLeavesAPictureOfTheBannerAndPutsTheLiveAdBack) {
  const auto webView = slot().webView();
  // Taken before the expansion, which puts its own delegate on the web view, so that the restored
  // one can be compared with it.
  const auto bannerDelegate = slot().webViewDelegate();
  auto webApp = expansion();
  EXPECT_EQ(webApp->webView(), webView);
  EXPECT_TRUE(webApp->isExpandable());
  present(webApp);

  // Expanded: the live page fills the full-screen view, a picture stands in the banner.
  EXPECT_EQ(webView->superview(), webApp->view());
  EXPECT_EQ(webView->frame(), webApp->view()->bounds());
  EXPECT_FALSE(webView->isHidden());
  EXPECT_EQ(webView->delegate(), webApp->webViewDelegate());
  const auto screenshot = webApp->bannerScreenshot();
  ASSERT_NE(screenshot, nullptr);
  EXPECT_EQ(screenshot->superview(), banner_);
  EXPECT_EQ(screenshot->frame(), Rect::make(0, 0, 320, 50));
  ASSERT_NE(screenshot->image(), nullptr);
  EXPECT_EQ(screenshot->image()->size().width, 320);
  EXPECT_EQ(screenshot->image()->size().height, 50);
  EXPECT_EQ(heard(*webView), "expanding,onshow");

  // Closing: the page hears "onhide" and is back in the banner at once, with its delegate...
  webApp->relinquishScreen();
  // Checked without turning the run loop: "onhide" and the return to the banner have to happen
  // inside relinquishScreen, while "collapsed" has to wait for the dismissal.
  EXPECT_EQ(heard(*webView), "expanding,onshow,onhide");
  EXPECT_EQ(webView->superview(), banner_);
  EXPECT_EQ(webView->frame(), Rect::make(0, 0, 320, 50));
  // The last subview is the topmost one, so the live ad covers the screenshot until the controller
  // takes that away.
  EXPECT_EQ(webView->delegate(), bannerDelegate);
  // ...above the picture, which goes with the controller.
  EXPECT_EQ(banner_->subviews().back(), webView);

  // "collapsed" once the dismissal has ended; a second close changes nothing.
  runFor(1);
  EXPECT_EQ(root_->presentedViewController(), nullptr);
  EXPECT_EQ(heard(*webView), "expanding,onshow,onhide,collapsed");
  webApp->relinquishScreen();
  EXPECT_EQ(heard(*webView), "expanding,onshow,onhide,collapsed");

  // Resetting the pointer destroys the controller only if nothing else holds it, and the run loop
  // gets a turn to drop leftover references. The check is fatal because the lines after it depend
  // on the destructor having run.
  std::weak_ptr<VZAWebAppViewController> weak = webApp;
  webApp.reset();
  runFor(1);
  ASSERT_TRUE(weak.expired());
  EXPECT_EQ(screenshot->superview(), nullptr);
  EXPECT_EQ(banner_->subviews(), std::vector<std::shared_ptr<platform::ui::View>>{webView});
  EXPECT_EQ(webView->delegate(), bannerDelegate);
}

TEST_F(VZAWebAppViewControllerTest, AnExpansionLetGoWithoutClosingStillGivesTheBannerItsAdBack) {
  const auto webView = slot().webView();
  auto webApp = expansion();
  buildScreen(*webApp);
  ASSERT_EQ(webView->superview(), webApp->view());
  const auto screenshot = webApp->bannerScreenshot();

  // Drops the controller without relinquishScreen, so giving the web view back falls to its
  // destruction. The checks follow at once, which also requires that no other strong reference to
  // the controller remains.
  webApp.reset();
  EXPECT_EQ(webView->superview(), banner_);
  EXPECT_EQ(webView->frame(), Rect::make(0, 0, 320, 50));
  EXPECT_EQ(webView->delegate(), slot().webViewDelegate());
  EXPECT_EQ(screenshot->superview(), nullptr);
}

TEST_F(VZAWebAppViewControllerTest, TheCloseButtonSitsByTheAdKindAndClosesWithOrWithoutItsImage) {
  struct Case {
    bool mraid;
    bool customClose;
    bool customCloseLater;  // the page asks for it once the screen is built
    Rect frame;
  };
  // The rich-media button is 50 wide and ends at the right edge of a 320 wide view, hence x = 320
  // - 50 = 270. The plain one is 32 wide and starts at x = 0. Custom close changes the image but
  // not the frame.
  const Case cases[] = {
      {false, false, false, Rect::make(0, 0, 32, 32)},
      {true, false, false, Rect::make(270, 0, 50, 50)},
      {false, true, false, Rect::make(0, 0, 32, 32)},
      {true, true, false, Rect::make(270, 0, 50, 50)},
      {false, false, true, Rect::make(0, 0, 32, 32)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mraid " << c.mraid << " custom " << c.customClose
                                      << " later " << c.customCloseLater);
    // Set before the controller is presented, as the kind of ad decides the size and side of the
    // button when the screen is built.
    slot().setIsMRAID(c.mraid);
    auto webApp = ownPage();
    webApp->setUseCustomClose(c.customClose);
    webApp->loadHTML(kRecordingPage, std::nullopt);
    present(webApp);
    // The button already exists here, so the setter has to take the image off it rather than only
    // keep the flag for a later build.
    if (c.customCloseLater) webApp->setUseCustomClose(true);

    const auto button = webApp->closeButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->superview(), webApp->view());
    EXPECT_EQ(button->frame(), c.frame);
    const bool custom = c.customClose || c.customCloseLater;
    EXPECT_EQ(button->imageForState(platform::ui::kControlStateNormal) == nullptr, custom);
    EXPECT_EQ(webApp->useCustomClose(), custom);

    // A touch in the button's corner closes the ad, image or not.
    const auto center = button->convertPoint(
        {button->bounds().size.width / 2, button->bounds().size.height / 2}, nullptr);
    // The point was converted out of the button's own coordinates: its middle is (25, 25) for the
    // rich-media button, which lies at x = 270 + 25 = 295 in the controller's view.
    ASSERT_TRUE(window_->tap(center));
    runFor(1);
    EXPECT_EQ(root_->presentedViewController(), nullptr);
  }
}

TEST_F(VZAWebAppViewControllerTest, ARichMediaAdsCloseButtonFollowsTheRightEdgeAcrossARotation) {
  // The plain ad is the control case: its button has to keep both its frame and its full alpha
  // throughout.
  for (const bool mraid : {true, false}) {
    SCOPED_TRACE(mraid ? "mraid" : "plain");
    slot().setIsMRAID(mraid);
    auto webApp = ownPage();
    buildScreen(*webApp);
    const auto button = webApp->closeButton();
    const Rect before = button->frame();

    // The rotation callbacks are called by hand, and nothing really turns. Running for 1 outlasts
    // the 0.3 duration, so the alpha is read after the fade.
    webApp->willRotateToInterfaceOrientation(InterfaceOrientation::LandscapeRight, 0.3);
    runFor(1);
    EXPECT_EQ(button->alpha(), mraid ? 0 : 1);
    // The screen turned: the page is wider now.
    webApp->webView()->setFrame(Rect::make(0, 0, 480, 320));
    // The new place comes from the web view's width set just above: 480 - 50 = 430. A button
    // placed from the old width would stay at 270.
    webApp->didRotateFromInterfaceOrientation(InterfaceOrientation::Portrait);
    runFor(1);
    EXPECT_EQ(button->alpha(), 1);
    EXPECT_EQ(button->frame(), mraid ? Rect::make(430, 0, 50, 50) : before);
  }
}

TEST_F(VZAWebAppViewControllerTest, LoadsAskedBeforeTheScreenIsBuiltWaitForIt) {
  platform::FakeServer server;
  ASSERT_TRUE(server.isRunning());
  server.route("GET", "/landing", [](const platform::FakeRequest&) {
    platform::FakeResponse response = platform::FakeResponse::text(
        "<html><body><p id='text'>landing</p></body></html>");
    response.contentType = "text/html";
    return response;
  });
  const auto landing = platform::Url::parse(server.url("/landing"));
  const auto base = platform::Url::parse("http://127.0.0.1:9/ads/app.html");
  ASSERT_TRUE(landing && base);

  struct Case {
    const char* name;
    bool url;   // load(landing) is asked
    bool html;  // then loadHTML(recording page, base) is asked
    bool htmlFirst;
    const char* text;     // what the built screen shows
    std::string address;  // and its address
  };
  // The mixed cases ask for both kinds of load before the build. The later request has to displace
  // the earlier one whichever kind it is, so each order is tried and both text and address are
  // compared.
  const Case cases[] = {
      {"a URL", true, false, false, "landing", landing->absoluteString()},
      {"HTML", false, true, false, "recording", base->absoluteString()},
      {"a URL, then HTML", true, true, false, "recording", base->absoluteString()},
      {"HTML, then a URL", true, true, true, "landing", landing->absoluteString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto webApp = ownPage();
    if (c.html && c.htmlFirst) webApp->loadHTML(kRecordingPage, base);
    if (c.url) webApp->load(*landing);
    if (c.html && !c.htmlFirst) webApp->loadHTML(kRecordingPage, base);
    // Gives a load that started too early the time to show itself, either as a loading web view or
    // as an address.
    runFor(1);
    EXPECT_FALSE(webApp->webView()->isLoading());
    EXPECT_EQ(webApp->webView()->url(), "");

    buildScreen(*webApp);
    auto& webView = *webApp->webView();
    // The delegate exists only once the screen is built, so the wait can name it only from here
    // on.
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return webApp->webViewDelegate()->hasLoadedAtLeastOnce(); }, 60));
    EXPECT_EQ(script(webView, "document.getElementById('text').textContent"), c.text);
    EXPECT_EQ(webView.url(), c.address);
  }

  // Once the screen is built a load goes at once.
  auto webApp = ownPage();
  buildScreen(*webApp);
  webApp->load(*landing);
  EXPECT_TRUE(RunLoop::main().runUntil(
      [&] { return webApp->webView()->url() == landing->absoluteString(); }, 60));
}

TEST_F(VZAWebAppViewControllerTest, TheScreenIsBuiltOnceWithTheDelegateWiredForTheSlot) {
  auto webApp = ownPage();
  // Asked before there is a delegate, so the flag has to be kept and handed to the one the build
  // makes. The later change to false has to reach that existing delegate directly.
  webApp->setAllowFileAccess(true);
  buildScreen(*webApp);
  const auto delegate = webApp->webViewDelegate();
  const auto button = webApp->closeButton();
  ASSERT_NE(delegate, nullptr);
  EXPECT_EQ(webApp->webView()->delegate(), delegate);
  EXPECT_EQ(webApp->webView()->frame(), webApp->view()->bounds());
  EXPECT_EQ(delegate->viewController(), webApp);
  EXPECT_EQ(delegate->opener()->adController(), banner_->objectPrivate());
  EXPECT_EQ(delegate->opener()->delegateManager(), slot().delegateManager());
  EXPECT_TRUE(delegate->allowFileAccess());
  webApp->setAllowFileAccess(false);
  EXPECT_FALSE(delegate->allowFileAccess());
  EXPECT_FALSE(webApp->allowFileAccess());

  // Appearing again builds nothing new.
  webApp->beginAppearanceTransition(false, false);
  webApp->endAppearanceTransition();
  buildScreen(*webApp);
  EXPECT_EQ(webApp->webViewDelegate(), delegate);
  EXPECT_EQ(webApp->closeButton(), button);
  EXPECT_EQ(webApp->view()->subviews().size(), 2u);

  // Let go, it leaves the delegate and its opener without the controller, the slot and the
  // delegate manager, and the web view without the delegate.
  const auto webView = webApp->webView();
  // The local pointers keep the delegate and the web view alive past the controller, so the links
  // it must clear can still be read.
  webApp.reset();
  EXPECT_EQ(delegate->viewController(), nullptr);
  EXPECT_EQ(delegate->opener()->adController(), nullptr);
  EXPECT_EQ(delegate->opener()->delegateManager(), nullptr);
  EXPECT_EQ(webView->delegate(), nullptr);
}

// Until the screen is built, the expansion's web view still carries the banner's delegate. Passing
// the flag straight on to the web view's delegate would grant the banner's page file access, so it
// has to wait in the companion.
TEST_F(VZAWebAppViewControllerTest, AnExpansionsFileAccessNeverReachesTheBannersDelegate) {
  auto webApp = expansion();
  webApp->setAllowFileAccess(true);
  EXPECT_TRUE(webApp->allowFileAccess());
  EXPECT_FALSE(slot().webViewDelegate()->allowFileAccess());
  buildScreen(*webApp);
  EXPECT_TRUE(webApp->webViewDelegate()->allowFileAccess());
  webApp.reset();
  EXPECT_FALSE(slot().webViewDelegate()->allowFileAccess());
}

TEST_F(VZAWebAppViewControllerTest, TheAdStaysOnReturnOnlyWhenItsPageSentTheUserAway) {
  struct Case {
    const char* name;
    bool expansion;
    bool loaded;  // the page has finished loading
    bool openedAnotherApp;
    bool dismiss;
  };
  // An own page counts as having sent the user away only after it has loaded, whereas an expansion
  // needs no load of its own, since its page was already live in the banner.
  const Case cases[] = {
      {"a web app that loaded and left the app", false, true, true, false},
      {"a web app that loaded and did not leave", false, true, false, true},
      {"a web app that never loaded", false, false, true, true},
      {"an expansion that left the app", true, false, true, false},
      {"an expansion that did not leave", true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto webApp = c.expansion ? expansion() : ownPage();
    buildScreen(*webApp);
    const auto delegate = webApp->webViewDelegate();
    // The finish is reported by hand, which marks the page as loaded without loading anything.
    if (c.loaded) delegate->webViewDidFinishLoad(*webApp->webView());
    delegate->opener()->setDidOpenAnotherApplication(c.openedAnotherApp);

    EXPECT_EQ(webApp->shouldDismissOnAppClose(), c.dismiss);
    // The flag is cleared only when it kept the ad: the next return dismisses it.
    EXPECT_EQ(delegate->opener()->didOpenAnotherApplication(), c.openedAnotherApp && c.dismiss);
    if (!c.dismiss) {
      EXPECT_TRUE(webApp->shouldDismissOnAppClose());
    }
  }
}

TEST_F(VZAWebAppViewControllerTest, AReturnToTheAppAfterThePageLeftItKeepsTheAdOnce) {
  auto webApp = expansion();
  present(webApp);
  webApp->webViewDelegate()->opener()->setDidOpenAnotherApplication(true);

  // The first return uses up the flag and keeps the ad. The second finds it cleared, dismisses the
  // controller and puts the web view back into its banner.
  webApp->appDidEnterForeground();
  runFor(1);
  EXPECT_EQ(root_->presentedViewController(), webApp);

  webApp->appDidEnterForeground();
  runFor(1);
  EXPECT_EQ(root_->presentedViewController(), nullptr);
  EXPECT_EQ(slot().webView()->superview(), banner_);
}

// The web app's delegate on its own: a web view of the companion, its slot's statistics.
class VZAWebAppWebViewDelegateTest : public VZAWebAppViewControllerTest {
 protected:
  void SetUp() override {
    VZAWebAppViewControllerTest::SetUp();
    // A skip in the base SetUp returns only from that function. Going on would dereference a null
    // banner_.
    if (IsSkipped()) return;
    companion_->webView = VZAWebView::create(Rect::make(0, 0, 320, 200));
    companion_->adController = banner_->objectPrivate();
    window_->addSubview(companion_->webView);
    // The delegate holds the companion without retaining it, so the fixture has to keep companion_
    // alive for as long as the delegate is in use.
    delegate_ = VZAWebAppWebViewDelegate::createWithWebAppPrivate(companion_);
    companion_->webView->setDelegate(delegate_);
  }
  void TearDown() override {
    // The web view is null when SetUp was skipped. The delegate is let go before the companion it
    // refers to.
    if (companion_->webView) companion_->webView->removeFromSuperview();
    delegate_.reset();
    companion_.reset();
    VZAWebAppViewControllerTest::TearDown();
  }

  VZAWebView& webView() { return *companion_->webView; }

  std::shared_ptr<VZAWebAppViewControllerPrivate> companion_ =
      std::make_shared<VZAWebAppViewControllerPrivate>();
  std::shared_ptr<VZAWebAppWebViewDelegate> delegate_;
};

TEST_F(VZAWebAppWebViewDelegateTest, OnShowGoesOnceWhenThePageHasLoadedAndIsOnScreen) {
  struct Case {
    const char* name;
    std::vector<const char*> steps;  // "pending", "load" (the page loads), "finish" (again)
    const char* heard;
  };
  // "onshow" needs both the pending mark and a finished load, in either order, and goes once. In
  // the last case it goes at the first "pending", so neither the later finish nor the second mark
  // adds another.
  const Case cases[] = {
      {"pending before the load", {"pending", "load"}, "onshow"},
      {"pending after the load", {"load", "pending"}, "onshow"},
      {"never pending", {"load", "finish"}, ""},
      {"pending again after it went", {"pending", "load", "pending", "finish"}, "onshow"},
      {"a later finish after it went", {"load", "pending", "finish", "pending"}, "onshow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new delegate for each case, as one that has already sent "onshow" would not send it again.
    delegate_ = VZAWebAppWebViewDelegate::createWithWebAppPrivate(companion_);
    webView().setDelegate(delegate_);
    // A fresh page that has not loaded yet.
    webView().loadHTMLString("<html></html>", "");
    // Checked before the run loop turns. It also shows that a new load clears the load event left
    // by the previous case's page.
    ASSERT_FALSE(webView().didReceiveLoadEvent());
    // Copying each step into a std::string makes the comparisons below compare text, not pointers.
    for (const std::string step : c.steps) {
      if (step == "pending") delegate_->setPendingOnShow(true);
      if (step == "load") {
        ASSERT_TRUE(loadRecordingPage(webView(), "http://127.0.0.1:9/app"));
      }
      if (step == "finish") delegate_->webViewDidFinishLoad(webView());
    }
    EXPECT_EQ(heard(webView()), c.heard);
  }
}

TEST_F(VZAWebAppWebViewDelegateTest, TheLandingPageIsTimedFromItsFirstStartToItsFirstFinish) {
  auto& statistics = *slot().slotStats();
  // Clears both names first, so that the timings found below can only come from the calls made
  // here.
  statistics.removeTimingNamed("plpl");
  statistics.removeTimingNamed("plpd");

  delegate_->webViewDidStartLoad(webView());
  const auto loading = statistics.timingNamed("plpl");
  ASSERT_NE(loading, nullptr);
  EXPECT_TRUE(loading->explicitEnd());
  EXPECT_TRUE(loading->isActive());
  delegate_->webViewDidStartLoad(webView());
  EXPECT_EQ(statistics.timingNamed("plpl"), loading) << "a second start keeps the first";

  runFor(0.5);
  delegate_->webViewDidFinishLoad(webView());
  // The exact value relies on runFor(0.5) moving the clock by exactly half a second. The second
  // start came before that and has not restarted the timing.
  EXPECT_EQ(loading->elapsedMilliseconds(), 500u);
  EXPECT_FALSE(loading->isActive());
  const auto dwelling = statistics.timingNamed("plpd");
  ASSERT_NE(dwelling, nullptr);
  EXPECT_TRUE(dwelling->explicitEnd());
  EXPECT_TRUE(dwelling->isActive());

  // Later pages of the web app change neither.
  delegate_->webViewDidStartLoad(webView());
  // Pointers are compared, so a timing replaced by a new one of the same name would be noticed
  // too.
  delegate_->webViewDidFinishLoad(webView());
  EXPECT_EQ(statistics.timingNamed("plpl"), loading);
  EXPECT_EQ(statistics.timingNamed("plpd"), dwelling);

  // Without the web app there is no slot to time, and nothing breaks.
  companion_->adController.reset();
  // The old timing has to go first, or the null check could not tell whether the start without a
  // slot had made one.
  statistics.removeTimingNamed("plpl");
  delegate_->webViewDidStartLoad(webView());
  EXPECT_EQ(statistics.timingNamed("plpl"), nullptr);
}

}  // namespace
}  // namespace tidora
