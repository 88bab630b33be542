// The newer client's login dialog: its layout for each orientation and device, the scale-in, the
// redirect it catches, the close button, its drawing, and a whole log-in through a page served on
// loopback. A program of its own: it starts the web engine.
#include "publish/ZNShare/SDK/LirraMicroblog/LirraMicroblogAuthorizeView.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LirraMicroblog.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LirraMicroblogTestSupport.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::ui::Application;
using platform::ui::DeviceOrientation;
using platform::ui::InterfaceOrientation;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Size;
using testing::expectScaledTurn;
using testing::LirraMicroblogTurningController;

// Names under "invalid" are reserved and never resolve, so a redirect the dialog failed to catch
// could not reach a real server.
constexpr char kDialogRedirect[] = "http://lirra-redirect.tidora.invalid/back";

// Writes down what the dialog tells.
class LirraDialogRecorder : public LirraMicroblogAuthorizeViewDelegate {
 public:
  void authorizeViewDidRecieveAuthorizationCode(LirraMicroblogAuthorizeView&,
                                                const std::string& code) override {
    // All three messages go into one list, so a single comparison checks their kind, number and
    // order.
    heard.push_back("code " + code);
  }
  void authorizeViewDidFailWithErrorInfo(LirraMicroblogAuthorizeView&,
                                         const platform::Value& info) override {
    heard.push_back("fail");
    // Grows along with "fail" alone, so its size is the number of failures told.
    infos.push_back(info);
  }
  void authorizeViewDidCancel(LirraMicroblogAuthorizeView&) override { heard.push_back("cancel"); }
  std::vector<std::string> heard;
  std::vector<platform::Value> infos;
};

// Shares one loopback server, one window and one dialog slot among the tests. Orientation, device
// profile and host override belong to the whole process, so SetUp and TearDown bring them back to
// a known state around each test.
class LirraMicroblogAuthorizeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.isRunning());
    server_.route("GET", "/3/oauth2/authorize", [](const platform::FakeRequest&) {
      platform::FakeResponse page = platform::FakeResponse::text(
          "<html><body style='margin:0;background:#fff'><p>Lirra login</p></body></html>");
      page.contentType = "text/html";
      return page;
    });
    // Sends the web-login host's URLs to the loopback server. It has to be in place before a test
    // calls show() or builds an expected URL.
    platform::HostRoles::shared().setOverride(std::string(LirraMicroblog::kWebLoginHostRole),
                                              server_.baseUrl());
    // Clears what an earlier test may have left, such as a landscape status bar.
    Application::shared().reset();
    platform::ui::Device::currentDevice().reset();
    window_->setBackgroundColor(platform::ui::Color::white());
    // show() looks for the key window first, so the dialog lands on this one.
    window_->makeKeyAndVisible();
    ASSERT_TRUE(
        window_->setRootViewController(std::make_shared<LirraMicroblogTurningController>()));
  }
  void TearDown() override {
    // Also covers tests that end with the dialog still up: it drops the orientation observer and
    // posts the removal.
    if (view_) view_->hide();
    // The posted removal has to run before the window is released and the shared state is reset.
    RunLoop::main().runUntil([] { return RunLoop::main().pendingCount() == 0; }, 60);
    window_.reset();
    Application::shared().reset();
    platform::ui::Device::currentDevice().reset();
    // Undoes useTablet(), whose profile would otherwise carry over into the next test.
    platform::DeviceProfile::setCurrent(savedProfile_);
    platform::HostRoles::shared().clearOverride(LirraMicroblog::kWebLoginHostRole);
  }

  void makeView(std::weak_ptr<LirraMicroblogAuthorizeViewDelegate> delegate) {
    // Replaces view_ without closing the old dialog, which its window would keep alive if shown; a
    // test that makes several hides each one first.
    view_ = LirraMicroblogAuthorizeView::create(
        platform::Value::Dictionary{
            {"client_id", "1234567890"}, {"redirect_uri", kDialogRedirect}, {"display", "mobile"}},
        std::move(delegate));
  }
  void useTablet(bool tablet) {
    // Starts from the saved profile, not the current one, so repeated calls do not build on each
    // other and nothing but `tablet` differs.
    platform::DeviceProfile profile = savedProfile_;
    profile.tablet = tablet;
    platform::DeviceProfile::setCurrent(profile);
  }
  bool offTheWindow() {
    // Waits for both removals that hide() posts, the view from its background and the background
    // from the window. Gives false if they have not happened within the limit of 5.
    return RunLoop::main().runUntil(
        [&] { return !view_->modalBackgroundView().superview() && !view_->superview(); }, 5);
  }

  // Taken when the fixture is built, before a test can change the profile.
  const platform::DeviceProfile savedProfile_ = platform::DeviceProfile::current();
  platform::testing::ScopedVirtualClock clock_{1800000000.0};
  platform::testing::CapturedSystemLog log_;
  platform::FakeServer server_;
  std::shared_ptr<platform::ui::Window> window_ =
      std::make_shared<platform::ui::Window>(platform::ui::Screen::main().bounds());
  // The dialog refers to its delegate weakly, so the fixture has to hold the recorder for as long
  // as messages are expected.
  std::shared_ptr<LirraDialogRecorder> recorder_ = std::make_shared<LirraDialogRecorder>();
  std::shared_ptr<LirraMicroblogAuthorizeView> view_;
  platform::ui::AppDriver driver_;
};

