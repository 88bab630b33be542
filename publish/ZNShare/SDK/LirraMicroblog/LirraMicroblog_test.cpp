#include "publish/ZNShare/SDK/LirraMicroblog/LirraMicroblog.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Application.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LirraMicroblogTestSupport.h"

namespace tidora {
namespace {

// The limit for every runUntil here. A wait ends as soon as its condition holds, so the value
// matters only to a test that is failing.
constexpr double kLirraWait = 10.0;
// The virtual clock starts here, and the "prompt_in 0" case measures the distant future from the
// same instant, so both must use this one constant.
constexpr double kLirraNow = 1700000000;
// The key also stands written out in the expected callback schemes and log-in queries below;
// change them together.
constexpr char kLirraKey[] = "1234567890";
constexpr char kLirraSecret[] = "0123456789abcdef0123456789abcdef";
// Holds ":" and "/" so that the hand-over query shows whether it gets percent-encoded.
constexpr char kLirraRedirect[] = "http://r.invalid/cb";

// Hears everything the client tells its delegate, one line per message.
class LirraClientRecorder : public LirraMicroblogDelegate {
 public:
  void lirramicroblogDidLogIn(LirraMicroblog&) override { events.push_back("login"); }
  void lirramicroblogDidLogOut(LirraMicroblog&) override { events.push_back("logout"); }
  void lirramicroblogLogInDidCancel(LirraMicroblog&) override { events.push_back("cancel"); }
  void lirramicroblogLogInDidFailWithError(LirraMicroblog&, const platform::Error& e) override {
    events.push_back("fail " + std::to_string(e.code));
    // Keeps the latest error only, and clearing the events does not clear it.
    error = e;
  }
  void lirramicroblogAccessTokenInvalidOrExpired(LirraMicroblog&,
                                                 const platform::Error& e) override {
    events.push_back("expired " + std::to_string(e.code));
    error = e;
  }
  std::vector<std::string> events;
  std::optional<platform::Error> error;
};

// Hears what a request tells its delegate, in the same log as the client's when given one.
class LirraCallRecorder : public LirraMicroblogRequestDelegate {
 public:
  explicit LirraCallRecorder(std::vector<std::string>& events) : events_(events) {}
  void requestDidFailWithError(LirraMicroblogRequest* request, const platform::Error& e) override {
    // A call refused before a request exists passes null here, and the text records which of the
    // two happened.
    events_.push_back(std::string(request ? "call fail " : "call fail without request ") +
                      std::to_string(e.code));
  }
  void requestDidFinishLoadingWithResult(LirraMicroblogRequest&, const platform::Value&) override {
    events_.push_back("call result");
  }

 private:
  // Borrowed from the client's recorder, which must outlive this one. The fixture keeps that
  // recorder even when a test drops the client.
  std::vector<std::string>& events_;
};

// Members are built in the order they are declared and destroyed in reverse: the client needs the
// recorder at creation, and it goes before the service and the clock do.
class LirraMicroblogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.server.isRunning());
    // The client, a member, already exists at this point, so the tests rely on it looking the host
    // up when it sends and not when it is created.
    platform::HostRoles::shared().setOverride(std::string(LirraMicroblog::kWebLoginHostRole),
                                              host_.server.baseUrl());
    platform::ui::Application::shared().reset();
  }
  void TearDown() override {
    // The host roles, the application and the device profile are shared by the whole process; left
    // changed, they would leak into the next test.
    platform::HostRoles::shared().clearOverride(LirraMicroblog::kWebLoginHostRole);
    platform::ui::Application::shared().reset();
    platform::DeviceProfile::setCurrent(savedProfile_);
  }

  // Plays a phone or a tablet, with or without multitasking.
  void useDevice(bool tablet, bool multitasking) {
    // Starts from the saved profile and not the current one, so that repeated calls in a loop do
    // not build on each other.
    platform::DeviceProfile profile = savedProfile_;
    profile.tablet = tablet;
    profile.multitaskingSupported = multitasking;
    platform::DeviceProfile::setCurrent(profile);
  }

  // A client holding a token valid for an hour.
  void signIn() {
    // All three parts are needed: without the user, the token or the expiry the client does not
    // count the authorization as valid.
    client_->setUserID("1001");
    client_->setAccessToken("2.00secret");
    // Counted on the virtual clock: 1700000000 + 3600 = 1700003600.
    client_->setExpirationDate(platform::Clock::now().addingTimeInterval(3600));
  }
  std::vector<std::string>& events() { return recorder_->events; }

  // Taken while the fixture is built, before useDevice can change the profile, so TearDown puts
  // back the true one.
  const platform::DeviceProfile savedProfile_ = platform::DeviceProfile::current();
  platform::testing::ScopedVirtualClock clock_{kLirraNow};
  platform::testing::CapturedSystemLog log_;
  // The web-login host: the token endpoint and one API path.
  testing::LirraMicroblogFakeService host_{"/3/oauth2/access_token", "/3/statuses/update.json"};
  std::shared_ptr<LirraClientRecorder> recorder_ = std::make_shared<LirraClientRecorder>();
  std::shared_ptr<LirraMicroblog> client_ =
      LirraMicroblog::create(kLirraKey, kLirraSecret, kLirraRedirect, recorder_);
};

