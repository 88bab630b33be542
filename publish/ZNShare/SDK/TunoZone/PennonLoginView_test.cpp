/*
 * Drives the login dialog through its life against a fake login service: creation, layout on a 320
 * x 480 window, turns of the device, the keyboard, redirects, failed loads and dismissals. Tests
 * of the dialog alone build it with makeDialog and read what the recording delegate heard; tests
 * of the whole login go through the client and read the recording session instead. The shared
 * fixture sets up a phone, a key window and the service's routes, and waits are made by running
 * the main run loop under a virtual clock. Tables of cases reuse one fixture, so a pass dismisses
 * its dialog or clears the recorder before the next pass depends on it.
 */
#include "publish/ZNShare/SDK/TunoZone/PennonLoginView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/SDK/TunoZone/TunoZoneTestSupport.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::ui::AffineTransform;
using platform::ui::Application;
using platform::ui::InterfaceOrientation;
using platform::ui::Point;
using platform::ui::Rect;
using testing::TunoRecordingDialogDelegate;
using testing::TunoRecordingSession;
using testing::TunoRolesAtServer;

// Upper limit for the waits in the tests and in runUntilOffTheWindow; the queue draining in
// TearDown has its own.
constexpr double kTunoDialogWait = 20.0;
constexpr const char* kTunoDialogAppId = "100372915";
// Has no character that needs percent-encoding, so the text put in the redirect's fragment and the
// token read back from it compare equal.
constexpr const char* kTunoDialogToken = "TOKENz9y8x7";
constexpr const char* kTunoDialogOpenId = "FEDCBA9876543210FEDCBA9876543210";

// Compares the matrix and not the angle, so turns that differ by a full circle are equal: 3pi/2
// and -pi/2 both pass. A scale other than 1 fails, because it would multiply a to d: no turn at
// scale 1.1 gives a = 1.1 where 1 is expected.
void expectTurn(const AffineTransform& transform, double radians) {
  const AffineTransform expected = AffineTransform::rotation(radians);
  EXPECT_NEAR(transform.a, expected.a, 1e-9);
  EXPECT_NEAR(transform.b, expected.b, 1e-9);
  EXPECT_NEAR(transform.c, expected.c, 1e-9);
  EXPECT_NEAR(transform.d, expected.d, 1e-9);
  EXPECT_NEAR(transform.tx, 0, 1e-9);
  EXPECT_NEAR(transform.ty, 0, 1e-9);
}

// The height a bold title label of `size` takes when sized to fit.
double tunoTitleHeight(double size) {
  // Measured from a real label, so the layout checks follow the font's metrics and hold no fixed
  // height. Text and font have to be set before sizeToFit, which reads both.
  platform::ui::Label label(Rect{});
  label.setText(PennonLoginView::kTitleText);
  label.setFont(platform::ui::Font::boldSystemFontOfSize(size));
  label.sizeToFit();
  return label.frame().size.height;
}

// Forwards a web view's messages to the dialog, noting the failures on the way.
class TunoWebViewTap : public platform::ui::WebViewDelegate {
 public:
  // Shares ownership of the dialog, so forwarding still has a target after the dialog has left the
  // window and the client has let go of it.
  explicit TunoWebViewTap(std::shared_ptr<PennonLoginView> dialog) : dialog_(std::move(dialog)) {}
  bool shouldStartLoadWithRequest(platform::ui::WebView& webView,
                                  const platform::ui::WebRequest& request,
                                  platform::ui::WebViewNavigationType type) override {
    return dialog_->shouldStartLoadWithRequest(webView, request, type);
  }
  void webViewDidStartLoad(platform::ui::WebView& webView) override {
    dialog_->webViewDidStartLoad(webView);
  }
  void webViewDidFinishLoad(platform::ui::WebView& webView) override {
    dialog_->webViewDidFinishLoad(webView);
  }
  void didFailLoadWithError(platform::ui::WebView& webView,
                            const platform::ui::WebError& error) override {
    // Noted before forwarding and whatever the dialog does with it, which makes failures visible
    // that the dialog ignores and does not report to its delegate.
    failures.push_back(error.domain + " " + std::to_string(error.code));
    dialog_->didFailLoadWithError(webView, error);
  }
  std::vector<std::string> failures;

