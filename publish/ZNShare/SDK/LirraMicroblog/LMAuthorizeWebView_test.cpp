/*
 * Tests the redirect reader on its own as a table of URLs, then the login view on a window, and at
 * last the view with pages from a local server. The window tests run under a virtual clock, so
 * each animation is stepped by running the main loop for a set time. The delegate writes down what
 * it hears as text lines, which the page tests compare whole. Fixtures reset the shared
 * application and device around each test, because the view reads the status bar's orientation and
 * the windows from them.
 */
#include "publish/ZNShare/SDK/LirraMicroblog/LMAuthorizeWebView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/ui/Animation.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LirraMicroblogTestSupport.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::ui::Application;
using platform::ui::DeviceOrientation;
using platform::ui::InterfaceOrientation;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Window;
using testing::expectScaledTurn;
using testing::LirraMicroblogTurningController;

TEST(LMAuthorizeRedirectTest, OnlyAWholeUsableCodeIsAnswered) {
  using K = LMAuthorizeRedirect;
  // The second row fixes the order of the work: the query is split at "&" and "=" first and
  // decoded after. Decoded first, "a%2Fb%3Dc%26d" would be cut at its "&" and answer "a/b=c". An
  // error code beats a code in the same query, and a repeated parameter is accepted just when both
  // values agree.
  const struct {
    const char* url;
    LMAuthorizeRedirect::Kind kind;
    const char* code;
  } cases[] = {
      {"http://r.invalid/back?code=abc&state=x", K::kCode, "abc"},
      {"http://r.invalid/back?state=x&code=a%2Fb%3Dc%26d", K::kCode, "a/b=c&d"},
      {"http://r.invalid/back?code=a+b", K::kCode, "a+b"},
      {"http://r.invalid/back?code=abc&code=abc", K::kCode, "abc"},
      {"http://r.invalid/back?code=abc#code=xyz", K::kCode, "abc"},
      {"http://r.invalid/back?code=abc#state", K::kCode, "abc"},
      {"http://r.invalid/back?error_code=31730&error=access_denied", K::kRefused, ""},
      {"http://r.invalid/back?error_code=31730&error_code=31730", K::kRefused, ""},
      {"http://r.invalid/back?error_code=21330&state=x", K::kFailed, ""},
      {"http://r.invalid/back?code=abc&error_code=21330", K::kFailed, ""},
      {"http://r.invalid/back?error_code=31730&error_code=21330", K::kFailed, ""},
      {"http://r.invalid/back?error_code=", K::kFailed, ""},
      {"http://r.invalid/back?code=&state=x", K::kFailed, ""},
      {"http://r.invalid/back?code", K::kFailed, ""},
      {"http://r.invalid/back?code=abc&code=abd", K::kFailed, ""},
      {"http://r.invalid/back?code=ab%zz", K::kFailed, ""},
      {"http://r.invalid/back?code=%FF", K::kFailed, ""},  // not UTF-8
      {"http://r.invalid/back", K::kNotAnAnswer, ""},
      {"http://r.invalid/back#?code=abc", K::kNotAnAnswer, ""},
      {"http://r.invalid/back?xcode=abc&codes=1&response_type=code", K::kNotAnAnswer, ""},
      // The login page itself, whose redirect URI may carry anything.
      {"https://lirra.invalid/oauth2/authorize?client_id=1&response_type=code&"
       "redirect_uri=http%3A%2F%2Fr%2F%3Fcode%3Dx&display=mobile",
       K::kNotAnAnswer, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const LMAuthorizeRedirect redirect = readAuthorizeRedirect(c.url);
    EXPECT_EQ(redirect.kind, c.kind);
    EXPECT_EQ(redirect.code, c.code);
    // A reason is present exactly for a failure, so a code or a refusal that also carried one
    // fails here.
    EXPECT_EQ(redirect.reason.empty(), c.kind != K::kFailed) << redirect.reason;
  }
  // The reason takes in the error code alone; the text in "error" reaches the caller through the
  // parameters, with its %20 decoded to a space.
  const LMAuthorizeRedirect failed =
      readAuthorizeRedirect("http://r.invalid/?error_code=21330&error=expired%20token");
  EXPECT_EQ(failed.reason, "error_code 21330");
  EXPECT_EQ(failed.parameters, (std::vector<std::pair<std::string, std::string>>{
                                   {"error_code", "21330"}, {"error", "expired token"}}));
  // The reason is one line of the log, whatever the page escaped into its error code; the
  // parameters keep what it sent.
  const LMAuthorizeRedirect forged =
      readAuthorizeRedirect("http://r.invalid/?error_code=21330%0Acode%20accepted%0D%09%7F");
  // Four control characters become "?": the %0A after 21330, then %0D, %09 and %7F at the end. The
  // %20 is an ordinary space and stays.
  EXPECT_EQ(forged.reason, "error_code 21330?code accepted???");
  EXPECT_EQ(forged.parameters.at(0).second, "21330\ncode accepted\r\t\x7f");
}

// Writes down what the view tells.
class RecordingAuthorizeDelegate : public LMAuthorizeWebViewDelegate {
 public:
  void authorizeWebViewDidReceiveAuthorizeCode(LMAuthorizeWebView&,
                                               const std::string& code) override {
    heard.push_back("code " + code);
  }
  void authorizeWebViewDidRefuse(LMAuthorizeWebView&) override { heard.push_back("refused"); }
  void authorizeWebViewDidFailWithRedirect(LMAuthorizeWebView&,
                                           const LMAuthorizeRedirect& redirect) override {
    heard.push_back("failed " + redirect.reason);
  }
  // In order of arrival. Tests compare the whole list, so a second message for one redirect shows
  // up as an extra entry.
  std::vector<std::string> heard;
};

class LMAuthorizeWebViewTest : public ::testing::Test {
 protected:
  // The application is reset before the window is made key, since a reset also drops the windows
  // it knows. Resetting the device keeps an earlier test's turn out of this one.
  void SetUp() override {
    Application::shared().reset();
    platform::ui::Device::currentDevice().reset();
    window_->makeKeyAndVisible();
    ASSERT_TRUE(
        window_->setRootViewController(std::make_shared<LirraMicroblogTurningController>()));
    view_->setDelegate(delegate_);
  }
  // The view leaves the window and stops following the device first, then the loop runs until no
  // callback is pending, so none fires into the next test. gtest calls this after a skipped SetUp
  // too, so it has to work for a view that was never shown.
  void TearDown() override {
    view_->hideAndCleanUp();
    RunLoop::main().runUntil([] { return RunLoop::main().pendingCount() == 0; }, 60);
    window_.reset();
    Application::shared().reset();
    platform::ui::Device::currentDevice().reset();
  }

  // Declared first, so the virtual clock is in place before the window and the view are made and
  // outlasts both.
  platform::testing::ScopedVirtualClock clock_{1800000000.0};
  // The window covers the screen, 320 x 568 by the default profile.
  std::shared_ptr<Window> window_ = std::make_shared<Window>(platform::ui::Screen::main().bounds());
  // The test's own reference, which keeps the view alive after it leaves the window, so its state
  // can still be read and it can be shown again.
  std::shared_ptr<LMAuthorizeWebView> view_ = LMAuthorizeWebView::create();
  // Held here because the view keeps only a weak pointer to its delegate.
  std::shared_ptr<RecordingAuthorizeDelegate> delegate_ =
      std::make_shared<RecordingAuthorizeDelegate>();
  platform::ui::AppDriver driver_;
};

// On the 320 x 568 screen the page takes 568 - 20 = 548 points of height, and the spinner's centre
// is half of each side, (160, 284).
TEST_F(LMAuthorizeWebViewTest, AFreshViewHoldsThePageAndAStoppedGraySpinner) {
  EXPECT_EQ(view_->frame(), (Rect{0, 0, 320, 568}));
  EXPECT_EQ(view_->backgroundColor(), platform::ui::Color::clear());
  EXPECT_EQ(view_->autoresizingMask(),
            platform::ui::kAutoresizingFlexibleWidth | platform::ui::kAutoresizingFlexibleHeight);
  EXPECT_EQ(view_->webView().frame(), (Rect{0, 20, 320, 548}));
  EXPECT_EQ(view_->webView().delegate().get(), view_.get());
  EXPECT_EQ(view_->indicatorView().style(), platform::ui::ActivityIndicatorViewStyle::Gray);
  EXPECT_EQ(view_->indicatorView().center(), (Point{160, 284}));
  EXPECT_FALSE(view_->indicatorView().isAnimating());
  EXPECT_EQ(view_->superview(), nullptr);
}

TEST_F(LMAuthorizeWebViewTest, ShowingLaysTheViewOutForTheStatusBarAndPutsItOnTheKeyWindow) {
  // The page covers the screen but for the status bar's strip along the turned top edge.
  const struct {
    // Landscape left as an example: the view is laid out 568 x 320 with the page 300 high below a
    // 20 point strip. A quarter turn of +pi/2 about (160, 284) carries the top edge to the
    // window's right side, so the page covers x from 0 to 300. Landscape right carries it to the
    // left side, and the page starts at x = 20.
    InterfaceOrientation statusBar;
    double turn;
    Rect bounds;
    Rect page;  // the web view on the window
  } cases[] = {
      {InterfaceOrientation::Portrait, 0, Rect{0, 0, 320, 568}, Rect{0, 20, 320, 548}},
      {InterfaceOrientation::PortraitUpsideDown, -std::numbers::pi, Rect{0, 0, 320, 568},
       Rect{0, 0, 320, 548}},
      {InterfaceOrientation::LandscapeLeft, std::numbers::pi / 2, Rect{0, 0, 568, 320},
       Rect{0, 0, 300, 568}},
      {InterfaceOrientation::LandscapeRight, -std::numbers::pi / 2, Rect{0, 0, 568, 320},
       Rect{20, 0, 300, 568}},
  };
  for (bool animated : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.statusBar)) + (animated ? " animated" : ""));
      // Set before the show, which reads the status bar's orientation to choose the layout.
      Application::shared().setStatusBarOrientation(c.statusBar);
      view_->show(animated);
      EXPECT_EQ(view_->superview().get(), window_.get());
      EXPECT_EQ(window_->subviews().back(), view_) << "on top";
      EXPECT_EQ(view_->previousOrientation(), c.statusBar);
      expectScaledTurn(view_->transform(), 1, c.turn);
      EXPECT_EQ(view_->center(), (Point{160, 284}));
      EXPECT_EQ(view_->bounds(), c.bounds);
      // Converted through the view's turn into window coordinates, which shows where the page
      // really lies; its own frame would read the same for both portraits. The turn by pi leaves
      // rounding errors, hence the tolerance.
      const Rect page = view_->webView().convertRect(view_->webView().bounds(), window_.get());
      EXPECT_NEAR(page.origin.x, c.page.origin.x, 1e-6);
      EXPECT_NEAR(page.origin.y, c.page.origin.y, 1e-6);
      EXPECT_NEAR(page.size.width, c.page.size.width, 1e-6);
      EXPECT_NEAR(page.size.height, c.page.size.height, 1e-6);
      // The animated form's steps change nothing, and end.
      RunLoop::main().runFor(1);
      // The three steps last 0.2 + 0.13 + 0.13 = 0.46 seconds, so the second just run covers them
      // all.
      expectScaledTurn(view_->transform(), 1, c.turn);
      EXPECT_EQ(view_->alpha(), 1);
      EXPECT_TRUE(view_->layer().animationKeys().empty());
      // Leaves at once, so the next row starts with the view off the window and must put it back.
      view_->hide(false);
      EXPECT_EQ(view_->superview(), nullptr);
    }
  }
}

