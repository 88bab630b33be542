// The whole login in a real web view against the Microblog service played on 127.0.0.1: the
// page's form answered by taps, the code exchanged, the token told; the refusal; the failures.
#include "publish/ZNShare/SDK/LirraMicroblog/LMAuthorize.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMEngine.h"
#include "publish/ZNShare/SDKReportTestSupport.h"
#include "tools/peers/LirraPeer.h"

namespace tidora {
namespace {

using platform::LirraFault;
using platform::LirraPeer;
using platform::RunLoop;
using platform::ui::Application;
using platform::ui::Window;

// How long a step of a login through the web engine may take. A step takes a second or so, but
// a machine running every suite at once holds the engine back for many.
constexpr double kPageStepLimit = 60;

// Writes down what the authorize object tells, one line per message.
class RecordingLogin : public LMAuthorizeDelegate {
 public:
  void authorizeDidSucceedWithAccessToken(LMAuthorize*, const std::string& accessToken,
                                          const std::string& userID, int32_t expiresIn) override {
    heard.push_back("token " + accessToken + " uid " + userID + " for " +
                    std::to_string(expiresIn));
  }
  // Builds the line from the domain and code, then adds the SDK's reason code, the "error" text
  // and the description, each just when userInfo holds a string for it. A description comes after
  // ": ", as in "failed MicroblogSDKErrorDomain 101: the service answered HTTP 500".
  void authorizeDidFailWithError(LMAuthorize*, const platform::Error& error) override {
    std::string line = "failed " + error.domain + " " + std::to_string(error.code);
    if (const std::string* reason = error.userInfo[LMRequest::kErrorCodeKey].stringPtr()) {
      line += " " + *reason;
    }
    if (const std::string* code = error.userInfo["error"].stringPtr()) line += " " + *code;
    if (const std::string* said = error.userInfo["NSLocalizedDescription"].stringPtr()) {
      line += ": " + *said;
    }
    heard.push_back(line);
  }
  std::vector<std::string> heard;
};

// Each test calls serve() for a fresh service, starts a login and answers the form through the
// window. Waits run on the main loop, where the delegate's messages and the page's progress
// arrive.
class LMAuthorizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine: " << why;
    Application::shared().reset();
    window_->makeKeyAndVisible();
  }
  // The window keeps a shown login view alive, so dropping the authorize object is not enough and
  // the views are removed as well. Pending callbacks are run out before the host roles are
  // cleared. The roles are shared by the whole process, and an override left behind would point a
  // later test at a service that is gone.
  void TearDown() override {
    authorize_.reset();
    // A copy of the list, because removing a view changes the window's own.
    const auto views = window_->subviews();
    for (const auto& view : views) view->removeFromSuperview();
    RunLoop::main().runUntil([] { return RunLoop::main().pendingCount() == 0; }, 60);
    platform::HostRoles::shared().clearOverride(LirraPeer::kApiRole);
    platform::HostRoles::shared().clearOverride(LirraPeer::kRedirectRole);
    Application::shared().reset();
  }

  // A service with `options`, and an authorize object registered with it.
  void serve(LirraPeer::Options options = {}) {
    // May be called several times in a test: each call replaces the service and the authorize
    // object, so grants and refusals count from zero. The key, secret and redirect URI are taken
    // from the service itself, which makes the two agree, and the roles are pointed at it before
    // any login starts.
    peer_ = std::make_unique<LirraPeer>(std::move(options));
    ASSERT_TRUE(peer_->isRunning());
    peer_->pointRoles(platform::HostRoles::shared());
    authorize_ = LMAuthorize::create(peer_->options().appKey, peer_->options().appSecret);
    authorize_->setRedirectURI(peer_->redirectUrl());
    authorize_->setDelegate(login_);
  }

  // The login view the authorize object put on the window; null when none is there.
  std::shared_ptr<LMAuthorizeWebView> shownView() const {
    for (const auto& view : window_->subviews()) {
      if (auto login = std::dynamic_pointer_cast<LMAuthorizeWebView>(view)) return login;
    }
    return nullptr;
  }

  // Needs a login view on the window, as shownView() is used without a check.
  std::string eval(const std::string& script) {
    return shownView()->webView().stringByEvaluatingJavaScriptFromString(script);
  }

  // Waits until the login form shows an element of id `id`.
  bool formShows(std::string_view id) {
    return RunLoop::main().runUntil(
        [&] {
          // The order matters: the script runs only once a view is there and its page has loaded.
          // The script gives a string either way, "yes" or an empty one, because results come back
          // as text.
          return shownView() && !shownView()->webView().isLoading() &&
                 eval("document.getElementById('" + std::string(id) + "') ? 'yes' : ''") == "yes";
        },
        kPageStepLimit);
  }