TEST_F(LirraMicroblogTest, ANewClientHoldsNoTokenAndAnswersOnItsCallbackScheme) {
  EXPECT_EQ(client_->ssoCallbackScheme(), "lirramicroblogsso.1234567890://");
  // A scheme given at creation is used as it is; the shorter form derives one from the key.
  EXPECT_EQ(LirraMicroblog::create("k", "s", "r", "myapp://", recorder_)->ssoCallbackScheme(),
            "myapp://");
  EXPECT_FALSE(client_->isLoggedIn());
  // With no expiry date at all the authorization counts as expired, not as unlimited.
  EXPECT_TRUE(client_->isAuthorizeExpired());
  EXPECT_FALSE(client_->isAuthValid());
  EXPECT_FALSE(client_->ssoLoggingIn());
}

TEST_F(LirraMicroblogTest, ATokenIsValidWhileWholeAndUnexpired) {
  const platform::Date later = platform::Clock::now().addingTimeInterval(60);
  const platform::Date earlier = platform::Clock::now().addingTimeInterval(-1);
  // Two independent checks meet in the last column. Being logged in needs user and token and
  // ignores the date; being expired looks at the date alone. So "no user" with a later date is
  // neither logged in nor expired, "no expiry" is both, and neither is valid.
  const struct {
    const char* name;
    bool user, token;
    std::optional<platform::Date> expiry;
    bool loggedIn, expired, valid;
  } cases[] = {
      {"whole, later", true, true, later, true, false, true},
      {"whole, earlier", true, true, earlier, true, true, false},
      {"whole, distant future", true, true, platform::Date::distantFuture(), true, false, true},
      {"no user", false, true, later, false, false, false},
      {"no token", true, false, later, false, false, false},
      {"no expiry", true, true, std::nullopt, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each pass sets all three parts, writing nullopt for an absent one, so nothing is carried
    // over from the case before.
    client_->setUserID(c.user ? std::optional<std::string>("1") : std::nullopt);
    client_->setAccessToken(c.token ? std::optional<std::string>("t") : std::nullopt);
    client_->setExpirationDate(c.expiry);
    EXPECT_EQ(client_->isLoggedIn(), c.loggedIn);
    EXPECT_EQ(client_->isAuthorizeExpired(), c.expired);
    EXPECT_EQ(client_->isAuthValid(), c.valid);
  }
}

TEST_F(LirraMicroblogTest, LogInHandsOverToTheFirstClientAppThatOpens) {
  // Both addresses are percent-encoded as query values: "://" becomes "%3A%2F%2F" while the dots
  // stay.
  const std::string query =
      "?client_id=1234567890&redirect_uri=http%3A%2F%2Fr.invalid%2Fcb"
      "&callback_uri=lirramicroblogsso.1234567890%3A%2F%2F";
  const std::string phone = "lirramicroblogsso://login" + query;
  const std::string pad = "lirramicrobloghdsso://login" + query;
  // A tablet tries the tablet app first and falls back on the phone app; a phone never tries the
  // tablet app, and without multitasking nothing is opened even with the app installed.
  const struct {
    const char* name;
    bool tablet;
    bool multitasking;
    std::vector<std::string> installed;
    std::vector<std::string> opened;
    bool canLogIn;
  } cases[] = {
      {"phone with the app", false, true, {"lirramicroblogsso"}, {phone}, true},
      {"phone with only the tablet app", false, true, {"lirramicrobloghdsso"}, {}, false},
      {"tablet with both", true, true, {"lirramicroblogsso", "lirramicrobloghdsso"}, {pad}, true},
      {"tablet with the phone app", true, true, {"lirramicroblogsso"}, {phone}, true},
      {"tablet with the tablet app", true, true, {"lirramicrobloghdsso"}, {pad}, true},
      {"no app", true, true, {}, {}, false},
      {"no multitasking", false, false, {"lirramicroblogsso"}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the schemes and opened addresses of the previous case, which would otherwise count in
    // this one.
    platform::ui::Application::shared().reset();
    for (const auto& scheme : c.installed) {
      platform::ui::Application::shared().addInstalledURLScheme(scheme);
    }
    useDevice(c.tablet, c.multitasking);
    signIn();
    // The token is still valid here, so this log-in reports success at once and opens no app.
    client_->logIn();
    EXPECT_EQ(platform::ui::Application::shared().openedURLs(), std::vector<std::string>{});
    // One second in the past is enough to send the second log-in down the hand-over path.
    client_->setExpirationDate(platform::Clock::now().addingTimeInterval(-1));
    EXPECT_EQ(client_->isCanLogInWithLirraClient(), c.canLogIn);

    client_->logIn();
    EXPECT_EQ(platform::ui::Application::shared().openedURLs(), c.opened);
    // Must also turn false again: the fifth case leaves a hand-over pending, and "no app" right
    // after it expects none.
    EXPECT_EQ(client_->ssoLoggingIn(), !c.opened.empty());
    // The expired token is gone whatever happened next.
    EXPECT_FALSE(client_->accessToken());
    EXPECT_FALSE(client_->expirationDate());
  }
  // Only the valid tokens' log-ins were told, at once.
  EXPECT_EQ(events(), std::vector<std::string>(std::size(cases), "login"));
}

TEST_F(LirraMicroblogTest, AnswersOfAnotherSchemeOrWithoutAHandOverAreIgnored) {
  platform::ui::Application::shared().addInstalledURLScheme("lirramicroblogsso");
  const std::string token = "lirramicroblogsso.1234567890://?access_token=a&uid=1&prompt_in=60";
  // The result is true even for an ignored address, so it says nothing about whether the answer
  // was used.
  EXPECT_TRUE(client_->handleOpenURL("lirramicroblogsso.1234567890://?lmx_error_user_cancelled=1"));
  EXPECT_TRUE(client_->handleOpenURL(token));
  // Coming back to the foreground must not be reported as a cancel when no hand-over is pending.
  client_->applicationDidBecomeActive();
  EXPECT_TRUE(events().empty());

  client_->logIn();
  ASSERT_TRUE(client_->ssoLoggingIn());
  // Neither a foreign scheme nor the same scheme with another key may end the pending hand-over;
  // only the exact callback scheme does.
  EXPECT_TRUE(client_->handleOpenURL("otherapp://?access_token=a&uid=1&prompt_in=60"));
  EXPECT_TRUE(client_->handleOpenURL("lirramicroblogsso.999://?access_token=a&uid=1&prompt_in=60"));
  EXPECT_TRUE(client_->ssoLoggingIn());
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(client_->handleOpenURL(token));
  EXPECT_FALSE(client_->ssoLoggingIn());
  EXPECT_EQ(events(), std::vector<std::string>{"login"});
  // The hand-over is over: a late cancel changes nothing.
  EXPECT_TRUE(client_->handleOpenURL("lirramicroblogsso.1234567890://?lmx_error_user_cancelled"));
  EXPECT_EQ(events(), std::vector<std::string>{"login"});
  EXPECT_TRUE(client_->isAuthValid());
}

TEST_F(LirraMicroblogTest, TheCodeExchangeFinishesOrFailsTheLogInAndIsLetGo) {
  // Numbers may come as text and texts as numbers: "3600" gives 3600 seconds and uid 1001 gives
  // "1001". A reply's own error_code becomes the failure's code; 203 and 200 are reported where
  // the reply carries none. A reply without uid ends silently, with no event and no token.
  const struct {
    const char* name;
    std::string reply;
    int status;
    std::vector<std::string> events;
    std::optional<double> lifetime;  // the expiry's distance from now, when logged in
  } cases[] = {
      {"prompt_in",
       R"({"access_token":"2.00tok","uid":"1001","prompt_in":"3600"})",
       200,
       {"login"},
       3600},
      {"prompt_in 0 never expires",
       R"({"access_token":"2.00tok","uid":1001,"prompt_in":0})",
       200,
       {"login"},
       platform::Date::distantFuture().timeIntervalSince(platform::Date{kLirraNow})},
      {"only expires_in",
       R"({"access_token":"2.00tok","uid":"1001","expires_in":7200})",
       200,
       {"login"},
       7200},
      {"prompt_in before expires_in",
       R"({"access_token":"2.00tok","uid":"1001","expires_in":7200,"prompt_in":60})",
       200,
       {"login"},
       60},
      {"no lifetime",
       R"({"access_token":"2.00tok","uid":"1001"})",
       200,
       {"fail 203"},
       std::nullopt},
      {"no uid", R"({"access_token":"2.00tok","prompt_in":60})", 200, {}, std::nullopt},
      {"refused",
       R"({"error":"invalid_grant","error_code":21325})",
       400,
       {"fail 21325"},
       std::nullopt},
      {"a token error is the log-in's",
       R"({"error_code":31727})",
       200,
       {"fail 31727"},
       std::nullopt},
      {"not JSON", "<html>", 502, {"fail 200"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events().clear();
    // Removes what the previous case stored. It must tell the delegate nothing, since the log was
    // cleared just before and is compared in full.
    client_->removeAuthData();
    host_.answer(c.reply, c.status);
    client_->requestAccessTokenWithAuthorizationCode("thecode");
    ASSERT_TRUE(client_->request());
    // Waits for the client to let go of its request and not for an event, because the "no uid"
    // case never produces one.
    ASSERT_TRUE(
        platform::RunLoop::main().runUntil([&] { return !client_->request(); }, kLirraWait));
    EXPECT_EQ(events(), c.events);
    EXPECT_EQ(client_->isLoggedIn(), c.lifetime.has_value());
    if (c.lifetime) {
      // Exact equality works because the virtual clock stands still during the exchange:
      // 1700003600 - 1700000000 = 3600.
      EXPECT_EQ(client_->expirationDate()->timeIntervalSince(platform::Clock::now()), *c.lifetime);
      EXPECT_EQ(client_->accessToken(), "2.00tok");
      EXPECT_EQ(client_->userID(), "1001");
    } else {
      EXPECT_FALSE(client_->accessToken());
      EXPECT_FALSE(client_->userID());
    }
  }
  // Only the last case's request is looked at; the code and the client's settings are the same in
  // every case.
  const platform::FakeRequest sent = host_.server.lastRequest("/3/oauth2/access_token");
  EXPECT_EQ(sent.queryValue("client_id"), kLirraKey);
  EXPECT_EQ(sent.queryValue("client_secret"), kLirraSecret);
  EXPECT_EQ(sent.queryValue("grant_type"), "authorization_code");
  EXPECT_EQ(sent.queryValue("redirect_uri"), kLirraRedirect);
  EXPECT_EQ(sent.queryValue("code"), "thecode");
}

// The token reply is logged, but no line shows a token, a code or a secret.
TEST_F(LirraMicroblogTest, LogLinesMaskTokensCodesAndSecrets) {
  host_.answer(
      R"({"access_token":"2.00tok","refresh_token":"r3fresh","uid":"1001","prompt_in":60})");
  client_->requestAccessTokenWithAuthorizationCode("c0de");
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !events().empty(); }, kLirraWait));
  const std::vector<std::string> lines = log_.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("access token result = ")) << lines[0];
  // The user ID must stay readable, which proves that the reply was logged and not just dropped to
  // hide its tokens.
  EXPECT_NE(lines[0].find("1001"), std::string::npos) << lines[0];
  for (const char* secret : {"2.00tok", "r3fresh", "c0de", kLirraSecret}) {
    EXPECT_EQ(lines[0].find(secret), std::string::npos) << secret << " in " << lines[0];
  }
  // Masking touches the log line only; the client stores the token whole.
  EXPECT_EQ(client_->refreshToken(), "r3fresh");

  // The kept beginnings fit half the value's length, rounded down, and at most six characters:
  // "abc" keeps 1, "r3fresh" 3, the 16 characters of "2.00tokenvalue01" 6. Names are matched
  // whole, so "barcode" is left alone, an empty value gets no dots, and "#" both starts a
  // parameter list and ends a value.
  const struct {
    const char* url;
    const char* masked;
  } cases[] = {
      {"http://r.invalid/cb?code=abc&state=x", "http://r.invalid/cb?code=a...&state=x"},
      {"cb://#access_token=2.00tokenvalue01&uid=1&refresh_token=r3fresh",
       "cb://#access_token=2.00to...&uid=1&refresh_token=r3f..."},
      {"https://h/3/oauth2/access_token?client_id=1&client_secret=s3cr3t-value#x",
       "https://h/3/oauth2/access_token?client_id=1&client_secret=s3cr3t...#x"},
      {"https://h/?barcode=1234567890&code=", "https://h/?barcode=1234567890&code="},
      {"https://h/plain", "https://h/plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(LirraMicroblog::maskedURL(c.url), c.masked) << c.url;
}

TEST_F(LirraMicroblogTest, ACallWithoutAValidTokenAnswersNullThenTellsBothDelegates) {
  auto call = std::make_shared<LirraCallRecorder>(events());
  EXPECT_EQ(client_->requestWithURL("statuses/update.json", std::nullopt, "POST", call), nullptr);
  // Nothing yet: the caller sees the null answer first.
  EXPECT_TRUE(events().empty());
  // Both messages are awaited, since stopping at the first would miss the second or its order.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return events().size() == 2; }, kLirraWait));
  EXPECT_EQ(events(),
            (std::vector<std::string>{"expired 31715", "call fail without request 31715"}));
  EXPECT_EQ(recorder_->error->domain, "LirraMicroblogSDKErrorDomain");
  EXPECT_EQ(recorder_->error->userInfo["NSLocalizedDescription"], platform::Value("Token expired"));
  // The refusal is made locally: the service never sees the call.
  EXPECT_EQ(host_.server.requestCount(), 0u);
}

TEST_F(LirraMicroblogTest, ATokenErrorReachesOnlyTheClientsDelegate) {
  signIn();
  // All four replies come with status 200, so the outcome is read from the body. Codes 31727 and
  // 31714 go to the client's delegate and leave the call's delegate without a word; 20019 goes to
  // the call's delegate alone.
  const struct {
    const char* reply;
    std::vector<std::string> events;
  } cases[] = {
      {R"({"id":1})", {"call result"}},
      {R"({"error":"expired_token","error_code":31727})", {"expired 31727"}},
      {R"({"error":"invalid_access_token","error_code":31714})", {"expired 31714"}},
      {R"({"error":"repeated","error_code":20019})", {"call fail 20019"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    events().clear();
    host_.answer(c.reply);
    auto call = std::make_shared<LirraCallRecorder>(events());
    auto request =
        client_->requestWithURL("statuses/update.json", LMParams{{"status", "hi"}}, "POST", call);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->lirramicroblog(), client_);
    // While under way the request is in the client's set and points back to the client; both links
    // are gone once it ends.
    EXPECT_EQ(client_->requests().count(request), 1u);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return client_->requests().empty(); },
                                                   kLirraWait));
    EXPECT_EQ(events(), c.events);
    EXPECT_FALSE(request->lirramicroblog());
  }
  const platform::FakeRequest sent = host_.server.lastRequest("/3/statuses/update.json");
  // The client adds the token itself; the caller passed only "status".
  EXPECT_EQ(sent.queryValue("access_token"), "2.00secret");
  EXPECT_EQ(sent.queryValue("status"), "hi");
}

