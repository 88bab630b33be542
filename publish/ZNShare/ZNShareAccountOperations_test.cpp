// The three web share operations: the compose page each opens on the key window (else the first
// window; with none the share fails) and lets go of once it has answered, and each one's account:
// what counts as bound, how a stored login is taken in, and what binding and unbinding do.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HostRoles.h"
#include "platform/net/Reachability.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/SDK/LirraMicroblog/LMEngine.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkBase.h"
#include "publish/ZNShare/SDK/PennonMicroblog/PenSdkOauth.h"
#include "publish/ZNShare/SDK/TunoZone/TunoRegistration.h"
#include "publish/ZNShare/SDKReportTestSupport.h"
#include "publish/ZNShare/ZNShareLirraMicroblogOperation.h"
#include "publish/ZNShare/ZNSharePennonMicroblogOperation.h"
#include "publish/ZNShare/ZNShareTunoSpaceOperation.h"

namespace tidora {
namespace {

using Page = kDailyAppSharePageViewController;
using platform::ui::StatusBarStyle;

// Start of the virtual clock. Expiry times in these tests are offsets from it, so a login stored
// with kAccountNow + 3600 stays valid through the two-second run-loop turns made here.
constexpr double kAccountNow = 1700000000;

// Each test's own home (user defaults, keychain), a virtual clock and a fresh application.
class AccountOperationTest : public ::testing::Test {
 protected:
  // The sandbox and clock members are built before this body runs, so the reset already happens
  // inside the test's own home and time.
  AccountOperationTest() { platform::ui::Application::shared().reset(); }
  // This body runs before sandbox_ and clock_ are destroyed, so delayed work such as a page
  // sliding away gets two virtual seconds to finish in this test's home instead of spilling into
  // the next test.
  ~AccountOperationTest() override {
    platform::RunLoop::main().runFor(2);
    platform::ui::Application::shared().reset();
  }

  static platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

  // A null argument leaves its key as it was, while "" stores an empty text. A test that wants a
  // key absent must therefore remove it first. The expiry is written on every call, here as text
  // and not as a date.
  static void storePennonLogin(const char* token, const char* openId) {
    if (token) defaults().setString(PenSdkOauth::kTokenKey, token);
    if (openId) defaults().setString(PenSdkOauth::kOpenIdKey, openId);
    defaults().setString(PenSdkOauth::kExpireDateKey, "7776000");
  }
  // Follows the same null rule as storePennonLogin, but the expiry is stored as a date, one hour
  // after the clock's start.
  static void storeTunoLogin(const char* token, const char* openId) {
    if (token) defaults().setString(ZNShareTunoSpaceOperation::kTokenKey, token);
    if (openId) defaults().setString(ZNShareTunoSpaceOperation::kOpenIdKey, openId);
    defaults().setDate(ZNShareTunoSpaceOperation::kExpireDateKey,
                       platform::Date{kAccountNow + 3600});
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{kAccountNow};
};

// ---- The compose page ----

class ComposePageOperationTest : public AccountOperationTest {
 protected:
  // The base constructor has already reset the application, so window_ becomes both its first
  // window and its key window. Tests that compare against "the first window" rely on that order.
  ComposePageOperationTest() {
    platform::Reachability::setOverride(platform::NetworkStatus::ReachableViaWiFi);
    window_->makeKeyAndVisible();
  }
  // The override is static state that outlives the fixture, so it has to be cleared here or later
  // tests would still see WiFi.
  ~ComposePageOperationTest() override { platform::Reachability::setOverride(std::nullopt); }

  static ZNShareData payload() {
    ZNShareData data = ZNShareData::dataWithTitle("Boosted", "Freed 120 MB", "http://app.test");
    // The pixel vector must match the size: 4 x 4 needs the 16 entries given.
    data.image = platform::ui::Image::withPixels(4, 4, std::vector<uint32_t>(16, 0xFF3366CCu));
    return data;
  }