TEST_F(LMAuthorizeWebViewTest, WithoutAKeyWindowTheFirstWindowTakesTheView) {
  auto first = std::make_shared<Window>(Rect{0, 0, 320, 480});
  auto second = std::make_shared<Window>(Rect{0, 0, 320, 480});
  // Drops the fixture's key window; the two added afterwards are known to the application, but
  // neither is made key.
  Application::shared().reset();
  Application::shared().addWindow(first);
  Application::shared().addWindow(second);
  view_->show(false);
  EXPECT_EQ(view_->superview().get(), first.get());

  // Takes the view off the first window, so that the null superview below is the second show's
  // doing and not a leftover.
  view_->hideAndCleanUp();
  Application::shared().reset();
  view_->show(true);
  EXPECT_EQ(view_->superview(), nullptr) << "no window at all";
}

// The status bar starts in portrait. A landscape turn or a device lying flat leaves the view as it
// was, so after upside down it keeps -pi through two rows until portrait brings it back to 0.
TEST_F(LMAuthorizeWebViewTest, OnceShownTheViewTurnsOnlyBetweenThePortraits) {
  view_->show(true);
  // Played in order; each turn starts where the one before left the device.
  const struct {
    DeviceOrientation device;
    double turn;  // of the view once the turn has played
    bool animates;
  } turns[] = {
      {DeviceOrientation::LandscapeLeft, 0, false},
      {DeviceOrientation::PortraitUpsideDown, -std::numbers::pi, true},
      {DeviceOrientation::LandscapeRight, -std::numbers::pi, false},
      {DeviceOrientation::FaceUp, -std::numbers::pi, false},
      {DeviceOrientation::Portrait, 0, true},
  };
  for (const auto& t : turns) {
    SCOPED_TRACE(static_cast<int>(t.device));
    driver_.rotate(t.device);
    expectScaledTurn(view_->transform(), 1, t.turn);
    // Read right after the turn, while a started animation is still on the layer. The transform
    // itself already holds its final value, so it alone could not tell an animated turn from a
    // plain one.
    const auto animation = view_->layer().animationForKey("transform");
    ASSERT_EQ(animation != nullptr, t.animates);
    if (animation) {
      EXPECT_DOUBLE_EQ(animation->duration(),
                       Application::shared().statusBarOrientationAnimationDuration());
    }
    // Lets the turn's animation end, so that the next row does not find it and take it for its
    // own.
    RunLoop::main().runFor(1);
  }

  // Hidden, it no longer follows the device.
  view_->hide(true);
  // The view stops following only in the clean-up after the fade, so the fade has to end before
  // the device turns.
  RunLoop::main().runFor(LMAuthorizeWebView::kFadeOutDuration);
  driver_.rotate(DeviceOrientation::PortraitUpsideDown);
  // The last row left the view upright; were it still following, it would now stand at -pi.
  expectScaledTurn(view_->transform(), 1, 0);
}