TEST_F(LirraMicroblogTest, ACallOutlivesItsClientAndStillEndsForItsDelegate) {
  signIn();
  // The same code that the client's delegate hears as "expired 31727" while the client lives.
  host_.answer(R"({"error_code":31727})");
  auto call = std::make_shared<LirraCallRecorder>(events());
  auto request = client_->requestWithURL("statuses/update.json", std::nullopt, "POST", call);
  ASSERT_TRUE(request);
  // The request does not keep its client alive: the back link reads null at once, while the call
  // itself goes on.
  client_.reset();
  EXPECT_FALSE(request->lirramicroblog());
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !events().empty(); }, kLirraWait));
  // No client is left to hear the token error: the request's delegate does.
  EXPECT_EQ(events(), std::vector<std::string>{"call fail 31727"});
}

TEST_F(LirraMicroblogTest, LogOutForgetsTheTokenAndSaysSo) {
  signIn();
  client_->logOut();
  EXPECT_FALSE(client_->userID());
  EXPECT_FALSE(client_->accessToken());
  EXPECT_FALSE(client_->expirationDate());
  // The run loop is not turned here, so the delegate must hear of it before logOut returns.
  EXPECT_EQ(events(), std::vector<std::string>{"logout"});
}

}  // namespace
}  // namespace tidora