  std::shared_ptr<platform::ui::Window> window_ =
      std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, 480));
};

// The three operations take turns on the same window. Each round must end with the page gone,
// because the check for an empty subview list would otherwise also count a page left by the round
// before.
TEST_F(ComposePageOperationTest, EachChannelOpensItsPageAndLetsGoOnceItAnswered) {
  struct Case {
    std::shared_ptr<ZNShareComposePageOperation> operation;
    const char* title;
    int channel;
  };
  const Case cases[] = {
      {ZNShareLirraMicroblogOperation::create(), "丽拉微博分享", 1},
      {ZNSharePennonMicroblogOperation::create(), "鹏农微博分享", 2},
      {ZNShareTunoSpaceOperation::create(), "Tuno空间分享", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::vector<int> statuses;
    std::vector<std::shared_ptr<void>> tags;
    // The tag's value is irrelevant: shared pointers compare by address, so the later check proves
    // that the caller's very object comes back.
    const auto tag = std::make_shared<int>(c.channel);
    c.operation->shareWithData(
        payload(), nullptr,
        [&](int status, const std::shared_ptr<void>& given) {
          statuses.push_back(status);
          tags.push_back(given);
        },
        tag);
    // Held weakly so that the test does not prolong the page's life. The expiry check further down
    // would fail if the test kept a strong pointer across the run loop.
    std::weak_ptr<Page> page = c.operation->sharePageViewController();
    ASSERT_FALSE(page.expired());
    EXPECT_EQ(page.lock()->view()->superview(), window_);
    // The operation has several bases, so the cast selects its delegate part, giving both sides of
    // the comparison the same pointer type.
    EXPECT_EQ(page.lock()->delegate().get(),
              static_cast<kDailyAppSharePageViewControllerDelegate*>(c.operation.get()));
    EXPECT_EQ(page.lock()->titleLabel()->text(), c.title);
    EXPECT_EQ(page.lock()->iShareToType(), c.channel);
    EXPECT_EQ(page.lock()->userInfo().string(kDailyAppSharePageUserInfo::kBodyText),
              "Freed 120 MB");
    EXPECT_TRUE(statuses.empty());

    // Going back answers inside this call: status 1 reaches the callback and the operation drops
    // its current page through the delegate call. The page object itself lives on until its view
    // has slid away, which is why expiry is checked only after the run loop.
    page.lock()->backwordButtonAction();
    EXPECT_EQ(statuses, std::vector<int>{1});
    EXPECT_EQ(tags, std::vector<std::shared_ptr<void>>{tag});
    EXPECT_FALSE(c.operation->sharePageViewController());
    platform::RunLoop::main().runFor(2);
    EXPECT_TRUE(page.expired()) << "let go once it slid away";
    EXPECT_TRUE(window_->subviews().empty());
    // Checked again after the slide, since finishing the removal must not report a second time.
    EXPECT_EQ(statuses, std::vector<int>{1});
  }
}

// Two shares overlap on one operation. The second takes over sharePageViewController() and clears
// the first page's delegate, while the operation's map of open pages still owns the first under
// its own serial. Each report then erases just its own entry.
TEST_F(ComposePageOperationTest, APageReplacedByALaterShareStillAnswersItsOwnShare) {
  const auto operation = ZNSharePennonMicroblogOperation::create();
  std::vector<std::string> heard;
  const auto share = [&](const std::string& name) {
    operation->shareWithData(
        payload(), nullptr,
        [&heard, name](int status, const std::shared_ptr<void>&) {
          heard.push_back(name + " " + std::to_string(status));
        },
        nullptr);
    return std::weak_ptr<Page>(operation->sharePageViewController());
  };
  const std::weak_ptr<Page> first = share("first");
  const std::weak_ptr<Page> second = share("second");
  ASSERT_FALSE(first.expired()) << "kept until it answers";
  EXPECT_EQ(operation->sharePageViewController(), second.lock());
  // With its delegate still set, the first page's removal would call back into the operation and
  // make it drop the second page, which is the current one by then.
  EXPECT_FALSE(first.lock()->delegate());

  first.lock()->backwordButtonAction();
  EXPECT_EQ(heard, std::vector<std::string>{"first 1"});
  // The first page's leaving does not take the second one away.
  EXPECT_EQ(operation->sharePageViewController(), second.lock());
  platform::RunLoop::main().runFor(2);
  EXPECT_TRUE(first.expired());

  second.lock()->backwordButtonAction();
  platform::RunLoop::main().runFor(2);
  // The extra parentheses stop the preprocessor from splitting the macro's argument at the comma
  // inside the braces.
  EXPECT_EQ(heard, (std::vector<std::string>{"first 1", "second 1"}));
  EXPECT_TRUE(second.expired());
}

// A share made while no window is key shows its page on the application's first window and
// answers from it; with no window at all nothing could show the page, and the share fails at once
// instead of never answering.
TEST_F(ComposePageOperationTest, WithoutAKeyWindowThePageUsesTheFirstWindowAndWithoutAnyItFails) {
  // Showing a second window and then clearing the key leaves two windows and no key one. The
  // window shown last differs from the first, so picking the wrong one would be noticed.
  auto& application = platform::ui::Application::shared();
  const auto later =
      std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, 480));
  later->makeKeyAndVisible();
  application.setKeyWindow(nullptr);
  // The same operations serve both rounds. The second round expects a null page, which holds
  // because the first round closed its page with the back button; a failed share does not touch
  // the stored page.
  const std::shared_ptr<ZNShareComposePageOperation> operations[] = {
      ZNShareLirraMicroblogOperation::create(), ZNSharePennonMicroblogOperation::create(),
      ZNShareTunoSpaceOperation::create()};
  struct Case {
    const char* what;
    bool anyWindow;
    std::vector<int> statusesAtOnce;
  };
  // With a window nothing is reported until the page is left, hence the empty list. Without one,
  // status 2 must have arrived by the time shareWithData returns.
  for (const Case& c : {Case{"no key window", true, {}}, Case{"no window at all", false, {2}}}) {
    if (!c.anyWindow) {
      // The test's own pointers still hold both windows, so it is the application's emptied list,
      // not their destruction, that makes the share fail.
      application.reset();
      ASSERT_TRUE(application.windows().empty());
    }
    for (const auto& operation : operations) {
      SCOPED_TRACE(::testing::Message()
                   << c.what << ", channel " << operation->getOperationName().value_or(""));
      std::vector<int> statuses;
      const auto tag = std::make_shared<int>(5);
      std::vector<std::shared_ptr<void>> tags;
      operation->shareWithData(
          payload(), nullptr,
          [&](int status, const std::shared_ptr<void>& given) {
            statuses.push_back(status);
            tags.push_back(given);
          },
          tag);
      EXPECT_EQ(statuses, c.statusesAtOnce);
      const auto page = operation->sharePageViewController();
      if (!c.anyWindow) {
        EXPECT_EQ(page, nullptr);
        // The failure path must hand back the caller's tag just as a page's answer does.
        EXPECT_EQ(tags, std::vector<std::shared_ptr<void>>{tag});
        continue;
      }
      ASSERT_NE(page, nullptr);
      EXPECT_EQ(page->view()->superview(), window_) << "the first window, not the later one";
      page->backwordButtonAction();
      EXPECT_EQ(statuses, std::vector<int>{1});
    }
  }
}