 private:
  std::shared_ptr<PennonLoginView> dialog_;
};

// A key window, the three Tuno roles on a fake service whose login page links to a redirect
// that carries a token, and a client telling a recording session. Needs the web engine.
class PennonLoginViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // Skipping here leaves out the test's body, but googletest still runs TearDown, which
    // therefore has to cope with a fixture that was never set up.
    if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine: " << why;
    Application::shared().reset();
    platform::ui::Device::currentDevice().reset();
    // Sets the phone profile before a test body runs, so a test that never calls useTablet does
    // not depend on the profile it was started with.
    useTablet(false);
    window_->makeKeyAndVisible();
    server_.route("GET", "/oauth20/m_grant", [](const platform::FakeRequest&) {
      platform::FakeResponse page = platform::FakeResponse::text(
          "<html><head><title>Tuno login</title></head><body>"
          "<a id='go' href='/oauth20/authorize'>Authorize</a></body></html>");
      page.contentType = "text/html";
      return page;
    });
    // Answers the link's click with a redirect whose fragment starts with the token. The reader
    // stops at the first "&", so expires_in and state do not become part of it.
    server_.route("GET", "/oauth20/authorize", [this](const platform::FakeRequest&) {
      return platform::FakeResponse::redirect(server_.url(
          std::string("/#access_token=") + kTunoDialogToken + "&expires_in=7776000&state=test"));
    });
    // The open id comes wrapped in a "callback( ... );" call, not as bare JSON, so a login that
    // ends with the right open id also shows that the client copes with the wrapper.
    server_.route("GET", "/oauth20/me", [](const platform::FakeRequest&) {
      return platform::FakeResponse::text(std::string("callback( {\"client_id\":\"") +
                                          kTunoDialogAppId + "\",\"openid\":\"" +
                                          kTunoDialogOpenId + "\"} );\n");
    });
  }
  void TearDown() override {
    // Null when the test was skipped or worked only with the client's dialog. The dismissal goes
    // first and still reaches the recorder; clearing the delegate afterwards keeps work that is
    // still queued from reaching it.
    if (dialog_) {
      dialog_->dismissWithSuccess(false, false);
      dialog_->setDelegate({});
    }
    if (client_ && client_->loginDialog()) client_->loginDialog()->dismissWithSuccess(false, false);
    // Lets queued work run out while the window, the client and the server still exist; the resets
    // below would otherwise pull them away from under it.
    RunLoop::main().runUntil([] { return RunLoop::main().pendingCount() == 0; }, 60);
    dialog_.reset();
    client_.reset();
    window_.reset();
    Application::shared().reset();
    platform::ui::Device::currentDevice().reset();
    platform::DeviceProfile::setCurrent(savedProfile_);
  }

  // A phone or a tablet with the older 480-point screen, the window's height.
  void useTablet(bool tablet) {
    // Starts from the saved profile, not the current one, so calls do not add up: any other change
    // made to the profile since is dropped.
    platform::DeviceProfile profile = savedProfile_;
    profile.tablet = tablet;
    profile.screenHeight = 480;
    platform::DeviceProfile::setCurrent(profile);
  }
  std::shared_ptr<PennonLoginView> makeDialog() {
    dialog_ = PennonLoginView::initWithURL(PennonOAuth::loginDialogURL(), {{"display", "mobile"}},
                                           recorder_);
    return dialog_;
  }
  void turnTo(InterfaceOrientation orientation) {
    // The status bar has to turn before the notification goes out. The dialog compares the bar's
    // orientation with the one it is laid out for when it hears the notification, and would find
    // no change in the other order.
    Application::shared().setStatusBarOrientation(orientation);
    platform::NotificationCenter::defaultCenter().post(
        platform::ui::kDeviceOrientationDidChangeNotification);
  }
  bool runUntilOffTheWindow(PennonLoginView& dialog) {
    // An animated dismissal takes the dialog off the window only once its fade has ended, so the
    // run loop has to turn. The result is false when the limit passes first.
    return RunLoop::main().runUntil([&] { return dialog.superview() == nullptr; }, kTunoDialogWait);
  }

  // Declared first, so it is read before any member or SetUp can change the profile; TearDown puts
  // it back last.
  const platform::DeviceProfile savedProfile_ = platform::DeviceProfile::current();
  platform::testing::ScopedVirtualClock clock_{1800000000.0};
  platform::FakeServer server_;
  // Is built on server_ and so must be declared after it; members are destroyed in reverse order,
  // which takes the roles down before their server.
  TunoRolesAtServer roles_{server_};
  std::shared_ptr<platform::ui::Window> window_ =
      std::make_shared<platform::ui::Window>(Rect{0, 0, 320, 480});
  // Owned here because the dialog keeps only a weak pointer to its delegate; without this member
  // the recorder would be gone before it heard anything.
  std::shared_ptr<TunoRecordingDialogDelegate> recorder_ =
      std::make_shared<TunoRecordingDialogDelegate>();
  std::shared_ptr<TunoRecordingSession> session_ = std::make_shared<TunoRecordingSession>();
  std::shared_ptr<PennonOAuth> client_;
  std::shared_ptr<PennonLoginView> dialog_;
};

