// The login and post glue of the Lirra engine and the Tuno session: what each message stores in
// the user defaults, which SDKUtility report it makes and which alert it shows, and which
// objects the glue keeps.
#include "publish/ZNShare/kAppShareDelegate.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "publish/ZNShare/SDKReportTestSupport.h"

namespace tidora {
namespace {

using testing::loginReport;
using testing::postReport;
using testing::SDKReport;

// Each test gets a new fixture, and so its own glue. The tests call the glue's delegate methods
// directly, so no network or real login takes part.
class ShareGlueTest : public ::testing::Test {
 protected:
  // The visible alerts are reached through a static call and are not owned by the fixture, so any
  // left over would show up in the next test's alertMessages().
  ~ShareGlueTest() override {
    for (auto& alert : platform::ui::AlertView::visibleAlerts()) {
      alert->dismissWithClickedButtonIndex(-1, false);
    }
  }

  // The half second in the expiry makes a store that rounds to whole seconds fail the comparison
  // in the login test.
  static std::shared_ptr<LMEngine> engine() {
    auto made = LMEngine::create("4820193756", "0df5c41047621dfe543e22f57676128f");
    made->setUserID("5566778899");
    made->setAccessToken("2.00glue");
    made->setExpireTime(1700007200.5);
    return made;
  }

  // Checks the title and button of each visible alert on the way, so callers need to compare only
  // the messages.
  static std::vector<std::string> alertMessages() {
    std::vector<std::string> messages;
    for (const auto& alert : platform::ui::AlertView::visibleAlerts()) {
      EXPECT_EQ(alert->title(), "");
      EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
      messages.push_back(alert->message());
    }
    return messages;
  }

  // A key that is not stored comes back as a null Value, which is how the tests recognise a
  // removed key.
  static platform::Value stored(std::string_view key) {
    return platform::UserDefaults::standard().object(key);
  }

