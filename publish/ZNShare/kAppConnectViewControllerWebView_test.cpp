// The account-connect screen: how it reads every navigation of each network's login (what loads,
// what the client is told, what is reported, what the log keeps), its load failures, back, the
// Tuno client's messages, and SDKUtility's slot. The screen's web views start the web engine, so
// these tests run in a program of their own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMEngine.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMRegistration.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenRegistration.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkOauth.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PennonMicroblogTestSupport.h"
#include "publish/ZNShare/SDK/TunoZone/TunoZoneTestSupport.h"
#include "publish/ZNShare/SDKReportTestSupport.h"
#include "publish/ZNShare/SDKUtility.h"
#include "publish/ZNShare/ZNShareHostTestSupport.h"
#include "publish/ZNShare/kAppConnectViewController.h"
#include "tools/peers/LirraPeer.h"
#include "tools/peers/PennonPeer.h"

namespace tidora {
namespace {

using platform::ui::WebView;
using platform::ui::WebViewNavigationType;
using testing::loginReport;
using testing::postReport;
using testing::SDKReport;

constexpr double kConnectWait = 20;
constexpr const char* kConnectSite = "http://127.0.0.1:9";

// Every line the system log gets while it lives.
class ConnectLogLines {
 public:
  ConnectLogLines()
      : previous_(platform::SystemLog::setSink(
            [this](std::string_view line) { lines_.emplace_back(line); })) {}
  ~ConnectLogLines() { platform::SystemLog::setSink(std::move(previous_)); }
  ConnectLogLines(const ConnectLogLines&) = delete;
  ConnectLogLines& operator=(const ConnectLogLines&) = delete;

  bool mentions(std::string_view text) const {
    for (const std::string& line : lines_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  void clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
  platform::SystemLog::Sink previous_;
};

// A screen of `type` whose view is a plain one standing in `parent`, holding a web view of its
// own, so that nothing loads until a test asks the screen about an address.
struct ConnectStage {
  std::shared_ptr<kAppConnectViewController> screen;
  std::shared_ptr<platform::ui::View> parent = std::make_shared<platform::ui::View>();
  std::shared_ptr<WebView> web;

  explicit ConnectStage(int type) : screen(kAppConnectViewController::create()) {
    screen->setNType(type);
    screen->setAuthType(type);
    screen->setView(std::make_shared<platform::ui::View>());
    parent->addSubview(screen->view());
    web = WebView::create(platform::ui::Rect::make(0, 0, 320, 480));
    screen->view()->addSubview(web);
    screen->setWebView(web);
    web->setDelegate(screen);
  }
  bool ask(const std::string& url) {
    return screen->shouldStartLoadWithRequest(*web, platform::ui::WebRequest{url},
                                              WebViewNavigationType::Other);
  }
  bool closed() const { return screen->view()->superview() == nullptr; }
};

class ConnectScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!WebView::engineAvailable(&why)) GTEST_SKIP() << "no web engine: " << why;
    ASSERT_TRUE(server_.isRunning());
  }
  void TearDown() override {
    SDKUtility::closeOpenPlatform();
    testing::takePenMessageBoxes();
  }

  std::optional<std::string> stored(std::string_view key) const {
    return platform::UserDefaults::standard().stringForKey(key);
  }

