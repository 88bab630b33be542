// The application delegate's push side against the maker's peer: the token's registration, the
// message id sent once, a message on screen as a queued alert and one opened from outside, the
// message's actions, and the deregistration.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AppDriver.h"
#include "src/common/APN/APNSHelper.h"
#include "src/common/AppDelegate.h"
#include "src/common/ZNApp.h"
#include "tools/peers/MakerServicePeer.h"

namespace tidora {
namespace {

using platform::FakeRequest;
using platform::MakerServicePeer;
using platform::Value;
using platform::ui::AlertView;
using platform::ui::Application;

// Upper limit for one wait on the registration queue. Each such wait ends as soon as nothing is
// pending, so a larger value only delays a failure.
constexpr double kWait = 5.0;
const std::string kPushPath(MakerServicePeer::kPushDevice);
// Already in the hex form that a registration sends, so tests hand it straight to saveDeviceToken.
// Raw bytes go through receiveToken instead.
constexpr char kToken[] = "00ab10ff";

// Each test starts with a launched application whose delegate sends to the local peer. A token can
// come in through receiveToken, which registers it, or through saveDeviceToken, which only stores
// it. Tests then read what was sent from the peer and what was kept from the user defaults.
class AppDelegatePushTest : public ::testing::Test {
 protected:
  // The delegate is in place before the launch, so that the launch reaches it. A failed assertion
  // here skips the test's body, but TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(peer_.isRunning());
    Application::shared().reset();
    peer_.pointRoles(platform::HostRoles::shared());
    platform::HostRoles::shared().setOverride("appstore", "https://store.example.test/");
    ZNApp::currentApp().initialize();
    delegate_ = std::make_shared<AppDelegate>(AppDelegate::Screens{});
    // The observer writes into this fixture, which is why TearDown empties the queue before the
    // members go.
    delegate_->setRegistrationObserver(
        [this](const QuestRequest&, bool succeeded) { outcomes_.push_back(succeeded); });
    Application::shared().setDelegate(delegate_);
    ASSERT_TRUE(driver_.launch());
  }

  // The application, the alerts, the queue and the host roles are shared by the whole process, so
  // anything left here would reach the next test. Cancelling comes before the wait, so that the
  // wait is for operations to end and not for their answers.
  void TearDown() override {
    for (const auto& alert : AlertView::visibleAlerts()) alert->cancel();
    APNSHelper::Instance().cancelAllOperations();
    platform::RunLoop::main().runUntil([] { return APNSHelper::Instance().pendingCount() == 0; },
                                       kWait);
    Application::shared().reset();
    platform::HostRoles::shared().clearOverrides();
  }

  // The registrations the push host received, once the queue is done.
  std::vector<FakeRequest> registrations() {
    // An EXPECT, because gtest's fatal assertions need a function returning void. After a time-out
    // the failure is recorded and the requests received so far are still returned.
    EXPECT_TRUE(platform::RunLoop::main().runUntil(
        [] { return APNSHelper::Instance().pendingCount() == 0; }, kWait));
    return peer_.requestsFor(kPushPath);
  }

  // The token is set first because the registration call is what makes the application hand it to
  // the delegate. Settling does not stand for the end of the sending; callers wait for that
  // through registrations().
  void receiveToken(platform::Data token) {
    Application::shared().setRemoteNotificationDeviceToken(std::move(token));
    Application::shared().registerForRemoteNotificationTypes(
        platform::ui::kRemoteNotificationTypeAlert);
    driver_.settle();
  }

  // An absent key gives nullopt, which the tests tell apart from a stored empty text.
  std::optional<std::string> stored(const char* key) {
    return platform::UserDefaults::standard().stringForKey(key);
  }

  // The one alert on screen; null when there is not exactly one.
  std::shared_ptr<AlertView> shownAlert() {
    const auto alerts = AlertView::visibleAlerts();
    return alerts.size() == 1 ? alerts[0] : nullptr;
  }