TEST_F(ComposePageOperationTest, LirraTurnsTheStatusBarDefaultOnlyUnderThatSystemLook) {
  // The profile is process-wide, so it is copied here and put back at the end. The checks in
  // between are EXPECTs, which do not return early; an ASSERT in the loop could skip the restore.
  const platform::DeviceProfile saved = platform::DeviceProfile::current();
  // Without a key window the page shows on the first window.
  platform::ui::Application::shared().setKeyWindow(nullptr);
  const struct {
    const char* version;
    StatusBarStyle style;
  } cases[] = {{"7.1", StatusBarStyle::Default},
               {"6.1", StatusBarStyle::BlackOpaque},
               {"8.0", StatusBarStyle::BlackOpaque}};
  const auto operation = ZNShareLirraMicroblogOperation::create();
  for (const auto& c : cases) {
    platform::DeviceProfile profile = saved;
    profile.systemVersion = c.version;
    platform::DeviceProfile::setCurrent(profile);
    // Each round starts from BlackOpaque, so the 7.1 row proves a change and the 6.1 and 8.0 rows
    // prove that the style was left alone, not merely carried over from the row before.
    platform::ui::Application::shared().setStatusBarStyle(StatusBarStyle::BlackOpaque);
    operation->shareWithData(payload(), nullptr, nullptr, nullptr);
    EXPECT_EQ(platform::ui::Application::shared().statusBarStyle(), c.style) << c.version;
    // Leaves the page so that the next round's share starts without a current one. The callback is
    // null here, so the answer must cope with having no listener.
    operation->sharePageViewController()->backwordButtonAction();
  }
  platform::DeviceProfile::setCurrent(saved);
}

