/*
 * Checks the activation overlay that a banner's slot lays over its ad: how it is set up, the one
 * command its page may send, which requests it lets load, and what remains once the slot is gone.
 * The fixture puts a swipeable banner in a window and records swipe callbacks, notifications,
 * opener entries and scripts. Most tests hand a URL straight to the overlay's delegate through
 * navigate() and check the verdict at once, then call turn() before they look at the frame,
 * because a resize waits for the main loop. The last test builds a slot of its own, so that it can
 * drop it.
 */
#include "sdk/ads/VZAActivationView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "sdk/ads/VZAActivationViewDelegate.h"
#include "sdk/ads/VZABannerView.h"
#include "sdk/ads/VZABannerWebViewDelegate.h"
#include "sdk/ads/VZADelegateManager.h"
#include "sdk/ads/VZANotificationCenter.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZAOpener.h"
#include "sdk/ads/VZAWebView.h"
#include "sdk/ads/ZODSwipeableBannerView.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::ui::Rect;
using platform::ui::WebViewNavigationType;

using Heard = std::vector<std::string>;

// What the publisher's swipe delegate hears, naming the banner it was told about.
class SwipeRecorder : public VZASwipeableBannerViewDelegate {
 public:
  // `expected` is kept as a plain pointer and only compared by address, so the recorder neither
  // owns the banner nor keeps it alive.
  explicit SwipeRecorder(const VZABannerView* expected) : expected_(expected) {}
  void adViewDidActivateAd(VZABannerView& banner) override { note("activated", banner); }
  void adViewDidDeactivateAd(VZABannerView& banner) override { note("deactivated", banner); }
  Heard heard;

 private:
  void note(const std::string& what, const VZABannerView& banner) {
    // A callback for a different banner is recorded with a suffix, so a test that expects exactly
    // {"activated"} fails instead of passing on the wrong banner's event.
    heard.push_back(&banner == expected_ ? what : what + " (another banner)");
  }
  const VZABannerView* expected_;
};

// A swipeable banner of 320 x 50 in a window, its swipe delegate recording, and everything
// that its overlay could set off observed: postings on the library's centre, the opener's
// entries and the scripts sent into pages.
class ActivationOverlayTest : public ::testing::Test {
 protected:
  // The three observers capture `this` and write into the fixture's vectors, so each one has to be
  // taken down again before those vectors are destroyed. The destructor body does that.
  ActivationOverlayTest() {
    window->addSubview(banner);
    banner->setSwipeDelegate(swipes);
    posted_ = VZANotificationCenter::defaultCenter().addObserver(
        "", nullptr, [this](const platform::Notification& n) { posted.push_back(n.name); });
    // setObserver() hands back the observer it replaces. It is kept so that the destructor can put
    // it back and no later test calls into a destroyed fixture.
    savedOpenerObserver_ = VZAOpener::setObserver(
        [this](const VZAOpenerRequest& request) { opened.push_back(request.entry); });
    savedScriptObserver_ = VZANotificationCenter::setJSNotificationObserver(
        [this](const std::string& script, platform::ui::WebView& webView) {
          scripts.push_back({script, &webView});
        });
  }
  // The observers go first, so nothing that the banner's teardown sets off is recorded. The last
  // turn() then runs blocks still waiting on the main loop while the sandbox and the virtual clock
  // exist, since members are destroyed only after this body.
  ~ActivationOverlayTest() override {
    VZANotificationCenter::setJSNotificationObserver(std::move(savedScriptObserver_));
    VZAOpener::setObserver(std::move(savedOpenerObserver_));
    VZANotificationCenter::defaultCenter().removeObserver(posted_);
    banner->removeFromSuperview();
    banner.reset();
    turn();
  }

  VZAObjectPrivate& slot() { return *banner->objectPrivate(); }
  VZAActivationView& overlay() { return *slot().activationView(); }
  // The cast gives null when the overlay's delegate is of another type. The first test asserts on
  // that; navigate() dereferences the result without asking.
  std::shared_ptr<VZAActivationViewDelegate> overlayDelegate() {
    return std::dynamic_pointer_cast<VZAActivationViewDelegate>(overlay().delegate());
  }
  // The overlay's delegate's verdict on `url`, asked by `from`'s page.
  bool navigate(const std::string& url, platform::ui::WebView& from) {
    // The delegate is asked directly and no page is involved, so a true result means only that the
    // load would be allowed. Nothing is fetched, and the ports in the URLs need no server.
    return overlayDelegate()->shouldStartLoadWithRequest(from, platform::ui::WebRequest{url},
                                                         WebViewNavigationType::Other);
  }
  bool navigate(const std::string& url) { return navigate(url, overlay()); }
  // Lets everything posted to the main loop so far run.
  static void turn() {
    // The marker is posted last, so once it has run the blocks queued before it have run too. A
    // block that one of those posts in its turn lands behind the marker and needs another turn().
    bool done = false;
    RunLoop::main().post([&done] { done = true; });
    RunLoop::main().runUntil([&done] { return done; }, 30);
  }