  // Declared first, so it is built before the peer, the driver and the delegate and destroyed
  // after them.
  platform::testing::ScopedSandbox home_;
  MakerServicePeer peer_;
  platform::ui::AppDriver driver_;
  std::shared_ptr<AppDelegate> delegate_;
  // One entry for each outcome the delegate reports, in the order reported, true for success.
  std::vector<bool> outcomes_;
};

TEST_F(AppDelegatePushTest, TheTokenIsRegisteredAsLowerCaseHexThenStored) {
  platform::Data token(32);
  // Byte i is i * 8 + 7: 0x07, 0x0f, 0x17 and so on up to 31 * 8 + 7 = 255, 0xff, so no value
  // overflows. The first two need a leading zero and many need letters, which shows both the
  // padding and the lower case.
  for (size_t i = 0; i < token.size(); ++i) token[i] = static_cast<uint8_t>(i * 8 + 7);
  receiveToken(token);
  const std::vector<FakeRequest> sent = registrations();
  ASSERT_EQ(sent.size(), 1u);
  const std::string hex = "070f171f272f373f474f575f676f777f878f979fa7afb7bfc7cfd7dfe7eff7ff";
  EXPECT_EQ(stored(AppDelegate::kDeviceTokenKey), hex);
  ZNApp& app = ZNApp::currentApp();
  // The whole form is compared, so an extra field fails the test as a missing one does. "msgid" is
  // sent even with no message id stored, as an empty text.
  FakeRequest::Params expected = {
      {"alert", "1"},
      {"appflag", "zudovaz"},
      {"badge", "1"},
      {"channel", std::to_string(app.appChannel())},
      {"devicemodel", app.deviceModel()},
      {"devicename", ZNApp::machineName()},
      {"devicetoken", hex},
      {"deviceuid", app.deviceID()},
      {"deviceversion", ZNApp::systemVersion()},
      {"enable", "1"},
      {"idfa", ZNApp::advertisingIdentifier()},
      {"isow", "0"},
      {"lan", ZNApp::currentLanguage()},
      {"msgid", ""},
      {"sound", "1"},
      {"timerangeend", "24:00:00"},
      {"timerangestart", "00:00:00"},
      {"version", app.appVersion()},
  };
  EXPECT_EQ(sent[0].form, expected);
  EXPECT_EQ(outcomes_, std::vector<bool>{true});
}

TEST_F(AppDelegatePushTest, ATokenOfNoBytesRegistersNothing) {
  receiveToken({});
  // The condition is never true, so the loop runs for the full 0.2 s and gives an unwanted
  // registration time to appear. registrations() alone would return at once on an empty queue.
  platform::RunLoop::main().runUntil([] { return false; }, 0.2);
  EXPECT_TRUE(registrations().empty());
  EXPECT_EQ(stored(AppDelegate::kDeviceTokenKey), std::nullopt);
}

TEST_F(AppDelegatePushTest, ALaunchByPushSendsItsIdOnceWithTheNextRegistration) {
  // The id may come as text or as a number; both must be stored as the text "42".
  for (const Value& id : {Value("42"), Value(int64_t{42})}) {
    SCOPED_TRACE(platform::Value(id).isString() ? "text id" : "number id");
    peer_.clearRequests();
    delegate_->handleLaunchRemoteNotification(Value::Dictionary{{"i", id}});
    EXPECT_EQ(stored(AppDelegate::kRemoteMessageIdKey), "42");
    // The byte 0xab becomes "ab", the same token activeAPNS is given next, so two registrations of
    // one device follow each other. The first takes the stored id and removes it; the second finds
    // none. In the second round the token is already known and is registered all the same.
    receiveToken(platform::Data{0xab});
    delegate_->activeAPNS("ab");
    const std::vector<FakeRequest> sent = registrations();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].formValue("msgid"), "42");
    EXPECT_EQ(sent[1].formValue("msgid"), "") << "the id is sent once";
    EXPECT_EQ(stored(AppDelegate::kRemoteMessageIdKey), std::nullopt);
  }
}