  // Members are destroyed in reverse order, so the glue goes first and the sandbox last. The
  // destructor body runs before that, while all three still exist.
  platform::testing::ScopedSandbox sandbox_;
  testing::SDKReportRecorder reports_;
  std::shared_ptr<kAppShareDelegate> glue_ = kAppShareDelegate::create();
};

// Every engine message and what it leads to: the report, and the alert shown first.
TEST_F(ShareGlueTest, EachEngineMessageMakesItsReportAndAlert) {
  const platform::Error error("MicroblogSDKErrorDomain", 21327);
  // The reports and alerts are compared as whole lists, so an empty list demands that none appear,
  // not merely that none is expected.
  struct Case {
    const char* name;
    std::function<void(kAppShareDelegate&, LMEngine&)> message;
    bool exclusive;
    std::vector<SDKReport> reports;
    std::vector<std::string> alerts;
  };
  const Case cases[] = {
      {"already logged in, exclusive",
       [](auto& g, auto& e) { g.engineAlreadyLoggedIn(e); },
       true,
       {},
       {"请先登出！"}},
      {"already logged in", [](auto& g, auto& e) { g.engineAlreadyLoggedIn(e); }, false, {}, {}},
      {"login failed",
       [&error](auto& g, auto& e) { g.engineDidFailToLogInWithError(e, error); },
       false,
       {loginReport(false)},
       {}},
      {"authorisation expired",
       [](auto& g, auto& e) { g.engineAuthorizeExpired(e); },
       false,
       {loginReport(false)},
       {"请重新登录！"}},
      {"request failed",
       [&error](auto& g, auto& e) { g.engineRequestDidFailWithError(e, error); },
       false,
       {postReport(false)},
       {}},
      {"request succeeded with a dictionary",
       [](auto& g, auto& e) {
         g.engineRequestDidSucceedWithResult(e, platform::Value::Dictionary{{"id", 7}});
       },
       false,
       {postReport(true)},
       {}},
      {"request succeeded with an array",
       [](auto& g, auto& e) {
         // The same 7 as in the dictionary case, now in an array: the kind of container decides
         // whether a post success is reported, not its content.
         g.engineRequestDidSucceedWithResult(e, platform::Value::Array{platform::Value(7)});
       },
       false,
       {},
       {}},
      {"request succeeded with nothing",
       [](auto& g, auto& e) { g.engineRequestDidSucceedWithResult(e, platform::Value()); },
       false,
       {},
       {}},
      {"logged out", [](auto& g, auto& e) { g.engineDidLogOut(e); }, false, {}, {}},
      {"not authorised", [](auto& g, auto& e) { g.engineNotAuthorized(e); }, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder and the glue serve all the cases, so reports from the case before must go
    // first.
    reports_.clear();
    auto lirra = engine();
    lirra->setIsUserExclusive(c.exclusive);
    // The engine is never given to setAuthObject, which shows that the glue works from the
    // callback's argument and needs no kept engine.
    c.message(*glue_, *lirra);
    EXPECT_EQ(reports_.reports(), c.reports);
    EXPECT_EQ(alertMessages(), c.alerts);
    // Without this, the alert of the first case would still be visible in the second, which
    // expects none.
    for (auto& alert : platform::ui::AlertView::visibleAlerts()) {
      alert->dismissWithClickedButtonIndex(0, false);
    }
    // Checked after every case, since the defaults are shared by the whole loop and a single stray
    // write would remain.
    EXPECT_TRUE(stored(kAppShareDelegate::kLirraTokenKey).isNull()) << "only a login stores";
  }
}

TEST_F(ShareGlueTest, AnEngineLoginIsStoredBeforeItIsReported) {
  std::vector<platform::Value> seenAtReport;
  // Reads the token while the report is being delivered. Were the report made before the store,
  // this would record a null, though the checks on the defaults after the call would still pass.
  const auto token = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(SDKUtility::kNotification), nullptr, [&](const platform::Notification&) {
        seenAtReport.push_back(stored(kAppShareDelegate::kLirraTokenKey));
      });
  auto lirra = engine();
  glue_->engineDidLogIn(*lirra);
  EXPECT_EQ(reports_.reports(), std::vector<SDKReport>{loginReport(true)});
  // Has to come before the second login below, whose report would add another entry, a null one.
  EXPECT_EQ(seenAtReport, std::vector<platform::Value>{platform::Value("2.00glue")});
  EXPECT_EQ(stored("open_id_lirra"), platform::Value("5566778899"));
  EXPECT_EQ(stored("expire_date_lirra"), platform::Value(1700007200.5));

  // An engine without a session: its keys go, the expiry is its zero.
  auto empty = LMEngine::create("4820193756", "0df5c41047621dfe543e22f57676128f");
  empty->setUserID(std::nullopt);
  empty->setAccessToken(std::nullopt);
  empty->setExpireTime(0);
  // The same defaults still hold the first login, so the nulls below prove that the keys were
  // removed and not just never written.
  glue_->engineDidLogIn(*empty);
  EXPECT_TRUE(stored("token_lirra").isNull());
  EXPECT_TRUE(stored("open_id_lirra").isNull());
  EXPECT_EQ(stored("expire_date_lirra"), platform::Value(0.0));
}

TEST_F(ShareGlueTest, EachSessionMessageMakesItsReportAndALoginStoresTheKeptSession) {
  auto session = PennonOAuth::initWithAppId("100254193", {});
  session->setAccessToken("TUNOGLUE");
  session->setOpenId("OPENGLUE");
  session->setExpirationDate(platform::Date{1700086400});

  // Without a kept session a login stores nothing (and clears what was there).
  platform::UserDefaults::standard().setString(kAppShareDelegate::kTunoTokenKey, "old");
  // The "old" token put in beforehand makes the first null below a proof of removal. The call also
  // makes a success report, which is counted further down.
  glue_->pennonDidLogin();
  EXPECT_TRUE(stored("token_pennon_zone").isNull());
  EXPECT_TRUE(stored("open_id_pennon_zone").isNull());
  EXPECT_TRUE(stored("expire_date_pennon_zone").isNull());

  // The overload is picked by the pointer's class and the type is tested afterwards, so this call
  // compiles but keeps nothing.
  glue_->setAuthObject(session, kAppShareDelegate::kTypeLirraMicroblog);
  EXPECT_EQ(glue_->pennonOAuth(), nullptr) << "a session is no Lirra engine";
  glue_->setAuthObject(session, kAppShareDelegate::kTypeTunoZone);
  EXPECT_EQ(glue_->pennonOAuth(), session);
  glue_->pennonDidLogin();
  EXPECT_EQ(stored("token_pennon_zone"), platform::Value("TUNOGLUE"));
  EXPECT_EQ(stored("open_id_pennon_zone"), platform::Value("OPENGLUE"));
  EXPECT_EQ(stored("expire_date_pennon_zone"), platform::Value(platform::Date{1700086400}));
  // One report from the login without a session and one from the login with it: the outcome
  // reported does not depend on a session being kept.
  EXPECT_EQ(reports_.reports(), (std::vector<SDKReport>{loginReport(true), loginReport(true)}));

  struct Case {
    const char* name;
    std::function<void(kAppShareDelegate&)> message;
    std::vector<SDKReport> reports;
  };
  // Builds a response in which only the return code is set, the one field that addTopicResponse
  // reads.
  auto topic = [](int32_t code) {
    APIResponse response;
    response.retCode = code;
    return response;
  };
  // Both values of the cancelled flag are tried, as they must lead to the same failure report.
  // Code 7 stands for any code besides 0 and 1, and expects silence.
  const Case cases[] = {
      {"not logged in", [](auto& g) { g.pennonDidNotLogin(false); }, {loginReport(false)}},
      {"cancelled", [](auto& g) { g.pennonDidNotLogin(true); }, {loginReport(false)}},
      {"no network", [](auto& g) { g.pennonDidNotNetWork(); }, {postReport(false)}},
      {"topic added", [&](auto& g) { g.addTopicResponse(topic(0)); }, {postReport(true)}},
      {"topic refused", [&](auto& g) { g.addTopicResponse(topic(1)); }, {postReport(false)}},
      {"topic with another code", [&](auto& g) { g.addTopicResponse(topic(7)); }, {}},
      {"logged out", [](auto& g) { g.pennonDidLogout(); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Also drops the two login reports made before the loop.
    reports_.clear();
    c.message(*glue_);
    EXPECT_EQ(reports_.reports(), c.reports);
  }
  // Nothing in this test dismisses alerts, so one check at the end covers the logins and all the
  // cases.
  EXPECT_TRUE(alertMessages().empty());
}

// The glue keeps one engine and one session, each only for its own type, and lets both go with
// itself.
TEST_F(ShareGlueTest, ItKeepsOneEngineAndOneSessionForTheirTypesOnly) {
  auto first = engine();
  auto second = engine();
  auto session = PennonOAuth::initWithAppId("100254193", {});
  // The neighbours of the two valid types, 1 and 3, along with a negative one. Each is tried with
  // both overloads.
  for (int other : {0, 2, 4, -1}) {
    glue_->setAuthObject(first, other);
    glue_->setAuthObject(session, other);
  }
  EXPECT_EQ(glue_->lirraLMEngine(), nullptr);
  EXPECT_EQ(glue_->pennonOAuth(), nullptr);
  glue_->setAuthObject(first, kAppShareDelegate::kTypeTunoZone);
  EXPECT_EQ(glue_->lirraLMEngine(), nullptr) << "an engine is no Tuno session";
  glue_->setAuthObject(first, kAppShareDelegate::kTypeLirraMicroblog);
  // A second engine under the same type replaces the first, so the check below expects `second`.
  glue_->setAuthObject(second, kAppShareDelegate::kTypeLirraMicroblog);
  glue_->setAuthObject(session, kAppShareDelegate::kTypeTunoZone);
  EXPECT_EQ(glue_->lirraLMEngine(), second);
  EXPECT_EQ(glue_->pennonOAuth(), session);

  // The weak pointers are taken before the local owners are reset. From then on the glue holds the
  // only strong references, so the objects being alive shows that it retains them.
  std::weak_ptr<LMEngine> keptEngine = second;
  std::weak_ptr<PennonOAuth> keptSession = session;
  second.reset();
  session.reset();
  EXPECT_FALSE(keptEngine.expired());
  EXPECT_FALSE(keptSession.expired());
  // The fixture's pointer is the sole owner of the glue, so this destroys it and releases both
  // kept objects with it.
  glue_.reset();
  EXPECT_TRUE(keptEngine.expired());
  EXPECT_TRUE(keptSession.expired());
}

}  // namespace
}  // namespace tidora