  // A finger's tap on the page's element of id `id`, where the window shows it.
  bool tapElement(std::string_view id) {
    // The script answers the middle of the element as "x,y" in the page's viewport, and
    // convertPoint carries it to the window. With the web view starting 20 points down in an
    // upright view, (100, 50) on the page is tapped at (100, 70).
    const std::string box =
        eval("(function () { var b = document.getElementById('" + std::string(id) +
             "').getBoundingClientRect();"
             "return (b.left + b.width / 2) + ',' + (b.top + b.height / 2); })()");
    double x = 0, y = 0;
    // Anything but two numbers, as when the page has no such element, fails the step instead of
    // tapping at (0, 0).
    if (std::sscanf(box.c_str(), "%lf,%lf", &x, &y) != 2) return false;
    platform::ui::WebView& page = shownView()->webView();
    return window_->tap(page.convertPoint(platform::ui::Point{x, y}, window_.get()));
  }

  // Types `account` into the form and taps `button`.
  bool answerForm(const std::string& account, std::string_view button) {
    // Waits for the allow button whichever button is to be tapped; its presence stands for the
    // whole form.
    if (!formShows(LirraPeer::kAllowButtonId)) return false;
    // The script sets the field's value directly, inside single quotes, so the account must hold
    // none. The button is then pressed with a real tap through the window.
    eval("document.getElementById('" + std::string(LirraPeer::kAccountFieldId) + "').value = '" +
         account + "'");
    return tapElement(button);
  }

  // Lets the view's fade end.
  void settle() { RunLoop::main().runFor(LMAuthorizeWebView::kFadeOutDuration + 0.1); }

  // Declared first and so destroyed last, after the window, the service and the authorize object.
  platform::testing::ScopedSandbox sandbox_;
  std::shared_ptr<Window> window_ = std::make_shared<Window>(platform::ui::Rect{0, 0, 320, 480});
  std::unique_ptr<LirraPeer> peer_;
  std::shared_ptr<LMAuthorize> authorize_;
  std::shared_ptr<RecordingLogin> login_ = std::make_shared<RecordingLogin>();
};

TEST_F(LMAuthorizeTest, TheCodeAllowedOnThePageBecomesTheDelegatesToken) {
  // The second round has the service give codes with escapes, which must be decoded once on the
  // way from the redirect to the exchange. Each round has its own service, so one grant is
  // expected in both.
  for (bool escapedCodes : {false, true}) {
    SCOPED_TRACE(escapedCodes ? "codes with escapes" : "plain codes");
    LirraPeer::Options options;
    options.escapedCodes = escapedCodes;
    serve(options);
    login_->heard.clear();
    authorize_->startAuthorize();
    ASSERT_TRUE(shownView());
    ASSERT_TRUE(answerForm("ann", LirraPeer::kAllowButtonId));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !login_->heard.empty(); }, kPageStepLimit));
    // The hide is animated and the view stays on the window while it fades, so the check for its
    // absence has to wait.
    settle();
    EXPECT_EQ(login_->heard, std::vector<std::string>{"token " + peer_->tokenFor("ann") + " uid " +
                                                      peer_->uidFor("ann") + " for " +
                                                      std::to_string(peer_->options().expiresIn)});
    const auto grants = peer_->grants();
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].grantType, "authorization_code");
    // The service finds the account by the code it handed out; a code cut short or left escaped
    // would not lead back to "ann".
    EXPECT_EQ(grants[0].account, "ann") << "the code went on whole";
    EXPECT_TRUE(grants[0].answer.accepted()) << grants[0].answer.error;
    EXPECT_EQ(shownView(), nullptr) << "the view went away";
  }
}

TEST_F(LMAuthorizeTest, ARefusalOnThePageEndsTheLoginSilently) {
  serve();
  authorize_->startAuthorize();
  ASSERT_TRUE(answerForm("ann", LirraPeer::kRefuseButtonId));
  // No message marks the end of a refused login, so the service's own count and the view's leaving
  // are waited for instead.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return peer_->refused() == 1 && !shownView(); },
                                       kPageStepLimit));
  settle();
  EXPECT_TRUE(login_->heard.empty());
  // A refusal brings no code, so there is nothing to exchange for a token.
  EXPECT_TRUE(peer_->grants().empty());
}

TEST_F(LMAuthorizeTest, AFailedLoginIsToldOnceWithTheReason) {
  const struct {
    const char* name;
    // A row fails either on the page or in the exchange. The page's error ends the login before
    // any token request, hence 0 grants; the other rows get a valid code and reach the service
    // once.
    LirraFault tokenFault;      // how the service answers the exchange
    const char* redirectError;  // the page's own error instead of a code; "" for none
    const char* heard;
    size_t grants;
  } cases[] = {
      {"the page's error", LirraFault::None, "21327",
       "failed MicroblogSDKErrorDomain 100 expired_token", 0},
      {"an error reply", LirraFault::ErrorCode, "",
       "failed MicroblogSDKErrorDomain 100 system_error", 1},
      {"no user id", LirraFault::NoUid, "", "failed MicroblogSDKErrorDomain 101 203", 1},
      {"not JSON", LirraFault::NotJson, "", "failed MicroblogSDKErrorDomain 101 200", 1},
      {"a server error page", LirraFault::ServerError, "",
       "failed MicroblogSDKErrorDomain 101: the service answered HTTP 500", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    serve();
    login_->heard.clear();
    // Set on the new service that serve() has just made, and before the login starts.
    peer_->setFault(c.tokenFault);
    authorize_->startAuthorize();
    if (*c.redirectError) {
      // The form is waited for even though it is not answered, so that the script runs in a loaded
      // page.
      ASSERT_TRUE(formShows(LirraPeer::kAllowButtonId));
      // The service sends the browser back with an error of its own.
      eval("location.href = '" + peer_->redirectUrl() +
           "?error=expired_token&error_code=" + c.redirectError + "'");
    } else {
      ASSERT_TRUE(answerForm("ann", LirraPeer::kAllowButtonId));
    }
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !login_->heard.empty(); }, kPageStepLimit));
    settle();
    // Compared after settling, so a second message arriving during the fade would be caught too.
    EXPECT_EQ(login_->heard, std::vector<std::string>{c.heard});
    EXPECT_EQ(peer_->grants().size(), c.grants);
    EXPECT_EQ(shownView(), nullptr);
  }
}