TEST_F(PennonLoginViewTest, ANewDialogHoldsItsTitleCloseButtonPageAndSpinner) {
  for (const bool tablet : {false, true}) {
    SCOPED_TRACE(tablet ? "tablet" : "phone");
    // Must come before create(), since the title's font size is chosen when the dialog is built.
    useTablet(tablet);
    const auto dialog = PennonLoginView::create();
    EXPECT_EQ(dialog->backgroundColor(), platform::ui::Color::clear());
    EXPECT_EQ(dialog->autoresizingMask(),
              platform::ui::kAutoresizingFlexibleWidth | platform::ui::kAutoresizingFlexibleHeight);
    EXPECT_EQ(dialog->contentMode(), platform::ui::ContentMode::Redraw);
    EXPECT_EQ(dialog->title(), "Tuno登录");
    EXPECT_EQ(dialog->titleLabel().textColor(), platform::ui::Color::white());
    EXPECT_EQ(dialog->titleLabel().font().pointSize(), tablet ? 18 : 14);
    EXPECT_TRUE(dialog->titleLabel().font().isBold());
    EXPECT_EQ(dialog->webView().frame(), (Rect{0, 0, 480, 480}));
    EXPECT_EQ(dialog->webView().delegate().get(), dialog.get());
    EXPECT_EQ(dialog->spinner().style(), platform::ui::ActivityIndicatorViewStyle::WhiteLarge);
    auto& close = dialog->closeButton();
    EXPECT_EQ(close.imageForState(platform::ui::kControlStateNormal),
              platform::ui::Image::named("close_btn_src_normal.png"));
    // Guards the comparison above, which would also hold if both sides were null because the image
    // could not be found.
    EXPECT_NE(close.imageForState(platform::ui::kControlStateNormal), nullptr);
    EXPECT_EQ(close.backgroundImageForState(platform::ui::kControlStateNormal),
              platform::ui::Image::named("closeimg.png"));
    EXPECT_EQ(close.titleColorForState(platform::ui::kControlStateNormal),
              platform::ui::Color::rgb(167, 184, 216));
    EXPECT_EQ(close.titleColorForState(platform::ui::kControlStateHighlighted),
              platform::ui::Color::white());
    // Flexible left and bottom margins keep the button at its distance from the top right corner
    // when the dialog changes size.
    EXPECT_EQ(close.autoresizingMask(), platform::ui::kAutoresizingFlexibleLeftMargin |
                                            platform::ui::kAutoresizingFlexibleBottomMargin);
  }
}