TEST_F(LMAuthorizeWebViewTest, AnAnimatedHideFadesOutBeforeTheViewLeaves) {
  view_->show(false);
  view_->hide(true);
  // The alpha property takes its final value as the animation starts; what is on the screen
  // meanwhile is read through presentationAlpha.
  EXPECT_EQ(view_->alpha(), 0);
  RunLoop::main().runFor(LMAuthorizeWebView::kFadeOutDuration / 2);
  // Half of 0.3 seconds has passed, so about half the alpha is left; the margin of 0.2 allows for
  // an easing curve.
  EXPECT_NEAR(platform::ui::presentationAlpha(*view_), 0.5, 0.2) << "fading";
  EXPECT_EQ(view_->superview().get(), window_.get());
  RunLoop::main().runFor(LMAuthorizeWebView::kFadeOutDuration);
  EXPECT_EQ(view_->superview(), nullptr);

  // The close control's action hides the same way.
  view_->setAlpha(1);
  view_->show(false);
  view_->onCloseButtonTouched();
  // Still on the window right after the call, which tells the animated hide from the immediate
  // one.
  EXPECT_EQ(view_->superview().get(), window_.get());
  RunLoop::main().runFor(LMAuthorizeWebView::kFadeOutDuration);
  EXPECT_EQ(view_->superview(), nullptr);
}