  platform::testing::ScopedSandbox sandbox_;
  const testing::ScopedShareHost host_;
  platform::FakeServer server_;
  testing::SDKReportRecorder reports_;
  ConnectLogLines log_;
};

// Lirra Microblog: the code is the "code" parameter alone, unescaped; a refusal is silent; any
// other "error_code" is a failed login and never a code.
TEST_F(ConnectScreenTest, ALirraRedirectSendsItsCodeAloneAndNeverAnErrorCode) {
  server_.route("POST", "/oauth2/access_token", [](const platform::FakeRequest&) {
    return platform::FakeResponse::text("{}", 400);
  });
  platform::HostRoles::shared().setOverride(std::string(LMEngine::kHostRole), server_.baseUrl());
  struct Case {
    std::string what;
    std::string url;
    bool load;
    std::optional<std::string> code;  // sent to the token exchange
    std::vector<SDKReport> reports;
  };
  const std::string redirect = std::string(kConnectSite) + "/";
  const std::vector<Case> cases{
      {"the login page",
       server_.baseUrl() + "/oauth2/authorize?client_id=1&response_type=code",
       true,
       std::nullopt,
       {}},
      {"a code with the state after it",
       redirect + "?code=c0de42&state=xyz",
       false,
       "c0de42",
       {loginReport(false)}},
      {"an escaped code",
       redirect + "?state=1&code=a%2Fb%2Bc",
       false,
       "a/b+c",
       {loginReport(false)}},
      {"a code before a fragment", redirect + "?code=k9#top", false, "k9", {loginReport(false)}},
      {"a refusal",
       redirect + "?error_code=31730&error=access_denied&code=zz",
       false,
       std::nullopt,
       {}},
      {"another error",
       redirect + "?error=bad&error_code=21330",
       false,
       std::nullopt,
       {loginReport(false)}},
      {"an empty code", redirect + "?code=&state=1", false, std::nullopt, {loginReport(false)}},
      {"a parameter that only ends in code", redirect + "?qrcode=77", true, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConnectStage stage(kAppConnectViewController::kTypeLirraMicroblog);
    ASSERT_NE(dynamic_cast<LMEngine*>(stage.screen->client().get()), nullptr);
    server_.clearRequests();
    reports_.clear();
    log_.clear();
    EXPECT_EQ(stage.ask(c.url), c.load);
    if (c.code) {
      ASSERT_TRUE(
          platform::RunLoop::main().runUntil([&] { return reports_.count() > 0; }, kConnectWait));
      EXPECT_EQ(server_.lastRequest("/oauth2/access_token").form.back(),
                (std::pair<std::string, std::string>{"code", *c.code}));
      EXPECT_FALSE(log_.mentions(*c.code));
    } else {
      platform::RunLoop::main().runFor(0);
      EXPECT_EQ(server_.requestCount(), 0u);
    }
    EXPECT_TRUE(log_.mentions("response url is "));
    EXPECT_EQ(reports_.reports(), c.reports);
    // A Lirra screen never closes itself: its owner does, on the login's report.
    EXPECT_FALSE(stage.closed());
  }
  platform::HostRoles::shared().clearOverride(LMEngine::kHostRole);
}

// Pennon Microblog: what the screen lets load, what it tells the session (the keys written, the
// message shown), whether it closes, what it reports, and that its log keeps no secret.
TEST_F(ConnectScreenTest, APennonNavigationIsReadAsTheGrantOrLetThrough) {
  struct Case {
    std::string what;
    std::string url;
    bool load;
    bool closed;
    std::optional<std::string> token;  // written to the defaults
    std::optional<std::string> openId;
    std::optional<std::string> expireIn;
    std::vector<std::string> messages;
    std::vector<SDKReport> reports;
  };
  const std::string site = kConnectSite;
  const std::string noTicket(PenSdkOauth::kNoTicketMessage);
  const std::vector<Case> cases{
      {"the login page",
       site + "/api-gw/oauth2/authorize?client_id=1",
       true,
       false,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {},
       {}},
      {"a grant",
       site + "/#access_token=TOKENa1&expire_in=8035200&openid=OPENIDb2&openkey=OK&s=",
       false,
       true,
       "TOKENa1",
       "OPENIDb2",
       "8035200",
       {},
       {loginReport(true)}},
      {"the values in another order",
       site + "/#openid=OPENIDb2&expire_in=60&openkey=OK&access_token=TOKENa1",
       false,
       true,
       "TOKENa1",
       "OPENIDb2",
       "60",
       {},
       {loginReport(true)}},
      {"a grant without expire_in",
       site + "/#access_token=TOKENa2&expires_in=99&openid=OPENIDb2&openkey=OK",
       false,
       true,
       "TOKENa2",
       "OPENIDb2",
       std::nullopt,
       {},
       {loginReport(true)}},
      {"a grant with escapes",
       site + "/#access_token=TOKEN%2B3&openid=OPEN%20ID&expire_in=1",
       false,
       true,
       "TOKEN+3",
       "OPEN ID",
       "1",
       {},
       {loginReport(true)}},
      {"an empty token",
       site + "/#access_token=&expire_in=8035200&openid=OPENIDb2",
       false,
       true,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {noTicket},
       {loginReport(false)}},
      {"a token at the end, empty",
       site + "/#openid=OPENIDb2&access_token=",
       false,
       true,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {noTicket},
       {loginReport(false)}},
      {"a refusal",
       site + "/?code=101&checkType=error",
       true,
       false,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {std::string(PenSdkOauth::kRefusedMessage)},
       {}},
      {"another code",
       site + "/?code=102&checkType=error",
       true,
       false,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConnectStage stage(kAppConnectViewController::kTypePennonMicroblog);
    ASSERT_NE(dynamic_cast<PenSdkOauth*>(stage.screen->client().get()), nullptr);
    reports_.clear();
    log_.clear();
    EXPECT_EQ(stage.ask(c.url), c.load);
    EXPECT_EQ(stage.closed(), c.closed);
    EXPECT_EQ(stage.web->isHidden(), c.closed);
    EXPECT_EQ(stage.web->delegate() == nullptr, c.closed);
    EXPECT_EQ(stored(PenSdkOauth::kTokenKey), c.token);
    EXPECT_EQ(stored(PenSdkOauth::kOpenIdKey), c.openId);
    EXPECT_EQ(stored(PenSdkOauth::kExpireDateKey), c.expireIn);
    EXPECT_EQ(testing::takePenMessages(), c.messages);
    EXPECT_EQ(reports_.reports(), c.reports);
    EXPECT_TRUE(log_.mentions("response url is "));
    for (const char* secret : {"TOKENa1", "TOKENa2", "OPENIDb2", "TOKEN%2B3", "TOKEN+3"}) {
      EXPECT_FALSE(log_.mentions(secret)) << secret;
    }
    platform::UserDefaults::standard().remove(PenSdkOauth::kTokenKey);
    platform::UserDefaults::standard().remove(PenSdkOauth::kOpenIdKey);
    platform::UserDefaults::standard().remove(PenSdkOauth::kExpireDateKey);
  }
}

// A failed load: the screen's own refusal (102) changes nothing; any other takes the web view
// away, tells the session (the Pennon session shows its no-network message) and reports nothing.
TEST_F(ConnectScreenTest, ALoadFailureDropsTheWebViewUnlessTheScreenRefusedTheLoad) {
  struct Case {
    std::string what;
    int type;
    std::string domain;
    int code;
    bool dropped;
    std::vector<std::string> messages;
  };
  const std::string noNetwork(PenSdkOauth::kNoNetworkMessage);
  const std::vector<Case> cases{
      {"Pennon, refused by the screen", 2, "WebKitErrorDomain", 102, false, {}},
      {"Pennon, no server", 2, "NSURLErrorDomain", -1004, true, {noNetwork}},
      {"Pennon, another engine error", 2, "WebKitErrorDomain", 101, true, {noNetwork}},
      {"Pennon, 102 of another domain", 2, "NSURLErrorDomain", 102, true, {noNetwork}},
      {"Lirra, refused by the screen", 1, "WebKitErrorDomain", 102, false, {}},
      {"Lirra, timed out", 1, "NSURLErrorDomain", -1001, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConnectStage stage(c.type);
    reports_.clear();
    platform::ui::WebError error;
    error.domain = c.domain;
    error.code = c.code;
    stage.screen->didFailLoadWithError(*stage.web, error);
    EXPECT_EQ(stage.web->superview() == nullptr, c.dropped);
    EXPECT_FALSE(stage.closed());
    EXPECT_EQ(testing::takePenMessages(), c.messages);
    EXPECT_TRUE(reports_.reports().empty());
  }
}

// Tuno Zone, which nothing opens but the screen still serves: a grant goes to the Tuno client,
// whose "me" answer brings the login the screen stores and reports; no token is no login.
TEST_F(ConnectScreenTest, ATunoGrantLogsInThroughTheTunoClient) {
  server_.route("GET", "/oauth20/me", [](const platform::FakeRequest&) {
    return platform::FakeResponse::text(
        "callback( {\"client_id\":\"100000001\",\"openid\":\"TUNOOPEN7\"} );");
  });
  testing::TunoRolesAtServer roles(server_);
  {
    ConnectStage stage(kAppConnectViewController::kTypeTunoZone);
    ASSERT_NE(stage.screen->pennonClient(), nullptr);
    EXPECT_EQ(stage.screen->client(), nullptr);
    EXPECT_FALSE(stage.ask(std::string(kConnectSite) + "/#access_token=TUNOTOK5&expire_in=3600"));
    EXPECT_TRUE(stage.closed());
    ASSERT_TRUE(
        platform::RunLoop::main().runUntil([&] { return reports_.count() > 0; }, kConnectWait));
    EXPECT_EQ(reports_.reports(), std::vector<SDKReport>{loginReport(true)});
    EXPECT_EQ(stored("token_pennon_zone"), "TUNOTOK5");
    EXPECT_EQ(stored("open_id_pennon_zone"), "TUNOOPEN7");
    EXPECT_TRUE(platform::UserDefaults::standard().object("expire_date_pennon_zone").isDate());
    EXPECT_FALSE(log_.mentions("TUNOTOK5"));
  }
  {
    reports_.clear();
    ConnectStage stage(kAppConnectViewController::kTypeTunoZone);
    EXPECT_FALSE(stage.ask(std::string(kConnectSite) + "/#access_token=&openid=x"));
    EXPECT_TRUE(stage.closed());
    EXPECT_EQ(reports_.reports(), std::vector<SDKReport>{loginReport(false)});
  }
  // The client's other messages, as the compose page answers them.
  const auto answer = [](int32_t retCode) {
    APIResponse response;
    response.retCode = retCode;
    return response;
  };
  struct Case {
    std::string what;
    std::function<void(kAppConnectViewController&)> message;
    std::vector<SDKReport> reports;
  };
  const std::vector<Case> cases{
      {"no network", [](auto& s) { s.pennonDidNotNetWork(); }, {postReport(false)}},
      {"posted", [&](auto& s) { s.addTopicResponse(answer(0)); }, {postReport(true)}},
      {"not posted", [&](auto& s) { s.addTopicResponse(answer(1)); }, {postReport(false)}},
      {"cancelled", [](auto& s) { s.pennonDidNotLogin(true); }, {loginReport(false)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reports_.clear();
    ConnectStage stage(kAppConnectViewController::kTypeTunoZone);
    c.message(*stage.screen);
    EXPECT_EQ(reports_.reports(), c.reports);
  }
}

// The slot: each connect shows a new screen in place of the one before, which goes away and is
// let go; closing takes the screen away, and closing an empty slot changes nothing.
TEST_F(ConnectScreenTest, TheSlotHoldsOneScreenAtATime) {
  server_.route("GET", "/api-gw/oauth2/authorize", [](const platform::FakeRequest&) {
    platform::FakeResponse page = platform::FakeResponse::text("<p>login</p>");
    page.contentType = "text/html";
    return page;
  });
  testing::PenRolesAtServer roles(server_.baseUrl());
  auto window = std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, 480));
  window->makeKeyAndVisible();
  const size_t before = window->subviews().size();

  SDKUtility::closeOpenPlatform();
  EXPECT_EQ(SDKUtility::openPlatformScreen(), nullptr);
  EXPECT_EQ(window->subviews().size(), before);

  SDKUtility::connect2OpenPlatform(2);
  std::weak_ptr<kAppConnectViewController> first = SDKUtility::openPlatformScreen();
  ASSERT_FALSE(first.expired());
  EXPECT_EQ(first.lock()->nType(), 2);
  EXPECT_EQ(first.lock()->view()->superview().get(), window.get());
  EXPECT_NE(first.lock()->activityView(), nullptr);

  SDKUtility::connect2OpenPlatform(2);
  const auto second = SDKUtility::openPlatformScreen();
  EXPECT_TRUE(first.expired());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->view()->superview().get(), window.get());
  EXPECT_EQ(window->subviews().size(), before + 1);
  // The screen loads its network's login page.
  EXPECT_TRUE(platform::RunLoop::main().runUntil(
      [&] { return server_.requestCount() > 0 && !second->webView()->isLoading(); }, kConnectWait));

  std::weak_ptr<kAppConnectViewController> shown = second;
  SDKUtility::closeOpenPlatform();
  EXPECT_EQ(SDKUtility::openPlatformScreen(), nullptr);
  EXPECT_EQ(window->subviews().size(), before);
  EXPECT_EQ(second->view()->superview(), nullptr);
  SDKUtility::closeOpenPlatform();
  EXPECT_EQ(window->subviews().size(), before);
  platform::ui::Application::shared().setKeyWindow(nullptr);
}

// Back slides the screen out to the right and fades it; nothing is reported and the slot keeps
// the screen until it is closed.
TEST_F(ConnectScreenTest, BackSlidesTheScreenAwayAndReportsNothing) {
  platform::testing::ScopedVirtualClock clock(1000);
  auto window = std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, 480));
  window->makeKeyAndVisible();
  SDKUtility::connect2OpenPlatform(7);  // no network of that number: no client, no page
  const auto screen = SDKUtility::openPlatformScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->client(), nullptr);
  EXPECT_EQ(screen->pennonClient(), nullptr);
  const double x = screen->view()->frame().origin.x;
  screen->backwordButton()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  EXPECT_EQ(screen->view()->frame().origin.x, x + kAppConnectViewController::kBackSlideDistance);
  EXPECT_EQ(screen->view()->alpha(), 0);
  EXPECT_TRUE(platform::RunLoop::main().runUntil(
      [&] { return clock.elapsed() >= kAppConnectViewController::kBackSlideDuration; }, 1));
  EXPECT_EQ(SDKUtility::openPlatformScreen(), screen);
  EXPECT_EQ(screen->view()->superview().get(), window.get());
  EXPECT_TRUE(reports_.reports().empty());
  platform::ui::Application::shared().setKeyWindow(nullptr);
}