// ---- Lirra Microblog ----

TEST_F(AccountOperationTest, LirraBindingAlwaysOpensTheConnectScreenAndUnbindingForgetsTheToken) {
  const auto operation = ZNShareLirraMicroblogOperation::create();
  std::vector<int> opened;
  // Replaces the default opener, so binding records the channel number instead of calling
  // SDKUtility::connect2OpenPlatform.
  operation->setConnectOpener([&](int channel) { opened.push_back(channel); });
  EXPECT_FALSE(operation->isAccountBinded());
  operation->bindAccount(true);
  EXPECT_EQ(opened, std::vector<int>{1});

  // A login as the connect screen leaves it: in the keychain of this home.
  const auto engine = operation->_getEngine();
  // The setters change only this engine; the save is what lets an operation created afterwards
  // find the login. The expiry lies an hour ahead of the virtual clock, so the session counts as
  // valid.
  engine->setUserID("1234567890");
  engine->setAccessToken("2.00token");
  engine->setExpireTime(kAccountNow + 3600);
  engine->saveAuthorizeDataToKeychain();
  const auto fresh = ZNShareLirraMicroblogOperation::create();
  fresh->setConnectOpener([&](int channel) { opened.push_back(channel); });
  EXPECT_TRUE(fresh->isAccountBinded());
  // A valid session is kept from one question to the next.
  EXPECT_EQ(fresh->_getEngine(), fresh->_getEngine());
  // Bound and asked to bind: the user may want another account.
  fresh->bindAccount(true);
  // Both openers append to the same list: the first 1 came from the unbound operation, the second
  // from the bound one. Opening the screen leaves the existing login in place, as the next check
  // shows.
  EXPECT_EQ(opened, (std::vector<int>{1, 1}));
  EXPECT_TRUE(fresh->isAccountBinded());

  fresh->bindAccount(false);
  EXPECT_FALSE(fresh->isAccountBinded());
  // A newly created operation has no session in memory, so this shows that the stored token is
  // gone and not just the one held by fresh.
  EXPECT_FALSE(ZNShareLirraMicroblogOperation::create()->isAccountBinded()) << "token forgotten";
  // Without a session each question makes a new engine, which reads the stored token again.
  EXPECT_NE(fresh->_getEngine(), fresh->_getEngine());
}

// ---- Pennon Microblog ----