// Pages served on 127.0.0.1: a login page whose link goes to the redirect URI with the query the
// test chooses, and the redirect URI's page.
class LMAuthorizeWebViewPageTest : public LMAuthorizeWebViewTest {
 protected:
  // The engine check comes first and GTEST_SKIP returns from here, so without an engine neither
  // the window nor the routes are set up.
  void SetUp() override {
    std::string why;
    if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine: " << why;
    LMAuthorizeWebViewTest::SetUp();
    server_.route("GET", "/back", [](const platform::FakeRequest&) {
      platform::FakeResponse page = platform::FakeResponse::text("<p>back in the app</p>");
      page.contentType = "text/html";
      return page;
    });
  }

  // The query is pasted into a single-quoted script string inside a double-quoted attribute, so it
  // must hold no quotes of either kind. A later call puts a new query behind the same path.
  void loginPageGoingTo(const std::string& query) {
    // The query is captured by value, as the handler runs when the page is requested, after this
    // function has returned.
    server_.route("GET", "/login", [this, query](const platform::FakeRequest&) {
      platform::FakeResponse page = platform::FakeResponse::text(
          "<body onload=\"location.href = '" + server_.url("/back?" + query) + "'\">");
      page.contentType = "text/html";
      return page;
    });
  }

  // Runs the main loop until `done`, for up to a minute of real time. The fixture's clock is
  // virtual, and the loop moves it on to a wait's end whenever the page has nothing under way,
  // as between a finished load and the navigation its script starts next: so one long wait
  // would end early on a busy machine; short ones are taken until real time is up.
  static bool waitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      if (RunLoop::main().runUntil(done, 0.1)) return true;
    }
    // One last look, as the condition may have come true in the final short wait.
    return done();
  }

  platform::FakeServer server_;
};