TEST_F(PennonLoginViewTest, ShowingCoversTheApplicationFrameTurnedForTheStatusBar) {
  // The table's numbers rest on this frame: a 480-point screen less the 20 points of the status
  // bar.
  ASSERT_EQ(platform::ui::Screen::main().applicationFrame(), (Rect{0, 20, 320, 460}));
  const struct {
    const char* name;
    InterfaceOrientation statusBar;
    bool tablet;
    double width, height;
    double turn;
    Rect shown;  // what the turned dialog covers on the screen: all but the bar's strip
  } cases[] = {
      {"portrait phone", InterfaceOrientation::Portrait, false, 320, 460, 0, Rect{0, 20, 320, 460}},
      {"landscape right phone", InterfaceOrientation::LandscapeRight, false, 480, 300,
       std::numbers::pi / 2, Rect{0, 0, 300, 480}},
      {"landscape left phone", InterfaceOrientation::LandscapeLeft, false, 480, 300,
       3 * std::numbers::pi / 2, Rect{20, 0, 300, 480}},
      {"upside down phone", InterfaceOrientation::PortraitUpsideDown, false, 320, 460,
       -std::numbers::pi, Rect{0, 0, 320, 460}},
      {"portrait tablet", InterfaceOrientation::Portrait, true, 320, 460, 0, Rect{0, 20, 320, 460}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    useTablet(c.tablet);
    Application::shared().setStatusBarOrientation(c.statusBar);
    const auto dialog = makeDialog();
    dialog->show();

    EXPECT_EQ(dialog->superview().get(), window_.get());
    EXPECT_EQ(dialog->orientation(), c.statusBar);
    // Bounds are in the dialog's own axes, so width and height are swapped on its side. Landscape
    // left: the application frame {20, 0, 300, 480} gives bounds of 480 x 300 and the centre (20 +
    // 150, 0 + 240) = (170, 240); the turn by 3pi/2 then covers 300 x 480 on the screen again.
    EXPECT_EQ(dialog->bounds(), (Rect{0, 0, c.width, c.height}));
    EXPECT_EQ(dialog->center(), c.shown.center());
    expectTurn(dialog->transform(), c.turn);
    // A turned view's frame is computed through sine and cosine, hence the tolerance; bounds and
    // centre are set directly and compare exactly.
    const Rect shown = dialog->frame();
    EXPECT_NEAR(shown.origin.x, c.shown.origin.x, 1e-6);
    EXPECT_NEAR(shown.origin.y, c.shown.origin.y, 1e-6);
    EXPECT_NEAR(shown.size.width, c.shown.size.width, 1e-6);
    EXPECT_NEAR(shown.size.height, c.shown.size.height, 1e-6);
    expectTurn(PennonLoginView::transformForOrientation(c.statusBar), c.turn);

    // With a title 17 high on an upright phone, the bar is 29: the title takes {16, 0, 287, 29},
    // the close button {290, 2, 25, 25}, and the page {0, 29, 322, 431}, which ends at the
    // dialog's lower edge, 460, and is 2 wider than the dialog.
    const double h = tunoTitleHeight(c.tablet ? 18 : 14);
    const double bar = h + 12;
    EXPECT_EQ(dialog->titleLabel().frame(), (Rect{16, 0, c.width - (h + 16), bar}));
    EXPECT_EQ(dialog->closeButton().frame(), (Rect{c.width - bar - 1, 2, bar - 4, bar - 4}));
    EXPECT_EQ(dialog->webView().frame(), (Rect{0, bar, c.width + 2, c.height - bar}));
    EXPECT_EQ(dialog->spinner().center(), dialog->webView().center());
    EXPECT_TRUE(dialog->spinner().isAnimating());
    // The address is known as soon as show() returns, before the run loop has turned, with the
    // parameters already joined behind the "?".
    EXPECT_EQ(dialog->loadingURL(), server_.url("/oauth20/m_grant?display=mobile"));

    // The three steps keep the turn at scale 1 throughout.
    RunLoop::main().runFor(PennonLoginView::kShowStep1Duration +
                           PennonLoginView::kShowStep2Duration +
                           PennonLoginView::kShowStep3Duration + 0.1);
    expectTurn(dialog->transform(), c.turn);
    // Without animation the dialog is off the window when the call returns, so the next case
    // starts with none shown.
    dialog->dismissWithSuccess(false, false);
    EXPECT_EQ(dialog->superview(), nullptr);
  }
}

TEST_F(PennonLoginViewTest, TheDialogTurnsOnlyToANewStatusBarOrientation) {
  const auto dialog = makeDialog();
  dialog->show();
  turnTo(InterfaceOrientation::LandscapeRight);
  EXPECT_EQ(dialog->orientation(), InterfaceOrientation::LandscapeRight);
  EXPECT_EQ(dialog->bounds().size, (platform::ui::Size{480, 300}));
  expectTurn(dialog->transform(), std::numbers::pi / 2);

  // The same orientation again lays nothing out.
  dialog->setTransform(AffineTransform::identity());
  turnTo(InterfaceOrientation::LandscapeRight);
  expectTurn(dialog->transform(), 0);

  turnTo(InterfaceOrientation::PortraitUpsideDown);
  EXPECT_EQ(dialog->bounds().size, (platform::ui::Size{320, 460}));
  expectTurn(dialog->transform(), -std::numbers::pi);

  // Dismissed, it no longer follows the device.
  dialog->dismissWithSuccess(false, true);
  ASSERT_TRUE(runUntilOffTheWindow(*dialog));
  turnTo(InterfaceOrientation::Portrait);
  // orientation() keeps the last orientation laid out for, so it would read Portrait here if the
  // dialog still heard the notification.
  EXPECT_EQ(dialog->orientation(), InterfaceOrientation::PortraitUpsideDown);
}

TEST_F(PennonLoginViewTest, TheKeyboardShortensThePageOnlyOnAPhoneOnItsSideAndLeavesTheTitleBar) {
  const struct {
    const char* name;
    InterfaceOrientation statusBar;
    bool tablet;
    bool shortens;
  } cases[] = {
      {"portrait phone", InterfaceOrientation::Portrait, false, false},
      {"landscape left phone", InterfaceOrientation::LandscapeLeft, false, true},
      {"landscape right phone", InterfaceOrientation::LandscapeRight, false, true},
      {"landscape tablet", InterfaceOrientation::LandscapeLeft, true, false},
  };
  // A turned frame may stand a rounding error beyond the screen's edge.
  const Rect screen = platform::ui::Screen::main().bounds();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    useTablet(c.tablet);
    Application::shared().setStatusBarOrientation(c.statusBar);
    const auto dialog = makeDialog();
    dialog->show();
    // Runs past the three steps of the show, 0.5 in all, so that the frames compared below are not
    // taken in the middle of the animation.
    RunLoop::main().runFor(1);
    const Rect before = dialog->webView().frame();

    platform::ui::setPageFieldEditing(true);
    EXPECT_TRUE(dialog->showingKeyboard());
    const Rect shown = dialog->webView().frame();
    // Holds a frame only while the keyboard is up, so it may be dereferenced only between the two
    // setPageFieldEditing calls.
    const Rect keyboard = *platform::ui::shownKeyboardFrame();
    if (c.shortens) {
      // Only the height gives way: an unchanged origin means that the page still starts right
      // under the title bar.
      EXPECT_EQ(shown.origin, before.origin);
      EXPECT_EQ(shown.width(), before.width());
      EXPECT_GT(shown.height(), 0);
      EXPECT_LT(shown.height(), before.height());
      // The page ends where the keyboard starts.
      const Rect page = dialog->webView().convertRect(dialog->webView().bounds(), nullptr);
      // Tests the overlap's area instead of intersects(), since the turn can leave a sliver of
      // rounding error: 1e-13 by 480 is about 5e-11, far below the tolerance.
      EXPECT_NEAR(page.intersection(keyboard).width() * page.intersection(keyboard).height(), 0,
                  1e-6);
    } else {
      EXPECT_EQ(shown, before);
    }
    // The title bar and its close button stay on the screen, clear of the keyboard.
    for (const platform::ui::View* bar :
         {static_cast<const platform::ui::View*>(&dialog->titleLabel()),
          static_cast<const platform::ui::View*>(&dialog->closeButton())}) {
      const Rect onScreen = bar->convertRect(bar->bounds(), nullptr);
      EXPECT_TRUE(screen.insetBy(-1e-6, -1e-6).contains(onScreen));
      EXPECT_FALSE(onScreen.intersects(keyboard));
    }
    // Sent without a frame while the keyboard already shows. Shortening again would start from the
    // reduced frame, and the page would not get its first frame back below.
    platform::NotificationCenter::defaultCenter().post(
        platform::ui::kKeyboardWillShowNotification);  // no second change
    EXPECT_EQ(dialog->webView().frame(), shown);

    platform::ui::setPageFieldEditing(false);
    EXPECT_FALSE(dialog->showingKeyboard());
    EXPECT_EQ(dialog->webView().frame(), before);
    RunLoop::main().runFor(1);
    dialog->dismissWithSuccess(false, false);
  }
}

