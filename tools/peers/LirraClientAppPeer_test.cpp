// The Lirra Microblog client app played in process, met by the app's newer client through an
// app delegate that forwards incoming URLs and activation: each answer the user can give ends
// the sign-on in exactly one delegate message, and the app is in the foreground again.
#include "tools/peers/LirraClientAppPeer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/DeviceProfile.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LirraMicroblog.h"

namespace platform {
namespace {

// The virtual clock starts here, and the "never expires" case below measures its lifetime from the
// same moment.
constexpr double kLirraPeerNow = 1700000000;
constexpr char kLirraPeerKey[] = "1234567890";
constexpr char kLirraPeerRedirect[] = "http://lirra-redirect.tidora.invalid";

// The app: hands what the system tells it to the client, and records what the client says.
class LirraSignOnApp : public ui::ApplicationDelegate, public tidora::LirraMicroblogDelegate {
 public:
  bool openURL(const std::string& url, const std::string&, const Value&) override {
    // The client is null until signOn() has created it, so an early URL counts as not handled.
    return client && client->handleOpenURL(url);
  }
  void didBecomeActive() override {
    if (client) client->applicationDidBecomeActive();
  }
  void lirramicroblogDidLogIn(tidora::LirraMicroblog&) override { events.push_back("login"); }
  void lirramicroblogLogInDidCancel(tidora::LirraMicroblog&) override {
    events.push_back("cancel");
  }
  void lirramicroblogLogInDidFailWithError(tidora::LirraMicroblog&, const Error& e) override {
    events.push_back("fail " + std::to_string(e.code));
    error = e;
  }

  std::shared_ptr<tidora::LirraMicroblog> client;
  std::vector<std::string> events;
  std::optional<Error> error;
};

class LirraClientAppPeerTest : public ::testing::Test {
 protected:
  // The application object is shared by the whole process, so it is reset before and after a test
  // to keep delegates and other state from leaking between tests.
  LirraClientAppPeerTest() { ui::Application::shared().reset(); }
  ~LirraClientAppPeerTest() override {
    ui::Application::shared().reset();
    DeviceProfile::setCurrent(savedProfile_);
  }

  // Launches the app with a fresh client and signs on through the client app.
  void signOn() {
    app_ = std::make_shared<LirraSignOnApp>();
    // The app must exist first: it is passed to create() as the client's delegate and then holds
    // the client itself.
    app_->client =
        tidora::LirraMicroblog::create(kLirraPeerKey, "secret", kLirraPeerRedirect, app_);
    // The delegate is in place before launch() so that it gets the activation messages, and
    // logIn() comes last because it needs a launched app.
    ui::Application::shared().setDelegate(app_);
    driver_.launch();
    app_->client->logIn();
  }
  bool signOnEnded() {
    // The limit turns a lost answer into a failed assertion instead of a test that hangs.
    return RunLoop::main().runUntil([&] { return !app_->events.empty(); }, 5);
  }