TEST_F(AccountOperationTest, PennonTakesInAStoredLoginOnlyWithTokenAndOpenId) {
  // A null text means the key is absent and "" means it is present but empty; neither counts as a
  // login.
  struct Case {
    const char* token;
    const char* openId;
    bool bound;
  };
  const Case cases[] = {
      {"pentoken", "penid", true},
      {"", "penid", false},
      {"pentoken", nullptr, false},
      {nullptr, "penid", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.token ? c.token : "(none)") + "/" +
                 (c.openId ? c.openId : "(none)"));
    // Needed because storePennonLogin skips nulls. Without it the third row would find "penid"
    // left by the second, pair it with its own token and count as bound. The expiry key is
    // rewritten by every row, so it needs no removal.
    for (const char* key : {PenSdkOauth::kTokenKey.data(), PenSdkOauth::kOpenIdKey.data()}) {
      defaults().remove(key);
    }
    storePennonLogin(c.token, c.openId);
    const auto operation = ZNSharePennonMicroblogOperation::create();
    std::vector<int> opened;
    operation->setConnectOpener([&](int channel) { opened.push_back(channel); });
    EXPECT_EQ(operation->isAccountBinded(), c.bound);
    const auto auth = operation->_getAuth();
    // The app key and secret are expected in every row, since the session must carry them even
    // when no login was taken in.
    EXPECT_EQ(auth->appKey(), PenSdkBase::getAppKey());
    EXPECT_EQ(auth->appSecret(), PenSdkBase::getAppSecret());
    if (c.bound) {
      EXPECT_EQ(auth->openid(), c.openId);
      EXPECT_EQ(auth->expireIn(), "7776000");
    }
    // Bound and asked to bind: nothing; otherwise the connect screen.
    operation->bindAccount(true);
    // Channel 2 is opened only for the unbound rows. This differs from the Lirra operation, which
    // opens its screen even when bound.
    EXPECT_EQ(opened, c.bound ? std::vector<int>{} : std::vector<int>{2});
  }
}

TEST_F(AccountOperationTest, PennonUnbindingRemovesTheKeysAndClearsTheSession) {
  storePennonLogin("pentoken", "penid");
  const auto operation = ZNSharePennonMicroblogOperation::create();
  // Must hold first: it shows that the session took the login in, so the empty fields checked
  // after unbinding are the result of clearing.
  ASSERT_TRUE(operation->isAccountBinded());
  operation->bindAccount(false);
  for (const auto key :
       {PenSdkOauth::kTokenKey, PenSdkOauth::kOpenIdKey, PenSdkOauth::kExpireDateKey}) {
    EXPECT_TRUE(defaults().object(key).isNull()) << key;
  }
  // Removing the stored keys is not enough, because a session that kept its token in memory would
  // still count as bound.
  const auto auth = operation->_getAuth();
  EXPECT_FALSE(auth->accessToken());
  EXPECT_FALSE(auth->openid());
  EXPECT_FALSE(auth->expireIn());
  EXPECT_FALSE(operation->isAccountBinded());
  // Unbinding what was never bound changes nothing and reports nothing.
  operation->bindAccount(false);
  EXPECT_FALSE(operation->isAccountBinded());
}

// ---- Tuno Zone ----