// Leaving: the screen stops watching its web view and takes the focus off the page's field, so
// no keyboard stays up for a page nobody sees.
TEST_F(ConnectScreenTest, LeavingBlursThePageAndStopsWatchingIt) {
  ConnectStage stage(7);
  bool finished = false;
  stage.web->loadHTMLString("<input id='field'>", "");
  finished = platform::RunLoop::main().runUntil(
      [&] {
        return !stage.web->isLoading() && stage.web->stringByEvaluatingJavaScriptFromString(
                                              "document.getElementById('field') ? 1 : 0") == "1";
      },
      kConnectWait);
  ASSERT_TRUE(finished);
  EXPECT_EQ(stage.web->stringByEvaluatingJavaScriptFromString(
                "document.getElementById('field').focus(); document.activeElement.id"),
            "field");
  stage.screen->viewWillDisappear(false);
  EXPECT_EQ(stage.web->delegate(), nullptr);
  EXPECT_EQ(stage.web->stringByEvaluatingJavaScriptFromString("document.activeElement.id"), "");
}

// Fills the page's field `id` with `value` and clicks the element `button`, as a user would.
void fillAndTap(WebView& web, const std::vector<std::pair<std::string_view, std::string>>& fields,
                std::string_view button) {
  for (const auto& [id, value] : fields) {
    web.stringByEvaluatingJavaScriptFromString("document.getElementById('" + std::string(id) +
                                               "').value = '" + value + "'; 1");
  }
  web.stringByEvaluatingJavaScriptFromString("document.getElementById('" + std::string(button) +
                                             "').click(); 1");
}