TEST_F(LMAuthorizeTest, ThePasswordGrantNeedsNoPage) {
  serve();
  // The account and password go straight to the service, so no form is waited for and no view may
  // appear.
  authorize_->startAuthorizeUsingUserID("bo", peer_->options().password);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !login_->heard.empty(); }, kPageStepLimit));
  EXPECT_EQ(login_->heard, std::vector<std::string>{"token " + peer_->tokenFor("bo") + " uid " +
                                                    peer_->uidFor("bo") + " for " +
                                                    std::to_string(peer_->options().expiresIn)});
  EXPECT_EQ(shownView(), nullptr);

  login_->heard.clear();
  authorize_->startAuthorizeUsingUserID("bo", "not the password");
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !login_->heard.empty(); }, kPageStepLimit));
  ASSERT_EQ(login_->heard.size(), 1u);
  // Only the start is compared, as the rest of the line carries the service's own wording.
  EXPECT_TRUE(login_->heard[0].starts_with("failed MicroblogSDKErrorDomain 100"))
      << login_->heard[0];
  const auto grants = peer_->grants();
  // The service records a refused attempt as well, so the wrong password makes the second entry.
  ASSERT_EQ(grants.size(), 2u);
  EXPECT_EQ(grants[1].grantType, "password");
}

TEST_F(LMAuthorizeTest, TheEnginesLoginStoresTheTokenAndReportsOnce) {
  serve();
  // In place before the login, so that no report is missed.
  testing::SDKReportRecorder reports;
  // The engine logs in through an authorize object of its own; the one from serve() stays idle
  // here. The form helpers still work, since they look for the login view on the window and not
  // for its owner.
  auto engine = LMEngine::create(peer_->options().appKey, peer_->options().appSecret);
  engine->setRedirectURI(peer_->redirectUrl());
  engine->logIn();
  ASSERT_EQ(engine->authorize()->redirectURI(), peer_->redirectUrl());
  ASSERT_TRUE(answerForm("cy", LirraPeer::kAllowButtonId));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return reports.count() > 0; }, kPageStepLimit));
  settle();
  EXPECT_EQ(reports.reports(), std::vector<testing::SDKReport>{testing::loginReport(true)});
  // A second engine with the same key, which has not logged in itself: its valid session can only
  // come from what the first one stored.
  auto later = LMEngine::create(peer_->options().appKey, peer_->options().appSecret);
  EXPECT_TRUE(later->isSessionValid());
  EXPECT_EQ(later->userID(), peer_->uidFor("cy"));

  // The password grant, and an exclusive engine that already holds a login.
  reports.clear();
  later->logInUsingUserID("dee", "wrong");
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return reports.count() > 0; }, kPageStepLimit));
  EXPECT_EQ(reports.reports(), std::vector<testing::SDKReport>{testing::loginReport(false)});
  EXPECT_EQ(later->userID(), "dee") << "the user name is taken as the user id first";

  reports.clear();
  // The first engine still holds the login of "cy", so being exclusive it must start neither the
  // page nor the password grant.
  engine->setIsUserExclusive(true);
  engine->logIn();
  engine->logInUsingUserID("dee", peer_->options().password);
  // Nothing is expected to happen, so there is no event to wait for; a second is let pass for a
  // stray report to turn up.
  RunLoop::main().runFor(1);
  EXPECT_EQ(reports.count(), 0u);
  EXPECT_EQ(shownView(), nullptr);
  // The code exchanged for "cy" and the refused password of "dee"; the exclusive engine added
  // none.
  EXPECT_EQ(peer_->grants().size(), 2u);

  // Without a redirect URI of its own the login names "http://".
  auto bare = LMEngine::create(peer_->options().appKey, peer_->options().appSecret);
  bare->logInUsingUserID("eve", peer_->options().password);
  EXPECT_EQ(bare->authorize()->redirectURI(), "http://");
  // The count was still 0 after the exclusive logins, so the first report seen here belongs to
  // "eve".
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return reports.count() > 0; }, kPageStepLimit));
  EXPECT_EQ(peer_->grants().back().answer.error, "redirect_uri_mismatch");
}

}  // namespace
}  // namespace tidora