TEST_F(PennonLoginViewTest, ARedirectWithATokenIsRefusedAndEndsTheLogin) {
  const std::string portal = server_.url("/");
  // The text is cut at "&" and then decoded: "ab%2Bc%3D" becomes "ab+c=". The marker also counts
  // in the query, and the first of two wins. "%FF" is no valid UTF-8 and reads as empty, so it
  // ends like an empty token: refused, cancelled with its URL, and reported as not closed by the
  // user. "#token=x" lacks the marker and loads.
  const struct {
    std::string url;
    bool loads;
    std::vector<std::string> heard;
  } cases[] = {
      {portal + "#access_token=ab%2Bc%3D&expires_in=7776000&state=test",
       false,
       {"login ab+c= nil date"}},
      {portal + "#access_token=tok", false, {"login tok nil date"}},
      {portal + "?x=1&access_token=tok&access_token=other", false, {"login tok nil date"}},
      {portal + "#access_token=&expires_in=7776000&state=test",
       false,
       {"didNotCompleteWithUrl " + portal + "#access_token=&expires_in=7776000&state=test",
        "didNotComplete", "notLogin NO"}},
      {portal + "#access_token=%FF",
       false,
       {"didNotCompleteWithUrl " + portal + "#access_token=%FF", "didNotComplete", "notLogin NO"}},
      {server_.url("/oauth20/m_grant?display=mobile"), true, {}},
      {portal + "#token=x", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    recorder_->heard.clear();
    const auto dialog = makeDialog();
    platform::ui::WebRequest request;
    request.url = c.url;
    EXPECT_EQ(dialog->shouldStartLoadWithRequest(dialog->webView(), request,
                                                 platform::ui::WebViewNavigationType::Other),
              c.loads);
    // Compares the whole list, so extra messages fail too. With a token the dialog sends the login
    // message alone and no completion: closing it is left to the delegate.
    EXPECT_EQ(recorder_->heard, c.heard);
  }
  EXPECT_EQ(PennonLoginView::readAccessToken("http://h/#access_token=a&b"), "a");
  // No marker gives nullopt, which lets the navigation go on; an empty string would mean a marker
  // without a usable token and would end the login.
  EXPECT_EQ(PennonLoginView::readAccessToken("http://h/#token=a"), std::nullopt);
}

TEST_F(PennonLoginViewTest, TheCloseButtonEndsTheLoginAsCancelled) {
  client_ = PennonOAuth::initWithAppId(kTunoDialogAppId, session_);
  client_->authorize(std::vector<std::string>{"read_basic_user_info", "post_share"}, false);
  const auto dialog = client_->loginDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->superview().get(), window_.get());
  // Goes through the button's event and not through cancel(), so the action's registration is
  // tested as well.
  dialog->closeButton().sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  // Checked before the run loop turns: the session hears of the cancellation, and loadingURL() is
  // cleared, while the fade is still to come.
  EXPECT_EQ(session_->heard, std::vector<std::string>{"didNotLogin YES"});
  EXPECT_EQ(dialog->loadingURL(), std::nullopt);
  ASSERT_TRUE(runUntilOffTheWindow(*dialog));
  EXPECT_FALSE(client_->isSessionValid());

  // The dialog's own messages, in order.
  const auto other = makeDialog();
  other->show();
  other->cancel();
  EXPECT_EQ(recorder_->heard, (std::vector<std::string>{"didNotCompleteWithUrl nil",
                                                        "didNotComplete", "notLogin YES"}));
}