// Waits until the screen in the slot shows its network's login page with `button` on it.
bool loginPageShown(const kAppConnectViewController& screen, std::string_view button) {
  const auto web = screen.webView();
  return platform::RunLoop::main().runUntil(
      [&] {
        return !web->isLoading() &&
               web->stringByEvaluatingJavaScriptFromString(
                   "document.getElementById('" + std::string(button) + "') ? 1 : 0") == "1";
      },
      kConnectWait);
}

// A whole Lirra Microblog login in the slot's screen against the service played on loopback:
// "Allow" brings a code the engine exchanges for the token it keeps; "Refuse" brings the refusal,
// which sends nothing and reports nothing.
TEST_F(ConnectScreenTest, ALirraLoginOnThePlayedServiceEndsAsTheUserChose) {
  const std::optional<LMRegistration> registration = LMRegistration::fromBundle();
  ASSERT_TRUE(registration);
  platform::LirraPeer::Options options;
  options.appKey = registration->appKey;
  options.appSecret = registration->appSecret;
  options.sourceKey = registration->sourceKey;
  platform::LirraPeer peer(options);
  ASSERT_TRUE(peer.isRunning());
  peer.pointRoles(platform::HostRoles::shared());
  auto window = std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, 480));
  window->makeKeyAndVisible();
  struct Case {
    std::string_view button;
    std::vector<SDKReport> reports;
    bool session;
  };
  for (const Case& c : {Case{platform::LirraPeer::kRefuseButtonId, {}, false},
                        Case{platform::LirraPeer::kAllowButtonId, {loginReport(true)}, true}}) {
    SCOPED_TRACE(c.button);
    reports_.clear();
    SDKUtility::connect2OpenPlatform(kAppConnectViewController::kTypeLirraMicroblog);
    const auto screen = SDKUtility::openPlatformScreen();
    ASSERT_TRUE(loginPageShown(*screen, c.button));
    fillAndTap(*screen->webView(), {{platform::LirraPeer::kAccountFieldId, "mira"}}, c.button);
    if (c.session) {
      ASSERT_TRUE(
          platform::RunLoop::main().runUntil([&] { return reports_.count() > 0; }, kConnectWait));
    } else {
      ASSERT_TRUE(platform::RunLoop::main().runUntil(
          [&] { return log_.mentions("error_code=31730") && !screen->webView()->isLoading(); },
          kConnectWait));
    }
    platform::RunLoop::main().runFor(0);
    EXPECT_EQ(reports_.reports(), c.reports);
    EXPECT_EQ(screen->client()->isSessionValid(), c.session);
    EXPECT_EQ(LMEngine::create(registration->appKey, registration->appSecret)->isSessionValid(),
              c.session);
    // The screen stays until its owner closes it.
    EXPECT_EQ(screen->view()->superview().get(), window.get());
  }
  platform::LirraPeer::clearRoles(platform::HostRoles::shared());
  LMEngine::create(registration->appKey, registration->appSecret)->logOut();
  platform::ui::Application::shared().setKeyWindow(nullptr);
}