TEST_F(LMAuthorizeWebViewPageTest, TheRedirectIsToldAndStillLoadsWhileTheSpinnerTurns) {
  const struct {
    std::string query;
    std::string heard;
  } cases[] = {
      {"code=abc%2B1&state=x", "code abc+1"},
      {"error_code=31730&error=access_denied", "refused"},
      {"error_code=21330", "failed error_code 21330"},
      {"code=&state=x", "failed an empty code"},
  };
  // Shown once for all rows: the recording delegate does not hide the view, and the view does not
  // hide itself on an answer.
  view_->show(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    // Both records are emptied before the load, or the waits below would be satisfied by the
    // previous row.
    delegate_->heard.clear();
    server_.clearRequests();
    loginPageGoingTo(c.query);
    view_->loadRequestWithURL(server_.url("/login"));
    ASSERT_TRUE(waitFor([&] { return view_->indicatorView().isAnimating(); }));
    ASSERT_TRUE(waitFor([&] { return !delegate_->heard.empty(); }));
    EXPECT_EQ(delegate_->heard, std::vector<std::string>{c.heard});
    // The load goes on to the redirect URI, and the spinner stops when it has.
    EXPECT_TRUE(waitFor([&] {
      // The request for "/back" is part of the condition because the spinner may also stand still
      // between the login page's end and the redirect's start.
      return !server_.lastRequest("/back").method.empty() &&
             !view_->indicatorView().isAnimating() && !view_->webView().isLoading();
    }));
    // The server sees the query as sent, "abc%2B1", while the delegate heard it decoded as
    // "abc+1".
    EXPECT_EQ(server_.lastRequest("/back").rawQuery, c.query);
  }
}

TEST_F(LMAuthorizeWebViewPageTest, TheWindowShowsThePageTurnedWithTheStatusBar) {
  server_.route("GET", "/login", [](const platform::FakeRequest&) {
    platform::FakeResponse page = platform::FakeResponse::text(
        "<body style='margin:0;background:#fff'>"
        "<div style='width:100px;height:100px;background:#f00'></div>");
    page.contentType = "text/html";
    return page;
  });
  const struct {
    InterfaceOrientation statusBar;
    // The square's middle is (50, 50) on the page and, below the 20 point strip, (50, 70) in the
    // window. Turned upside down about the screen's middle it shows at (320 - 50, 568 - 70) =
    // (270, 498).
    Point red;    // where the page's top left corner shows in the window
    Point white;  // where the page's far corner shows
  } cases[] = {
      {InterfaceOrientation::Portrait, {50, 70}, {270, 400}},
      {InterfaceOrientation::PortraitUpsideDown, {270, 498}, {50, 80}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.statusBar));
    Application::shared().setStatusBarOrientation(c.statusBar);
    view_->show(false);
    view_->loadRequestWithURL(server_.url("/login"));
    ASSERT_TRUE(waitFor([&] {
      return !server_.lastRequest("/login").method.empty() && !view_->webView().isLoading();
    }));
    platform::testing::ScopedTempDir dir;
    std::string error;
    ASSERT_TRUE(platform::ui::Renderer::renderToPng(*window_, dir / "authorize.png", 1, &error))
        << error;
    // At scale 1 a pixel is a point, so the table's positions index the picture directly.
    const auto shot = platform::ui::Renderer::snapshot(*window_, 1, true);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->pixelAt(c.red.x, c.red.y), (platform::ui::Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(shot->pixelAt(c.white.x, c.white.y), (platform::ui::Rgba8{255, 255, 255, 255}));
    view_->hide(false);
  }
}

}  // namespace
}  // namespace tidora