  struct Script {
    std::string text;
    const platform::ui::WebView* webView;
  };

  // Declared first and therefore destroyed last: the window, banner and recorder below are created
  // and released inside the sandbox and under the virtual clock.
  platform::testing::ScopedSandbox sandbox;
  platform::testing::ScopedVirtualClock clock{1000};
  std::shared_ptr<platform::ui::Window> window =
      std::make_shared<platform::ui::Window>(Rect::make(0, 0, 320, 480));
  std::shared_ptr<ZODSwipeableBannerView> banner =
      ZODSwipeableBannerView::create(Rect::make(0, 100, 320, 50));
  // Must stay below `banner`: members are initialised in the order of their declaration, and this
  // one reads banner.get().
  std::shared_ptr<SwipeRecorder> swipes = std::make_shared<SwipeRecorder>(banner.get());
  Heard posted;
  Heard opened;
  std::vector<Script> scripts;

 private:
  platform::ObserverToken posted_;
  VZAOpener::Observer savedOpenerObserver_;
  VZANotificationCenter::JSNotificationObserver savedScriptObserver_;
};

TEST_F(ActivationOverlayTest, TheSlotLaysATransparentFixedOverlayOverTheBannerThatHearsTheOpener) {
  // Asserted rather than expected, because overlay() dereferences this pointer in nearly every
  // line that follows.
  ASSERT_TRUE(slot().activationView());
  EXPECT_TRUE(slot().shouldShowActivationOverlay());
  EXPECT_EQ(overlay().superview(), banner);
  // The frame is in the banner's own coordinates, so its origin is 0, 0 although the banner sits
  // at y = 100 in the window.
  EXPECT_EQ(overlay().frame(), Rect::make(0, 0, 320, 50));
  ASSERT_TRUE(overlayDelegate());
  EXPECT_EQ(overlayDelegate()->adController(), banner->objectPrivate());
  // The ad must show through, and a swipe must move the banner, not the overlay's page.
  EXPECT_EQ(overlay().backgroundColor(), platform::ui::Color::clear());
  EXPECT_FALSE(overlay().isOpaque());
  EXPECT_FALSE(overlay().scrollView().isScrollEnabled());
  EXPECT_FALSE(overlay().scrollView().scrollsToTop());
  EXPECT_TRUE(overlay().clipsToBounds());
  EXPECT_FALSE(overlay().scalesPageToFit());
  EXPECT_EQ(overlay().autoresizingMask(),
            platform::ui::kAutoresizingFlexibleWidth | platform::ui::kAutoresizingFlexibleHeight);

  // What the ad opens reaches the overlay's page, and only the overlay's.
  const auto& opener = slot().webViewDelegate()->opener();
  ASSERT_TRUE(opener);
  // The overlay itself is the opener's delegate, which is why the two calls below end as scripts
  // in its page.
  EXPECT_EQ(opener->delegate(), slot().activationView());
  opener->didOpenInApp();
  opener->didOpenExternalApp();
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0].text, "ZOZA_DeliverEvent('onopeninapp');");
  EXPECT_EQ(scripts[1].text, "ZOZA_DeliverEvent('onleaveapp');");
  for (const auto& script : scripts) EXPECT_EQ(script.webView, &overlay());
}