// A whole Pennon Microblog login in the slot's screen against the platform played on loopback:
// the grant closes the screen, the session keeps the token, the login is reported.
TEST_F(ConnectScreenTest, APennonLoginOnThePlayedPlatformClosesTheScreenWithTheToken) {
  const std::optional<PenRegistration> registration = PenRegistration::fromBundle();
  ASSERT_TRUE(registration);
  platform::PennonPeer::Options options;
  options.appKey = registration->appKey;
  platform::PennonPeer peer(options);
  ASSERT_TRUE(peer.isRunning());
  peer.pointRoles(platform::HostRoles::shared());
  auto window = std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, 480));
  window->makeKeyAndVisible();
  SDKUtility::connect2OpenPlatform(kAppConnectViewController::kTypePennonMicroblog);
  const auto screen = SDKUtility::openPlatformScreen();
  ASSERT_TRUE(loginPageShown(*screen, platform::PennonPeer::kAllowButtonId));
  fillAndTap(*screen->webView(),
             {{platform::PennonPeer::kAccountFieldId, "mira"},
              {platform::PennonPeer::kPasswordFieldId, "secret"}},
             platform::PennonPeer::kAllowButtonId);
  ASSERT_TRUE(
      platform::RunLoop::main().runUntil([&] { return reports_.count() > 0; }, kConnectWait));
  EXPECT_EQ(reports_.reports(), std::vector<SDKReport>{loginReport(true)});
  EXPECT_EQ(screen->view()->superview(), nullptr);
  const auto token = stored(PenSdkOauth::kTokenKey);
  ASSERT_TRUE(token);
  EXPECT_FALSE(token->empty());
  EXPECT_FALSE(log_.mentions(*token));
  EXPECT_TRUE(stored(PenSdkOauth::kOpenIdKey));
  platform::PennonPeer::clearRoles(platform::HostRoles::shared());
  platform::ui::Application::shared().setKeyWindow(nullptr);
}

}  // namespace
}  // namespace tidora