TEST_F(AppDelegatePushTest, AMessageOnScreenWaitsAsAnAlertAndOnlyDetailActs) {
  const Value payload =
      Value::Dictionary{{"aps", Value::Dictionary{{"alert", "Hi"}}},
                        {"i", "42"},
                        {"u", Value::Dictionary{{"t", 1}, {"url", "http://127.0.0.1/x"}}}};
  struct Case {
    const char* answer;
    int buttonIndex;
    std::vector<std::string> opened;
    std::vector<std::string> msgids;  // of the registrations sent
  };
  const Case cases[] = {
      {"cancel", 0, {}, {}},
      {"detail", 1, {"http://127.0.0.1/x"}, {"42"}},
  };
  // Stored up front so that the Details answer has a device to register. The user defaults keep it
  // through both rounds.
  delegate_->saveDeviceToken(kToken);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // The reset drops the addresses opened so far. The delegate is then set again and launched,
    // since the message has to reach it in a running application.
    Application::shared().reset();
    Application::shared().setDelegate(delegate_);
    ASSERT_TRUE(driver_.launch());
    peer_.clearRequests();
    Application::shared().setApplicationIconBadgeNumber(3);

    driver_.receiveRemoteNotification(payload);
    EXPECT_EQ(Application::shared().applicationIconBadgeNumber(), 0);
    // The cast checks that the alert is the queued kind, which also carries the userContext read
    // below.
    auto alert = std::dynamic_pointer_cast<UIAlertView2>(shownAlert());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), ZNApp::currentApp().appName());
    EXPECT_EQ(alert->message(), "Hi");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Cancel");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Details");
    EXPECT_EQ(UIAlertView2::queueLength(), 1);
    EXPECT_TRUE(Application::shared().openedURLs().empty()) << "nothing acts before the answer";

    ASSERT_TRUE(alert->answer(c.buttonIndex));
    EXPECT_EQ(Application::shared().openedURLs(), c.opened);
    // The context is released after either answer, not just after Details.
    EXPECT_TRUE(alert->userContext().isNull());
    std::vector<std::string> msgids;
    // After Cancel nothing was sent and the loop does not run, so the list stays empty. After
    // Details it holds "42" once, which checks the number of registrations as well as the id.
    for (const FakeRequest& r : registrations()) {
      EXPECT_EQ(r.formValue("devicetoken"), kToken);
      msgids.push_back(r.formValue("msgid"));
    }
    EXPECT_EQ(msgids, c.msgids);
  }
}

// Opening the address does not depend on a token, but the registration does. The id therefore
// stays in the user defaults until a token arrives and the next registration can carry it.
TEST_F(AppDelegatePushTest, DetailWithoutAStoredTokenSendsNothingAndKeepsTheId) {
  driver_.receiveRemoteNotification(
      Value::Dictionary{{"aps", Value::Dictionary{{"alert", "Hi"}}},
                        {"i", "42"},
                        {"u", Value::Dictionary{{"t", 1}, {"url", "http://127.0.0.1/x"}}}});
  auto alert = shownAlert();
  ASSERT_NE(alert, nullptr);
  ASSERT_TRUE(alert->answer(1));
  EXPECT_EQ(Application::shared().openedURLs(), std::vector<std::string>{"http://127.0.0.1/x"});
  platform::RunLoop::main().runUntil([] { return false; }, 0.2);
  EXPECT_TRUE(registrations().empty()) << "a registration naming no device was sent";
  EXPECT_EQ(stored(AppDelegate::kRemoteMessageIdKey), "42");

  receiveToken(platform::Data{0x01, 0x02});
  const std::vector<FakeRequest> sent = registrations();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].formValue("devicetoken"), "0102");
  EXPECT_EQ(sent[0].formValue("msgid"), "42");
}

TEST_F(AppDelegatePushTest, AMessageOpenedFromOutsideActsAtOnceWithoutRecordingItsId) {
  // With a token stored a registration would be possible, so finding none at the end shows that
  // this path does not ask for one.
  delegate_->saveDeviceToken(kToken);
  // Being in the background is what separates this case from a message on screen, which would wait
  // as an alert.
  ASSERT_TRUE(driver_.enterBackground());
  Application::shared().setApplicationIconBadgeNumber(2);
  driver_.tapRemoteNotification(
      Value::Dictionary{{"aps", Value::Dictionary{{"alert", "Hi"}}},
                        {"i", "42"},
                        {"u", Value::Dictionary{{"t", 2}, {"appid", "123"}}}});
  EXPECT_EQ(Application::shared().openedURLs(),
            std::vector<std::string>{"itms-apps://store.example.test/app/id123?mt=8"});
  EXPECT_EQ(shownAlert(), nullptr);
  EXPECT_EQ(Application::shared().applicationIconBadgeNumber(), 0);
  EXPECT_EQ(stored(AppDelegate::kRemoteMessageIdKey), std::nullopt);
  EXPECT_TRUE(registrations().empty());
}