TEST_F(PennonLoginViewTest, TheBrowserLegFallsBackToTheDialogWhereItMust) {
  const std::string portalHost = "127.0.0.1:" + std::to_string(server_.port());
  // Two ways lead into the dialog although the browser leg was meant: the service answers that it
  // is disabled, or the device cannot multitask. The answer that asks for the browser opens the
  // page there instead.
  const struct {
    const char* name;
    bool multitasking;
    const char* returned;  // null: authorize in the browser; else handleOpenURL(own + this)
    bool dialog;           // else the page opens in the browser, returning to the own address
  } cases[] = {
      {"service disabled", true, "/#error=service_disabled", true},
      {"use the browser", true, "/#error=service_disabled_use_browser", false},
      {"browser without multitasking", false, nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Changes a copy of the current profile, which keeps the phone and the screen height that
    // SetUp chose.
    platform::DeviceProfile profile = platform::DeviceProfile::current();
    profile.multitaskingSupported = c.multitasking;
    platform::DeviceProfile::setCurrent(profile);
    // The application's list of opened addresses grows from case to case, so only the difference
    // is compared.
    const size_t openedBefore = Application::shared().openedURLs().size();
    client_ = PennonOAuth::initWithAppId(kTunoDialogAppId, session_);
    if (c.returned != nullptr) {
      EXPECT_TRUE(client_->handleOpenURL(client_->getOwnBaseUrl() + c.returned));
    } else {
      client_->authorize(std::nullopt, true);
    }
    const auto dialog = client_->loginDialog();
    ASSERT_EQ(dialog != nullptr, c.dialog);
    EXPECT_EQ(Application::shared().openedURLs().size(), openedBefore + (c.dialog ? 0 : 1));
    if (dialog) {
      EXPECT_EQ(dialog->superview().get(), window_.get());
      EXPECT_EQ(dialog->params().find("redirect_uri")->text(), portalHost);
      dialog->dismissWithSuccess(false, false);
    } else {
      const std::string opened = Application::shared().openedURLs().back();
      EXPECT_NE(opened.find("redirect_uri=pennon" + std::string(kTunoDialogAppId) + "%3A%2F%2F"),
                std::string::npos)
          << opened;
    }
    // Neither the error in the returned address nor the dismissal just made is told to the
    // session: the login is still open at this point.
    EXPECT_TRUE(session_->heard.empty());
  }
}

TEST_F(PennonLoginViewTest, OnlyLoadsThatReallyFailedCloseTheDialog) {
  // Domain and code count together: 102 is ignored in the web engine's domain but closes the
  // dialog in the network one, and 101 closes it even in the web engine's domain.
  const struct {
    const char* domain;
    int code;
    bool closes;
  } cases[] = {
      {"NSURLErrorDomain", -999, false}, {"WebKitErrorDomain", 102, false},
      {"NSURLErrorDomain", -1004, true}, {"NSURLErrorDomain", 102, true},
      {"WebKitErrorDomain", 101, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.domain) + " " + std::to_string(c.code));
    recorder_->heard.clear();
    const auto dialog = makeDialog();
    dialog->show();
    platform::ui::WebError error;
    error.domain = c.domain;
    error.code = c.code;
    dialog->didFailLoadWithError(dialog->webView(), error);
    if (c.closes) {
      // There is no "didNotComplete" in the list: dismissing with an error sends its own message
      // in place of that one.
      EXPECT_EQ(recorder_->heard, (std::vector<std::string>{"didFail " + std::string(c.domain) +
                                                                " " + std::to_string(c.code),
                                                            "didNotNetWork"}));
      EXPECT_TRUE(runUntilOffTheWindow(*dialog));
    } else {
      EXPECT_TRUE(recorder_->heard.empty());
      // Twice the fade, 0.6, so a dismissal begun by mistake would have taken the dialog off the
      // window by now.
      RunLoop::main().runFor(PennonLoginView::kFadeOutDuration * 2);
      EXPECT_EQ(dialog->superview().get(), window_.get());
    }
    dialog->dismissWithSuccess(false, false);
  }

  // Through the client, the session hears it.
  client_ = PennonOAuth::initWithAppId(kTunoDialogAppId, session_);
  client_->authorize(std::nullopt, false);
  platform::ui::WebError error{"NSURLErrorDomain", -1004, "cannot connect", ""};
  client_->loginDialog()->didFailLoadWithError(client_->loginDialog()->webView(), error);
  EXPECT_EQ(session_->heard, std::vector<std::string>{"didNotNetWork"});
}