  // Read before a test body can change the profile; the destructor puts it back.
  const DeviceProfile savedProfile_ = DeviceProfile::current();
  // Declared before the driver and the app, so the virtual clock is set up before them and
  // outlives them.
  testing::ScopedVirtualClock clock_{kLirraPeerNow};
  ui::AppDriver driver_{ui::Application::shared()};
  std::shared_ptr<LirraSignOnApp> app_;
};

TEST_F(LirraClientAppPeerTest, EveryAnswerEndsTheSignOnInOneMessage) {
  using Answer = LirraClientAppPeer::Answer;
  const double day = 86400;
  // In the Token rows "prompt_in" decides the lifetime when it is there: 0 means no expiry, and
  // without it "expires_in" is used. With neither, the client is expected to fail with 203 and
  // keep no token.
  const struct {
    const char* name;
    Answer answer;
    std::optional<int64_t> promptIn;
    std::optional<int64_t> expiresIn;
    std::string errorCode;
    std::vector<std::string> events;
    std::optional<double> lifetime;  // of the token kept; nullopt when none is
  } cases[] = {
      {"token", Answer::Token, 86400, 86400, "", {"login"}, day},
      {"prompt_in 0 never expires",
       Answer::Token,
       0,
       86400,
       "",
       {"login"},
       Date::distantFuture().timeIntervalSince(Date{kLirraPeerNow})},
      {"no prompt_in takes expires_in", Answer::Token, std::nullopt, 3600, "", {"login"}, 3600},
      {"no lifetime at all",
       Answer::Token,
       std::nullopt,
       std::nullopt,
       "",
       {"fail 203"},
       std::nullopt},
      {"cancel", Answer::Cancel, 0, 0, "", {"cancel"}, std::nullopt},
      {"invalid", Answer::InvalidParams, 0, 0, "", {"fail 202"}, std::nullopt},
      {"the user's refusal", Answer::Error, 0, 0, "31730", {"cancel"}, std::nullopt},
      {"another error", Answer::Error, 0, 0, "21330", {"fail 21330"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture resets the application once per test, but this loop signs on once per row, so
    // each row needs its own reset. The peer is made after it and before signOn(), because its
    // schemes must be claimed by the time the client opens its request.
    ui::Application::shared().reset();
    LirraClientAppPeer peer(driver_, {.answer = c.answer,
                                      .promptIn = c.promptIn,
                                      .expiresIn = c.expiresIn,
                                      .errorCode = c.errorCode});
    signOn();
    ASSERT_TRUE(app_->client->ssoLoggingIn());
    ASSERT_TRUE(signOnEnded());
    // One more turn of the run loop lets a second, unwanted message arrive before the events are
    // compared as a whole.
    RunLoop::main().runFor(0);
    EXPECT_EQ(app_->events, c.events);
    EXPECT_EQ(ui::Application::shared().applicationState(), ui::ApplicationState::Active);
    EXPECT_FALSE(app_->client->ssoLoggingIn());

    ASSERT_EQ(peer.requests().size(), 1u);
    const auto& request = peer.requests()[0];
    EXPECT_EQ(request.scheme, LirraClientAppPeer::kPhoneScheme);
    EXPECT_EQ(request.clientId, kLirraPeerKey);
    EXPECT_EQ(request.redirectURI, kLirraPeerRedirect);
    // The callback is the phone scheme, a dot, the app key and "://", with nothing percent-encoded
    // left in it.
    EXPECT_EQ(request.callbackURI, "lirramicroblogsso.1234567890://");

    // The row's lifetime doubles as the flag for success: a row without one must leave the client
    // without a valid token.
    EXPECT_EQ(app_->client->isAuthValid(), c.lifetime.has_value());
    if (c.lifetime) {
      EXPECT_EQ(app_->client->accessToken(), "2.00lirraclienttoken");
      EXPECT_EQ(app_->client->userID(), "1001");
      EXPECT_EQ(app_->client->refreshToken(), "2.00lirraclientrefresh");
      // The comparison can be exact because expiry and "now" both come from the virtual clock:
      // with 3600 the difference is 3600, however long the test really takes.
      EXPECT_EQ(app_->client->expirationDate()->timeIntervalSince(Clock::now()), *c.lifetime);
    } else {
      EXPECT_FALSE(app_->client->accessToken());
    }
  }
}

TEST_F(LirraClientAppPeerTest, WithoutAnAnswerTheUsersReturnIsACancel) {
  LirraClientAppPeer peer(driver_, {.answer = LirraClientAppPeer::Answer::None});
  signOn();
  // Waits for the request and not for an event, since a silent client app causes no event.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !peer.requests().empty(); }, 5));
  // The user is in the client app, which says nothing.
  EXPECT_EQ(ui::Application::shared().applicationState(), ui::ApplicationState::Background);
  EXPECT_TRUE(app_->events.empty());
  EXPECT_TRUE(peer.answers().empty());
  // Coming back to the foreground reaches the client through didBecomeActive(), and with no answer
  // received it reports a cancel.
  ASSERT_TRUE(driver_.enterForeground());
  EXPECT_EQ(app_->events, std::vector<std::string>{"cancel"});
  EXPECT_FALSE(app_->client->ssoLoggingIn());
}

TEST_F(LirraClientAppPeerTest, ATabletAsksTheTabletAppAndADeviceWithoutTheAppNothing) {
  {
    LirraClientAppPeer peer(driver_, {});
    // Only the tablet flag differs from the real profile, and it is set before signOn() so that
    // the client sees it when it picks a scheme.
    DeviceProfile tablet = savedProfile_;
    tablet.tablet = true;
    DeviceProfile::setCurrent(tablet);
    signOn();
    ASSERT_TRUE(signOnEnded());
    ASSERT_EQ(peer.requests().size(), 1u);
    EXPECT_EQ(peer.requests()[0].scheme, LirraClientAppPeer::kPadScheme);
    EXPECT_EQ(app_->events, std::vector<std::string>{"login"});
  }
  // The tablet profile is still in force here, as only the fixture's destructor restores it; the
  // first peer went with its block.
  ui::Application::shared().reset();
  LirraClientAppPeer absent(driver_, {.installed = false});
  signOn();
  EXPECT_FALSE(app_->client->isCanLogInWithLirraClient());
  EXPECT_FALSE(app_->client->ssoLoggingIn());
  // Gives a late request or event the chance to appear before both lists are expected to be empty.
  RunLoop::main().runFor(0);
  EXPECT_TRUE(absent.requests().empty());
  EXPECT_TRUE(app_->events.empty());
}

TEST(LirraClientAppPeerAnswerTest, AnswersGoToTheCallbackWithTheirParameters) {
  using Answer = LirraClientAppPeer::Answer;
  const LirraClientAppPeer::Request request = LirraClientAppPeer::read(
      "lirramicroblogsso://"
      "login?client_id=1&redirect_uri=http%3A%2F%2Fr&callback_uri=cb.1%3A%2F%2F");
  EXPECT_EQ(request.callbackURI, "cb.1://");
  // Whole URLs are compared, so the order of the fields and their encoding are fixed too: in the
  // first row "expires_in" is left out and "prompt_in=60" stands between "uid" and
  // "refresh_token".
  const struct {
    LirraClientAppPeer::Options options;
    std::string url;
  } cases[] = {
      {{.answer = Answer::Token, .promptIn = 60, .expiresIn = std::nullopt},
       "cb.1://?access_token=2.00lirraclienttoken&uid=1001&prompt_in=60"
       "&refresh_token=2.00lirraclientrefresh"},
      {{.answer = Answer::Cancel}, "cb.1://?lmx_error_user_cancelled=1"},
      {{.answer = Answer::InvalidParams}, "cb.1://?lmx_error_invalid_params=1"},
      {{.answer = Answer::Error, .errorCode = "31730"},
       "cb.1://?error=access_denied&error_code=31730&error_uri=%2Foauth2%2Fauthorize"
       "&error_description=access%20denied"},
      {{.answer = Answer::None}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LirraClientAppPeer::answerURL(request, c.options), c.url);
}

}  // namespace
}  // namespace platform