// The action is handed to the delegate directly, with no alert between. Type 1 opens "url" exactly
// as given, escapes included; type 2 builds a store link from "appid". Both the type and the app
// id may be text or a number, but a text app id must be digits only.
TEST_F(AppDelegatePushTest, OnlyWellFormedActionsOpenAnything) {
  const std::string store = "itms-apps://store.example.test/app/id";
  struct Case {
    const char* name;
    Value action;  // the payload's "u"; null leaves it out
    std::string opened;
  };
  const Case cases[] = {
      {"address", Value::Dictionary{{"t", 1}, {"url", "https://example.test/a?b=c%20d"}},
       "https://example.test/a?b=c%20d"},
      {"type as text", Value::Dictionary{{"t", "1"}, {"url", "http://example.test/"}},
       "http://example.test/"},
      {"store page", Value::Dictionary{{"t", 2}, {"appid", "123"}}, store + "123?mt=8"},
      {"app id as a number", Value::Dictionary{{"t", 2}, {"appid", 456}}, store + "456?mt=8"},
      {"no action", Value(), ""},
      {"action not a dictionary", Value("t=1"), ""},
      {"no type", Value::Dictionary{{"url", "http://example.test/"}}, ""},
      {"another type", Value::Dictionary{{"t", 3}, {"url", "http://example.test/"}}, ""},
      {"no address", Value::Dictionary{{"t", 1}}, ""},
      {"address with a space", Value::Dictionary{{"t", 1}, {"url", "http://exa mple.test/"}}, ""},
      {"address with a bad escape", Value::Dictionary{{"t", 1}, {"url", "http://e.test/%zz"}}, ""},
      {"no URL at all", Value::Dictionary{{"t", 1}, {"url", "hello"}}, ""},
      {"address as a number", Value::Dictionary{{"t", 1}, {"url", 7}}, ""},
      {"no app id", Value::Dictionary{{"t", 2}}, ""},
      {"app id not a number", Value::Dictionary{{"t", 2}, {"appid", "12ab"}}, ""},
      {"app id empty", Value::Dictionary{{"t", 2}, {"appid", ""}}, ""},
      {"app id negative", Value::Dictionary{{"t", 2}, {"appid", "-5"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the addresses opened by the row before, so each row is compared with its own result
    // alone.
    Application::shared().reset();
    Value::Dictionary payload;
    if (!c.action.isNull()) payload.emplace("u", c.action);
    delegate_->processsRemoteNotification(payload);
    const auto& opened = Application::shared().openedURLs();
    // An empty expected text stands for an empty list, not for a list holding an empty address, so
    // opening "" would fail too.
    EXPECT_EQ(opened,
              c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened});
  }
}

TEST_F(AppDelegatePushTest, AMessageOnScreenWithoutAnAlertShowsNothing) {
  struct Case {
    const char* name;
    Value payload;
    int badgeAfter;
  };
  // A dictionary under "aps" clears the badge from 4 to 0 even when no alert can be shown. The
  // first row's own badge of 1 is not applied.
  const Case cases[] = {
      {"no alert", Value::Dictionary{{"aps", Value::Dictionary{{"badge", 1}}}}, 0},
      {"alert not text",
       Value::Dictionary{{"aps", Value::Dictionary{{"alert", Value::Dictionary{{"body", "x"}}}}}},
       0},
      // Without "aps" the message is none of the app's business: the badge stays.
      {"no aps", Value::Dictionary{{"i", "42"}}, 4},
      {"aps not a dictionary", Value::Dictionary{{"aps", "Hi"}}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each row, because the first two rows leave it at 0.
    Application::shared().setApplicationIconBadgeNumber(4);
    driver_.receiveRemoteNotification(c.payload);
    EXPECT_EQ(shownAlert(), nullptr);
    EXPECT_EQ(Application::shared().applicationIconBadgeNumber(), c.badgeAfter);
    EXPECT_TRUE(Application::shared().openedURLs().empty());
    EXPECT_EQ(stored(AppDelegate::kRemoteMessageIdKey), std::nullopt);
  }
}

TEST_F(AppDelegatePushTest, TheDeregistrationSendsTheStoredToken) {
  delegate_->deactiveAPNS();
  platform::RunLoop::main().runUntil([] { return false; }, 0.2);
  EXPECT_TRUE(registrations().empty()) << "nothing to deregister without a token";

  delegate_->saveDeviceToken(kToken);
  delegate_->deactiveAPNS();
  const std::vector<FakeRequest> sent = registrations();
  ASSERT_EQ(sent.size(), 1u);
  // A deregistration goes to the same path as a registration. It differs by "enable" being "0" and
  // by a time range that ends where it starts, and it leaves out the message id and the fields
  // describing the device.
  EXPECT_EQ(sent[0].form, (FakeRequest::Params{{"appflag", "zudovaz"},
                                               {"version", ZNApp::currentApp().appVersion()},
                                               {"devicetoken", kToken},
                                               {"badge", "1"},
                                               {"alert", "1"},
                                               {"sound", "1"},
                                               {"timerangestart", "00:00:00"},
                                               {"timerangeend", "00:00:00"},
                                               {"enable", "0"}}));
  EXPECT_TRUE(outcomes_.empty()) << "the deregistration's outcome is nobody's business";
}

}  // namespace
}  // namespace tidora