TEST_F(AccountOperationTest, TunoRestoresOnlyAWholeLoginAndOtherwiseKeepsTheSessionAsItWas) {
  // One operation serves every row, unlike the Pennon test, so the order of the rows matters: the
  // last row can be bound only because the whole login before it was taken in.
  const auto operation = ZNShareTunoSpaceOperation::create();
  EXPECT_FALSE(operation->isAccountBinded());
  const auto auth = operation->_getAuth();
  EXPECT_EQ(auth->redirectURI(), TunoRegistration::defaultRedirectURI());
  EXPECT_EQ(auth->sessionDelegate().get(), static_cast<PennonSessionDelegate*>(operation.get()));

  struct Case {
    const char* label;
    const char* token;
    const char* openId;
    bool bound;
  };
  const Case cases[] = {
      {"empty token", "", "tunoid", false},
      {"no open id", "tunotoken", nullptr, false},
      {"whole login", "tunotoken", "tunoid", true},
      // The session keeps what it took in when the stored login goes bad later.
      {"empty token after a login", "", "tunoid", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Only the open id can be null in these rows, so it alone needs removing; otherwise the second
    // row would complete its token with the "tunoid" stored by the first.
    defaults().remove(ZNShareTunoSpaceOperation::kOpenIdKey);
    storeTunoLogin(c.token, c.openId);
    EXPECT_EQ(operation->isAccountBinded(), c.bound);
    EXPECT_EQ(operation->_getAuth(), auth) << "made once";
  }
  // The last row stored an empty token, yet the session still holds "tunotoken" from the row
  // before: an incomplete stored login does not overwrite a session.
  EXPECT_EQ(auth->accessToken(), "tunotoken");
  EXPECT_EQ(auth->openId(), "tunoid");
  EXPECT_EQ(auth->expirationDate(), platform::Date{kAccountNow + 3600});
}

TEST_F(AccountOperationTest, TunoLoginIsStoredAndReportedThenUnbindingForgetsIt) {
  const auto operation = ZNShareTunoSpaceOperation::create();
  const auto auth = operation->_getAuth();
  auth->setAccessToken("newtoken");
  auth->setOpenId("newid");
  auth->setExpirationDate(platform::Date{kAccountNow + 7200});
  // Created before the login callback so that it catches the report; its count is read again after
  // unbinding.
  testing::SDKReportRecorder reports;
  // The test calls the login callback itself. The operation then copies token, open id and expiry
  // from the session into the user defaults; 7200 differs from the 3600 used by storeTunoLogin, so
  // the date can come only from the session.
  operation->pennonDidLogin();
  EXPECT_EQ(defaults().stringForKey(ZNShareTunoSpaceOperation::kTokenKey), "newtoken");
  EXPECT_EQ(defaults().stringForKey(ZNShareTunoSpaceOperation::kOpenIdKey), "newid");
  EXPECT_EQ(defaults().dateForKey(ZNShareTunoSpaceOperation::kExpireDateKey),
            platform::Date{kAccountNow + 7200});
  ASSERT_EQ(reports.count(), 1u);
  EXPECT_EQ(reports.reports()[0].kind, SDKUtility::kClassLogin);
  EXPECT_TRUE(reports.reports()[0].success);
  // Another registry's operation takes the stored login in.
  EXPECT_TRUE(ZNShareTunoSpaceOperation::create()->isAccountBinded());

  operation->bindAccount(false);
  for (const auto key :
       {ZNShareTunoSpaceOperation::kTokenKey, ZNShareTunoSpaceOperation::kOpenIdKey,
        ZNShareTunoSpaceOperation::kExpireDateKey}) {
    EXPECT_TRUE(defaults().object(key).isNull()) << key;
  }
  // auth was fetched before unbinding, so these checks show that the existing session object is
  // cleared in place.
  EXPECT_FALSE(auth->accessToken());
  EXPECT_FALSE(auth->openId());
  EXPECT_FALSE(auth->expirationDate());
  EXPECT_FALSE(operation->isAccountBinded());
  EXPECT_EQ(reports.count(), 1u) << "unbinding reports nothing";
}

// The inner block destroys the operation while the test keeps the session. The delegate must then
// read as empty, so the session neither keeps its operation alive nor holds a dangling pointer to
// it.
TEST_F(AccountOperationTest, TunoSessionOutlivingItsOperationTellsNoOne) {
  std::shared_ptr<PennonOAuth> auth;
  {
    const auto operation = ZNShareTunoSpaceOperation::create();
    auth = operation->_getAuth();
  }
  EXPECT_FALSE(auth->sessionDelegate());
}

// Scheme, port and path are cut and the host's letter case is kept. An IPv6 host keeps its
// brackets, and its inner colons are not port separators: cutting "[::1]" at its last colon would
// leave "[:".
TEST(TunoCookieDomain, IsThePortalsHostWithoutPort) {
  const struct {
    const char* portal;
    const char* domain;
  } cases[] = {
      {"http://Tuno.Example.test", "Tuno.Example.test"},
      {"http://127.0.0.1:8080/portal/", "127.0.0.1"},
      {"https://[::1]:443", "[::1]"},
      {"https://[::1]", "[::1]"},
  };
  for (const auto& c : cases) {
    platform::HostRoles::shared().setOverride("tunoportal", c.portal);
    EXPECT_EQ(ZNShareTunoSpaceOperation::cookieDomain(), c.domain) << c.portal;
  }
  // The override sits in a shared registry and this test has no fixture to undo it, so it is
  // cleared by hand.
  platform::HostRoles::shared().clearOverride("tunoportal");
}

}  // namespace
}  // namespace tidora