TEST_F(PennonLoginViewTest, ThePageLearnsTheTitleAndTheOrientation) {
  Application::shared().setStatusBarOrientation(InterfaceOrientation::LandscapeRight);
  const auto dialog = makeDialog();
  dialog->show();
  // The title changes in webViewDidFinishLoad, the same call that stops the spinner and tells the
  // page its orientation, so the checks below need no wait of their own.
  ASSERT_TRUE(
      RunLoop::main().runUntil([&] { return dialog->title() == "Tuno login"; }, kTunoDialogWait));
  EXPECT_FALSE(dialog->spinner().isAnimating());
  EXPECT_TRUE(dialog->spinner().isHidden());
  const auto attribute = [&] {
    // String() turns a missing attribute into the text "null", which tells an upright page from
    // one that has the attribute set.
    return dialog->webView().stringByEvaluatingJavaScriptFromString(
        "String(document.body.getAttribute('orientation'))");
  };
  EXPECT_EQ(attribute(), "90");
  turnTo(InterfaceOrientation::Portrait);
  EXPECT_EQ(attribute(), "null");
  // Both landscape sides give the page the same 90; it does not learn which way the device was
  // turned.
  turnTo(InterfaceOrientation::LandscapeLeft);
  EXPECT_EQ(attribute(), "90");
}