TEST_F(ActivationOverlayTest, TheOverlayCommandSizesTheOverlayOnTheNextTurnAndReportsActivation) {
  const Rect screen = platform::ui::Screen::main().bounds();
  // The four numbers differ from one another and from those of `covering`, so a side that the
  // command leaves alone can be told from one that it sets. With "h=100" the 5, 6 and 70 survive
  // and only the 8 becomes 100.
  const Rect before = Rect::make(5, 6, 70, 8);
  const Rect covering = Rect::make(0, 0, 320, 50);
  struct Case {
    const char* query;  // of "vmsg://overlay/setNativeActivationOverlay"; null: none
    Rect after;
    Heard heard;
  };
  // Each of x, y, w and h replaces its own part of the frame, and the overlay covers the banner
  // only when none of them is given. An empty value still counts as given: "y=" yields y = 0 and
  // keeps the 70 x 8 size instead of going back to 320 x 50.
  const Case cases[] = {
      {"a=1&h=100", Rect::make(5, 6, 70, 100), {"activated"}},
      {"a=0&x=10&y=-4&w=200&h=30", Rect::make(10, -4, 200, 30), {"deactivated"}},
      // Without a size of any kind the overlay covers the banner again.
      {"a=1", covering, {"activated"}},
      {nullptr, covering, {}},
      {"z=3", covering, {}},
      // Sizes read as the phone read numbers: leading digits, none is 0.
      {"w=wide&h=12px&x=3.7", Rect::make(3, 6, 0, 12), {}},
      {"y=", Rect::make(5, 0, 70, 8), {}},
      // A negative size would turn the overlay inside out; a negative place is a place.
      {"w=-20&h=-1&x=-15", Rect::make(-15, 6, 0, 0), {}},
      // No size beyond the screen's, however large the page asks; a far place is a place.
      {"w=2000000000&h=99999&x=40000",
       Rect::make(40000, 6, screen.size.width, screen.size.height),
       {}},
      {"h=1000", Rect::make(5, 6, 70, screen.size.height), {}},
      // Only "1" and "0" report.
      {"a=2&h=9", Rect::make(5, 6, 70, 9), {}},
      {"a=&h=9", Rect::make(5, 6, 70, 9), {}},
      {"a=yes&h=9", Rect::make(5, 6, 70, 9), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query ? c.query : "no query");
    swipes->heard.clear();
    // The previous case's resize has already run, so the frame is put back here. Otherwise the
    // sides that a query leaves out would carry over from case to case.
    overlay().setFrame(before);
    std::string url = "vmsg://overlay/setNativeActivationOverlay";
    if (c.query) url += std::string("?") + c.query;
    EXPECT_FALSE(navigate(url)) << "a command never loads";
    // The swipe delegate hears during the navigation itself, before turn(), whereas the frame
    // changes only afterwards. Both halves of that order are checked here.
    EXPECT_EQ(swipes->heard, c.heard);
    EXPECT_EQ(overlay().frame(), before) << "not while the page navigates";
    turn();
    EXPECT_EQ(overlay().frame(), c.after);
  }
  EXPECT_TRUE(posted.empty());
  EXPECT_TRUE(opened.empty());
}

// Turned to landscape, the screen is as wide as it is high upright.
TEST_F(ActivationOverlayTest, TheOverlaysSizeIsBoundedByTheScreenAsTheInterfaceIsTurned) {
  // Read before the interface is turned. The expected landscape frames are this size with its
  // sides exchanged: for a 320 x 480 screen, a request for 5000 x 5000 ends as 480 x 320.
  const platform::ui::Size upright = platform::ui::Screen::main().bounds().size;
  auto& application = platform::ui::Application::shared();
  // The application object is shared by the whole process, so its orientation is saved here and
  // restored at the end. The checks in between are EXPECTs, which carry on after a failure and so
  // still reach the restore.
  const auto orientation = application.statusBarOrientation();
  const struct {
    platform::ui::InterfaceOrientation orientation;
    Rect after;
  } cases[] = {
      {platform::ui::InterfaceOrientation::Portrait,
       Rect::make(0, 0, upright.width, upright.height)},
      {platform::ui::InterfaceOrientation::LandscapeLeft,
       Rect::make(0, 0, upright.height, upright.width)},
      {platform::ui::InterfaceOrientation::LandscapeRight,
       Rect::make(0, 0, upright.height, upright.width)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.orientation));
    application.setStatusBarOrientation(c.orientation);
    // x and y are given as well, so that each case sets all four sides and does not depend on the
    // frame the case before left.
    EXPECT_FALSE(navigate("vmsg://overlay/setNativeActivationOverlay?x=0&y=0&w=5000&h=5000"));
    turn();
    EXPECT_EQ(overlay().frame(), c.after);
  }
  application.setStatusBarOrientation(orientation);
}