// Calls the layout directly, without show(), so neither a window nor the bounce plays a part.
TEST_F(LirraMicroblogAuthorizeViewTest, TheDialogFillsTheApplicationFrameTurnedForTheStatusBar) {
  const double pi = std::numbers::pi;
  const struct {
    const char* name;
    bool tablet;
    InterfaceOrientation orientation;
    Size size;
    double turn;
  } cases[] = {
      {"phone portrait", false, InterfaceOrientation::Portrait, {320, 548}, 0},
      {"phone upside down", false, InterfaceOrientation::PortraitUpsideDown, {320, 548}, -pi},
      {"phone landscape left", false, InterfaceOrientation::LandscapeLeft, {548, 320}, pi / 2},
      {"phone landscape right",
       false,
       InterfaceOrientation::LandscapeRight,
       {548, 320},
       3 * pi / 2},
      // 0.6 of 320 x 548, each side rounded down.
      {"tablet portrait", true, InterfaceOrientation::Portrait, {192, 328}, 0},
      {"tablet landscape left", true, InterfaceOrientation::LandscapeLeft, {328, 192}, pi / 2},
  };
  makeView(recorder_);
  const Rect frame = platform::ui::Screen::main().applicationFrame();
  // The expected numbers below all rest on this frame, so the test stops here if the screen
  // differs.
  ASSERT_EQ(frame, (Rect{0, 20, 320, 548}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The device kind is read on each layout, so one view can serve the phone and tablet cases
    // alike.
    useTablet(c.tablet);
    Application::shared().setStatusBarOrientation(c.orientation);
    view_->sizeToFitOrientation(true);
    EXPECT_EQ(view_->bounds().size, c.size);
    // The same in every case, as neither the tablet scale nor the turn moves the centre: 320 / 2 =
    // 160 and 20 + 548 / 2 = 294.
    EXPECT_EQ(view_->center(), (Point{160, 294}));
    expectScaledTurn(view_->transform(), 1, c.turn);
    EXPECT_EQ(view_->previousOrientation(), c.orientation);
  }
}

TEST_F(LirraMicroblogAuthorizeViewTest, ShowingLoadsThePageAndScalesTheDialogInOverTheWindow) {
  makeView(recorder_);
  // Set before show(), so the first layout already has its sides swapped and the bounce carries
  // the quarter turn.
  Application::shared().setStatusBarOrientation(InterfaceOrientation::LandscapeLeft);
  view_->show();
  EXPECT_EQ(view_->superview().get(), &view_->modalBackgroundView());
  EXPECT_EQ(view_->modalBackgroundView().superview(), window_);
  EXPECT_EQ(view_->modalBackgroundView().frame(), window_->frame());
  EXPECT_EQ(view_->closeButton().frame(), (Rect{2, 2, 29, 29}));
  // The dialog's bounds are 548 x 320 here, which makes the page 526 x 299.
  EXPECT_EQ(view_->webView().frame(), (Rect{11, 11, 548 - 22, 320 - 21}));
  EXPECT_TRUE(view_->indicatorView().isAnimating());
  EXPECT_EQ(view_->indicatorView().center(), view_->webView().center());

  // The three steps of the scale-in, each on top of the turn.
  for (const double scale : {1.1, 0.9, 1.0}) {
    SCOPED_TRACE(scale);
    // The transform reads as the target of the step under way: 1.1 at once, 0.9 at 0.2 s and 1.0
    // at 0.4 s, by when the second step of 0.15 s has ended.
    expectScaledTurn(view_->transform(), scale, std::numbers::pi / 2);
    RunLoop::main().runFor(0.2);
  }
  // The load is asynchronous, so the request has to arrive before it can be looked at.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return server_.requestCount() > 0; }, 20));
  const platform::FakeRequest asked = server_.lastRequest("/3/oauth2/authorize");
  // Compared raw, so the escaping is checked too. The names come out in sorted order, with
  // "display" ahead of "redirect_uri" although it was given last.
  EXPECT_EQ(asked.rawQuery,
            "client_id=1234567890&display=mobile&"
            "redirect_uri=http%3A%2F%2Flirra-redirect.tidora.invalid%2Fback");
  // A finished and a failed load both stop the spinner, so this shows that the load ended, not
  // how.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !view_->indicatorView().isAnimating(); }, 20));
}

TEST_F(LirraMicroblogAuthorizeViewTest, OnlyTheRedirectIsCaughtAndItsAnswerTold) {
  // The other form of the redirect: the login host's "/3/oauth2/" path with the redirect text
  // appended.
  const std::string onHost = server_.url("/3/oauth2/") + kDialogRedirect;
  const std::string redirect = kDialogRedirect;
  const struct {
    std::string url;
    bool loads;
    std::vector<std::string> heard;
    platform::Value info;
  } cases[] = {
      {server_.url("/3/oauth2/authorize?client_id=1"), true, {}, {}},
      {"http://other.invalid/back?code=abc", true, {}, {}},
      {redirect + "?code=abc&state=x", false, {"code abc"}, {}},
      {onHost + "?code=a%2Fb", false, {"code a/b"}, {}},
      {redirect + "?error_code=21330&error=denied&error_description=no%20way&state=x",
       false,
       {"fail"},
       platform::Value::Dictionary{
           {"error", "denied"}, {"error_code", "21330"}, {"error_description", "no way"}}},
      {redirect + "?error_code=31730",
       false,
       {"fail"},
       platform::Value::Dictionary{{"error_code", "31730"}}},
      {redirect + "?code=&state=x",
       false,
       {"fail"},
       platform::Value::Dictionary{{"error", "invalid_code"},
                                   {"error_description", "an empty code"}}},
      {redirect + "?state=x", false, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // A new recorder and a new dialog for each case, so `heard` starts empty and a message from
    // one case cannot count for the next.
    recorder_ = std::make_shared<LirraDialogRecorder>();
    makeView(recorder_);
    view_->show();
    // Asks the dialog directly with a made-up request, so no page has to perform the navigation.
    EXPECT_EQ(view_->shouldStartLoadWithRequest(view_->webView(), platform::ui::WebRequest{c.url},
                                                platform::ui::WebViewNavigationType::Other),
              c.loads);
    // The messages arrive during the call itself; no turn of the main loop is needed.
    EXPECT_EQ(recorder_->heard, c.heard);
    // A null `info` in the table marks a case that expects no error information.
    if (!c.info.isNull()) {
      ASSERT_EQ(recorder_->infos.size(), 1u);
      EXPECT_EQ(recorder_->infos[0], c.info);
    }
    // A told answer takes the dialog away, on a later turn.
    if (!c.heard.empty()) {
      // Still attached right after the answer, because hide() posts the removal to a later turn.
      EXPECT_TRUE(view_->superview());
      EXPECT_TRUE(offTheWindow());
    }
    // Closes the dialogs that told nothing and are still up; for the others it is a second hide().
    view_->hide();
    RunLoop::main().runUntil([] { return RunLoop::main().pendingCount() == 0; }, 5);
  }
  // Every URL was logged, no code with it.
  bool sawCode = false;
  for (const std::string& line : log_.lines()) {
    EXPECT_TRUE(line.starts_with("url = ")) << line;
    // The code "abc" went through the dialog above, so an unmasked log line would show up here.
    EXPECT_EQ(line.find("code=abc"), std::string::npos) << line;
    // The masked form of "abc". Finding it proves that a URL with a code did reach the log, which
    // the check above alone could not tell from an empty log.
    sawCode = sawCode || line.find("code=a...") != std::string::npos;
  }
  EXPECT_TRUE(sawCode);
}

TEST_F(LirraMicroblogAuthorizeViewTest, TheCloseButtonCancelsAndTheDialogLeaves) {
  makeView(recorder_);
  // The bundle's own badge, 29 points square.
  const auto badge = view_->closeButton().imageForState(platform::ui::kControlStateNormal);
  // Stops the test here when the image was not found, as the next line dereferences it.
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->size(), (Size{29, 29}));
  view_->show();
  // Goes through the button's registered action, so it covers the wiring made in create() as well
  // as cancel().
  view_->closeButton().sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  EXPECT_EQ(recorder_->heard, std::vector<std::string>{"cancel"});
  EXPECT_TRUE(offTheWindow());
}

TEST_F(LirraMicroblogAuthorizeViewTest, TheDialogTurnsWithTheDeviceWhileShown) {
  makeView(recorder_);
  view_->show();
  // The bounce takes 0.2 + 0.15 + 0.15 = 0.5 s; it has to be over, or its scale would spoil the
  // checks for a scale of 1.
  RunLoop::main().runFor(1);
  // Device and interface landscape are opposites: a device turned LandscapeLeft gives the
  // interface's LandscapeRight, hence 3pi/2 in the first row and pi/2 in the third.
  const struct {
    DeviceOrientation device;
    Size size;
    double turn;
  } turns[] = {
      {DeviceOrientation::LandscapeLeft, {548, 320}, 3 * std::numbers::pi / 2},
      {DeviceOrientation::PortraitUpsideDown, {320, 548}, -std::numbers::pi},
      {DeviceOrientation::LandscapeRight, {548, 320}, std::numbers::pi / 2},
      {DeviceOrientation::Portrait, {320, 548}, 0},
  };
  for (const auto& t : turns) {
    SCOPED_TRACE(static_cast<int>(t.device));
    ASSERT_TRUE(driver_.rotate(t.device));
    // Lets the turn's animation finish before the layout is read.
    RunLoop::main().runFor(1);
    EXPECT_EQ(view_->bounds().size, t.size);
    expectScaledTurn(view_->transform(), 1, t.turn);
  }
  view_->hide();
  ASSERT_TRUE(offTheWindow());
  driver_.rotate(DeviceOrientation::LandscapeLeft);
  // Still the size from the last turn, portrait: after hide() the dialog no longer follows the
  // device.
  EXPECT_EQ(view_->bounds().size, (Size{320, 548}));
}

TEST_F(LirraMicroblogAuthorizeViewTest, TheDialogIsDrawnDarkAroundThePageAndMarksItInLandscape) {
  std::string why;
  // Drawing the page needs a real engine; without one the test is skipped, not failed.
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine: " << why;
  makeView(recorder_);
  view_->show();
  RunLoop::main().runFor(1);
  // The page has to be loaded before the snapshot, or its white might not be there yet.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !view_->indicatorView().isAnimating(); }, 20));
  const auto shot = platform::ui::Renderer::snapshot(*window_, 1, true);
  ASSERT_TRUE(shot);
  // The frame: 0.3 gray at 0.8 over the white window.
  const platform::ui::Rgba8 frame = shot->pixelAt(5, 25);
  // 61.2 from the gray plus 51 from the white showing through makes about 112; the tolerance of 2
  // takes up rounding.
  EXPECT_NEAR(frame.r, 0.3 * 0.8 * 255 + 0.2 * 255, 2);
  EXPECT_EQ(frame.r, frame.g);
  EXPECT_EQ(frame.g, frame.b);
  // The page inside it is the page's white.
  EXPECT_EQ(shot->pixelAt(160, 300), (platform::ui::Rgba8{255, 255, 255, 255}));

  Application::shared().setStatusBarOrientation(InterfaceOrientation::LandscapeLeft);
  view_->updateWebOrientation();
  // Read back through the page itself; attribute values are text, hence "90" and not a number.
  EXPECT_EQ(view_->webView().stringByEvaluatingJavaScriptFromString(
                "document.body.getAttribute('orientation')"),
            "90");
  Application::shared().setStatusBarOrientation(InterfaceOrientation::Portrait);
  view_->updateWebOrientation();
  // The script's result comes back as text, so the boolean is turned into a string first.
  EXPECT_EQ(view_->webView().stringByEvaluatingJavaScriptFromString(
                "String(document.body.hasAttribute('orientation'))"),
            "false");
}

// The whole web log-in: the page sends the browser to the redirect with a code, the dialog
// catches it, and the client exchanges it on the same host.
TEST_F(LirraMicroblogAuthorizeViewTest, ACodeFromThePageLogsTheClientIn) {
  std::string why;
  if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine: " << why;
  // Takes the place of SetUp's page: this one answers at once with a redirect that carries a code,
  // as a page would after a log-in.
  server_.route("GET", "/3/oauth2/authorize", [](const platform::FakeRequest& request) {
    return platform::FakeResponse::redirect(request.queryValue("redirect_uri") + "?code=c0de");
  });
  // The code exchange goes to the same loopback server, since the client uses the web-login host
  // for it.
  server_.route("POST", "/3/oauth2/access_token", [](const platform::FakeRequest&) {
    return platform::FakeResponse::text(
        R"({"access_token":"2.00web","uid":"1001","expires_in":3600})");
  });
  class Told : public LirraMicroblogDelegate {
   public:
    void lirramicroblogDidLogIn(LirraMicroblog&) override { heard.push_back("login"); }
    std::vector<std::string> heard;
  };
  auto told = std::make_shared<Told>();
  // Created with the same redirect text as the dialog. The local variable keeps the client alive,
  // as the dialog refers to it weakly.
  auto client = LirraMicroblog::create("1234567890", "secret", kDialogRedirect, told);
  // The client itself is the dialog's delegate here, in the recorder's place, so the code goes
  // straight into its exchange.
  makeView(client);
  view_->show();
  // Waits for the whole chain: the page, the caught redirect, the token request and its answer.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !told->heard.empty(); }, 20));
  EXPECT_EQ(told->heard, std::vector<std::string>{"login"});
  EXPECT_EQ(client->accessToken(), "2.00web");
  // The code from the redirect arrives unchanged in the token request.
  EXPECT_EQ(server_.lastRequest("/3/oauth2/access_token").queryValue("code"), "c0de");
  EXPECT_TRUE(offTheWindow());
}

}  // namespace
}  // namespace tidora