TEST_F(PennonLoginViewTest, TheTitleBarIsDrawnAcrossTheTop) {
  const auto dialog = makeDialog();
  dialog->show();
  const auto shot = platform::ui::Renderer::snapshot(*window_, 1, true);
  ASSERT_TRUE(shot);
  const double bar = dialog->titleLabel().frame().size.height;
  for (const int x : {2, 160, 300}) {
    // The dialog starts 20 below the window's top, so this row is the bar's middle: with a bar of
    // 29 it is 20 + 14 = 34.
    const platform::ui::Rgba8 pixel = shot->pixelAt(x, 20 + static_cast<int>(bar / 2));
    // White has equal red and blue and so fails the margin of 60.
    EXPECT_GT(pixel.b, pixel.r + 60) << x;  // the bar's blue, not the page's white
  }
}

TEST_F(PennonLoginViewTest, ThePagesRefusedRedirectEndsInTheOpenIdAndALogin) {
  client_ = PennonOAuth::initWithAppId(kTunoDialogAppId, session_);
  client_->authorize(std::vector<std::string>{"read_basic_user_info", "post_share"}, false);
  const auto dialog = client_->loginDialog();
  ASSERT_NE(dialog, nullptr);
  const auto tap = std::make_shared<TunoWebViewTap>(dialog);
  // Takes the dialog's place before the run loop has turned since authorize, so the messages it
  // delivers pass through the tap.
  dialog->webView().setDelegate(tap);
  ASSERT_TRUE(
      RunLoop::main().runUntil([&] { return dialog->title() == "Tuno login"; }, kTunoDialogWait));
  const platform::FakeRequest page = server_.lastRequest("/oauth20/m_grant");
  EXPECT_EQ(page.queryValue("scope"), "read_basic_user_info,post_share");
  EXPECT_EQ(page.queryValue("redirect_uri"), "127.0.0.1:" + std::to_string(server_.port()));

  // The click sets off the whole chain: the service redirects, the dialog refuses that navigation
  // and hands over the token, and the client asks for the open id before it reports the login.
  dialog->webView().stringByEvaluatingJavaScriptFromString("document.getElementById('go').click()");
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !session_->heard.empty(); }, kTunoDialogWait));
  EXPECT_EQ(session_->heard, std::vector<std::string>{"didLogin"});
  EXPECT_EQ(client_->accessToken(), kTunoDialogToken);
  EXPECT_EQ(client_->openId(), kTunoDialogOpenId);
  // The redirect did carry expires_in, but the dialog passes no lifetime on.
  EXPECT_EQ(client_->expirationDate(), std::nullopt);
  const platform::FakeRequest me = server_.lastRequest("/oauth20/me");
  EXPECT_EQ(me.queryValue("access_token"), kTunoDialogToken);
  EXPECT_EQ(me.queryValue("format"), "json");
  EXPECT_EQ(me.queryValue("oauth_consumer_key"), kTunoDialogAppId);

  ASSERT_TRUE(runUntilOffTheWindow(*dialog));
  // The interrupted load may be reported later than the login, so it gets its own wait; a timeout
  // shows up in the comparison that follows.
  RunLoop::main().runUntil([&] { return !tap->failures.empty(); }, kTunoDialogWait);
  EXPECT_EQ(tap->failures, std::vector<std::string>{"WebKitErrorDomain 102"});
  EXPECT_EQ(server_.lastRequest("/").method, "") << "the portal is never asked";
  // Asked again after the failure arrived: it added no message, so the refused redirect is not
  // taken for a lost connection.
  EXPECT_EQ(session_->heard, std::vector<std::string>{"didLogin"});
}

}  // namespace
}  // namespace tidora