TEST_F(ActivationOverlayTest, EveryOtherCommandAndOneFromAnotherPageIsDroppedUnposted) {
  struct Case {
    const char* name;
    std::string url;
    bool fromTheAd;  // sent by the slot's ad web view instead of the overlay
  };
  // Several URLs carry a=1&h=3, which under the exact command name and from the overlay's page
  // would report an activation and set the height to 3. An unheard report and an unchanged frame
  // therefore show that the command was dropped.
  const Case cases[] = {
      {"close", "vmsg://overlay/close", false},
      {"older close", "vudoz://closecanvas", false},
      {"open", "vmsg://overlay/open?a=browser&u=http%3A%2F%2F127.0.0.1%3A9%2Fland", false},
      {"older launch", "vudoz://launch?url=http%3A%2F%2F127.0.0.1%3A9%2Fland", false},
      {"app event", "vmsg://overlay/appEvent?name=level&info=3", false},
      {"name in another case", "vmsg://overlay/setnativeactivationoverlay?a=1&h=3", false},
      {"no name", "vmsg://overlay/?a=1&h=3", false},
      {"not from the overlay", "vmsg://ad/setNativeActivationOverlay?a=1&h=3", true},
  };
  const Rect before = overlay().frame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fromTheAd) {
      // The overlay's delegate is asked, but on behalf of the ad's web view. The command name is
      // the right one here, so the name cannot be the reason for the refusal.
      EXPECT_FALSE(navigate(c.url, *slot().webView()));
    } else {
      EXPECT_FALSE(navigate(c.url));
    }
    turn();
    // None of the records is cleared between cases, so each check also covers the cases before it.
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(swipes->heard.empty());
    EXPECT_EQ(overlay().frame(), before);
  }
}

TEST_F(ActivationOverlayTest, WhatIsNoCommandLoadsAndWhatIsNoURLDoesNot) {
  struct Case {
    const char* url;
    bool loads;
  };
  const Case cases[] = {
      {"http://127.0.0.1:9/overlay/swipe.js", true},
      {"https://127.0.0.1:9/overlay/art.png", true},
      {"about:blank", true},
      {"", false},
      {"http://127.0.0.1:9/a b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // The verdict differs from that on a command, which is refused because it is acted on instead:
    // here false means that the text does not read as a URL, being empty or holding a bare space.
    EXPECT_EQ(navigate(c.url), c.loads);
  }
  turn();
  EXPECT_TRUE(posted.empty());
  EXPECT_TRUE(opened.empty());
}

TEST_F(ActivationOverlayTest, ASlotThatGoesLeavesNoDelegateBehindAndItsLateResizeIsDropped) {
  auto plain = VZABannerView::create(Rect::make(0, 0, 300, 250));
  auto own = VZAObjectPrivate::createSwipeableWithView(plain);
  // View, delegate and opener are held strongly here, so that they outlive the slot and can be
  // asked afterwards whether they still point at one another.
  const auto view = own->activationView();
  ASSERT_TRUE(view);
  const auto delegate = std::dynamic_pointer_cast<VZAActivationViewDelegate>(view->delegate());
  ASSERT_TRUE(delegate);
  const auto opener = own->webViewDelegate()->opener();
  ASSERT_EQ(opener->delegate(), view);

  // The page asks for a size, and the slot goes before the main loop comes round.
  EXPECT_FALSE(delegate->shouldStartLoadWithRequest(
      *view, platform::ui::WebRequest{"vmsg://overlay/setNativeActivationOverlay?h=7"},
      WebViewNavigationType::Other));
  std::weak_ptr<VZAObjectPrivate> weak = own;
  own.reset();
  // Giving up the test's reference may not be the end of the slot, as queued work can hold another
  // one, so the loop runs until the weak pointer expires.
  ASSERT_TRUE(RunLoop::main().runUntil([&weak] { return weak.expired(); }, 30));
  turn();
  // Had the late resize been carried out, the height would now be 7.
  EXPECT_EQ(view->frame(), Rect::make(0, 0, 300, 250));
  EXPECT_EQ(view->delegate(), nullptr);
  EXPECT_EQ(delegate->adController(), nullptr);
  EXPECT_EQ(opener->delegate(), nullptr);

  // Without its slot the overlay's commands still never load, and act on nothing.
  EXPECT_FALSE(delegate->shouldStartLoadWithRequest(
      *view, platform::ui::WebRequest{"vmsg://overlay/setNativeActivationOverlay?a=1"},
      WebViewNavigationType::Other));
  turn();
  EXPECT_EQ(view->frame(), Rect::make(0, 0, 300, 250));
}

}  // namespace
}  // namespace tidora
