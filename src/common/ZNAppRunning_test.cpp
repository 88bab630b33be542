// The framework object while the app runs: the launch finishing with the hot update against a
// fake service, the heart beat under the virtual clock, the application's notifications, the
// crash report, and the live messages with their alert.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/FakeServer.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationNotifications.h"
#include "publish/ZNCommon/Extensions/NSString+Base64.h"
#include "publish/ZNCommon/UIAlertView2.h"
#include "src/common/ZNApp.h"
#include "tools/peers/ZipBuilder.h"

namespace tidora {
namespace {

namespace fs = std::filesystem;
using platform::FakeRequest;
using platform::FakeResponse;
using platform::Value;

// Every test's virtual clock starts here, so the times that ZNApp records and compares do not
// depend on the machine's clock.
constexpr double kNow = 1700000000;

// Gives the XML as a string, so that one value can serve as a file, a zip entry or a response
// body. The serializer's result is dereferenced unchecked, so pass a value that a property list
// can hold.
std::string plistText(const Value& value) {
  const auto bytes = platform::serializePropertyList(value, platform::PlistFormat::Xml);
  return std::string(bytes->begin(), bytes->end());
}

// A failed ASSERT leaves just this helper: the test is marked as failed, but its caller runs on.
void writePlist(const fs::path& file, const Value& value) {
  ASSERT_TRUE(platform::createDirectories(file.parent_path()));
  ASSERT_TRUE(platform::writeFileAtomically(file, plistText(value)));
}

// A launched application and a framework object with a bundle of its own and a hot update of
// its own, under the virtual clock, without network unless a test says otherwise.
class ZNAppRunningTest : public ::testing::Test {
 protected:
  // The bundle is on disk and named as the main one before ZNApp is built, and update_ is handed
  // over before a test can call launch().
  ZNAppRunningTest() {
    platform::ui::Application::shared().reset();
    platform::Reachability::setOverride(platform::NetworkStatus::NotReachable);
    writeBundle(Value::Dictionary{{"appid", 42}, {"appchannel", 5}});
    app_ = std::make_unique<ZNApp>();
    app_->setLightUpdate(&update_);
  }
  // app_ goes first, while the bundle, the sandbox and update_ that it may use are still there;
  // the process-wide settings are put back after that.
  ~ZNAppRunningTest() override {
    app_.reset();
    platform::ui::Application::shared().reset();
    platform::Reachability::setOverride(std::nullopt);
    platform::Bundle::setMainPath({});
    // Alerts a test left up go with it.
    for (const auto& alert : platform::ui::AlertView::visibleAlerts()) alert->cancel();
  }

  // A second call overwrites both files in the same folder. The bundle version stays 2.3.1 and
  // just znapp.info varies; the path is set last, when the files are complete.
  void writeBundle(const Value& info) {
    bundle_.write("Info.plist", plistText(Value::Dictionary{{"CFBundleVersion", "2.3.1"}}));
    bundle_.write("znapp.info", plistText(info));
    platform::Bundle::setMainPath(bundle_.path());
  }

  fs::path configFile() const {
    return platform::Sandbox::caches() / ZNApp::kRemoteConfigFolder / ZNApp::kRemoteConfigFileName;
  }
  fs::path liveMessage() const { return platform::Sandbox::documents() / "livemessage"; }

  // Runs the launch up to the point before the app is active. Tests that need the heart beat go on
  // with driver_.becomeActive(), and one that needs another bundle has to write it before this
  // call.
  void launch() {
    app_->initialize();
    app_->preFinishLaunching();
    driver_.launch();
  }

  // Members are destroyed in reverse order, so the sandbox and the clock outlast update_, app_ and
  // driver_.
  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{kNow};
  platform::testing::ScopedTempDir bundle_;
  LightUpdate update_;
  std::unique_ptr<ZNApp> app_;
  platform::ui::AppDriver driver_;
};

// Follows three ticks: the one at activation and two beats. Steps with a long interval drop out of
// the list until they are due again, while update, livemessage and userdefaults appear in all
// three.
TEST_F(ZNAppRunningTest, TheFirstTickRunsEveryStepInOrderAndLaterTicksKeepTheirIntervals) {
  writePlist(configFile(), Value::Dictionary{{"options", Value::Dictionary{}}});
  launch();
  EXPECT_EQ(app_->launchCount(), 1u);
  EXPECT_TRUE(app_->isLightUpdateEnable());

  driver_.becomeActive();
  // Becoming active ticks at once, without waiting for the first beat, and with no earlier run on
  // record all five steps are due.
  EXPECT_EQ(app_->lastTickSteps(), (std::vector<std::string>{"update", "livemessage", "newversion",
                                                             "remoteconfig", "userdefaults"}));
  // The livemessage step just schedules the check; the check itself waits for the run loop to
  // turn.
  EXPECT_TRUE(app_->hasPendingLiveMessageCheck());
  const uint64_t ticks = app_->heartTickCount();

  platform::RunLoop::main().runFor(ZNApp::kHeartBeatSeconds);
  EXPECT_EQ(app_->heartTickCount(), ticks + 1);
  EXPECT_EQ(app_->lastTickSteps(),
            (std::vector<std::string>{"update", "livemessage", "userdefaults"}));
  // After two beats remoteconfig is back, so its interval is longer than one beat and no longer
  // than two. newversion is still not due.
  platform::RunLoop::main().runFor(ZNApp::kHeartBeatSeconds);
  EXPECT_EQ(app_->lastTickSteps(),
            (std::vector<std::string>{"update", "livemessage", "remoteconfig", "userdefaults"}));

  // After resigning and becoming active twice, one timer beats.
  for (int i = 0; i < 2; ++i) {
    // Each resigning has to stop the timer. A timer left over from an earlier round would beat
    // beside the new one, and the count below would grow by more than three.
    driver_.resignActive();
    EXPECT_FALSE(app_->isHeartBeating());
    driver_.becomeActive();
    EXPECT_TRUE(app_->isHeartBeating());
  }
  // Read after the loop, because becoming active can tick by itself and those ticks must not count
  // as beats.
  const uint64_t before = app_->heartTickCount();
  platform::RunLoop::main().runFor(ZNApp::kHeartBeatSeconds * 3);
  EXPECT_EQ(app_->heartTickCount(), before + 3);

  // While inactive nothing beats.
  driver_.resignActive();
  // Three more beats' time passes, yet the count stays at the before + 3 reached while active.
  platform::RunLoop::main().runFor(ZNApp::kHeartBeatSeconds * 3);
  EXPECT_EQ(app_->heartTickCount(), before + 3);
}

// Calls onTimerHeartTick() by hand and moves just the clock, so each tick's moment is exact.
// Counted from the first tick, the three calls come at -600, 20 and 60 seconds.
TEST_F(ZNAppRunningTest, AClockSetBackHoldsTheStepsUntilItPassesTheirTimesAgain) {
  launch();
  driver_.becomeActive();
  clock_->advance(-600);
  app_->onTimerHeartTick();
  // A tick with nothing due leaves an empty list, not the steps of the tick before it.
  EXPECT_TRUE(app_->lastTickSteps().empty());
  // -600 + 620 puts the clock 20 seconds after the first tick: enough for livemessage, too soon
  // for update.
  clock_->advance(620);
  app_->onTimerHeartTick();
  EXPECT_EQ(app_->lastTickSteps(), (std::vector<std::string>{"livemessage"}));
  // Now 60 seconds after the first tick, update is due too, and livemessage is due again 40
  // seconds after its last run.
  clock_->advance(40);
  app_->onTimerHeartTick();
  EXPECT_EQ(app_->lastTickSteps(), (std::vector<std::string>{"update", "livemessage"}));
}

// The context file is deleted before resigning and again before terminating, so finding it
// afterwards proves that this very notification had it written.
TEST_F(ZNAppRunningTest, TheApplicationsNotificationsReachTheirHandlers) {
  launch();
  driver_.becomeActive();
  EXPECT_TRUE(app_->isHeartBeating());
  platform::removeItem(platform::Sandbox::documents() / "znapp.context");
  driver_.resignActive();
  EXPECT_FALSE(app_->isHeartBeating());
  EXPECT_TRUE(platform::fileExists(platform::Sandbox::documents() / "znapp.context"));

  // Lets the check that the first tick scheduled run out. Otherwise a pending check after the time
  // change could still be the old one.
  platform::RunLoop::main().runFor(2);
  EXPECT_FALSE(app_->hasPendingLiveMessageCheck());
  EXPECT_TRUE(driver_.significantTimeChange());
  EXPECT_TRUE(app_->hasPendingLiveMessageCheck());

  platform::removeItem(platform::Sandbox::documents() / "znapp.context");
  driver_.terminate();
  EXPECT_TRUE(platform::fileExists(platform::Sandbox::documents() / "znapp.context"));
}

// Takes the whole path of a hot update: znapp.info names a manifest, the manifest's branch passes
// its filter, the zip is fetched and unpacked under Caches, and the remote configuration is loaded
// from there.
TEST_F(ZNAppRunningTest, TheLaunchSetsTheHotUpdateUpFromTheInfoFile) {
  // Lifts the fixture's NotReachable for this test; the fixture's destructor clears the override.
  platform::Reachability::setOverride(platform::NetworkStatus::ReachableViaWiFi);
  platform::FakeServer server;
  const std::string zip =
      platform::makeZip(
          {{"remoteconfig.plist",
            plistText(Value::Dictionary{
                {"options", Value::Dictionary{{ZNApp::kStatisticsUploadIntervalOption, 900}}}})},
           {"pkgversion", plistText(Value::Dictionary{{"version", "1.0.0.1"}})}})
          .value_or("");
  server.route("GET", "/cfg.zip", [zip](const FakeRequest&) { return FakeResponse::text(zip); });
  const Value manifest = Value::Dictionary{
      {"protocolversion", 2},
      {"version", "1.0.0.1"},
      {"branchs",
       Value::Array{Value::Dictionary{
           {"path", "$(caches)/com.pellam.ios.remoteconfig"},
           {"url", server.url("/cfg.zip")},
           {"filter", stringByBase64Encode("znapp.appChannel == 5 AND app.appid == '42' AND "
                                           "@@{$(caches)/com.pellam.ios.remoteconfig}@@.version "
                                           "< '1.0.0.1'")}}}}};
  server.route("GET", "/cfg.plist",
               [manifest](const FakeRequest&) { return FakeResponse::text(plistText(manifest)); });
  // Replaces the fixture's bundle, as the addresses are known only once the server runs. Of the
  // three entries just cfg is usable: never has an interval of 0 and the last one has no name.
  writeBundle(Value::Dictionary{
      {"appid", 42},
      {"appchannel", 5},
      {"lightupdate",
       Value::Array{
           Value::Dictionary{
               {"name", "cfg"}, {"url", server.url("/cfg.plist")}, {"mininterval", 3600}},
           Value::Dictionary{{"name", "never"}, {"url", server.url("/never")}, {"mininterval", 0}},
           Value::Dictionary{{"url", server.url("/nameless")}, {"mininterval", 60}}}}});

  launch();
  ASSERT_TRUE(platform::RunLoop::main().runUntil([this] { return !update_.isChecking(); }, 30));
  // The installed configuration is loaded as soon as it is in.
  platform::RunLoop::main().runUntil([this] { return !app_->remoteConfig().isNull(); }, 5);
  // 900 is the option inside the zip, so this value shows that the package was unpacked and read,
  // not merely downloaded.
  EXPECT_EQ(app_->statisticsUploadMinInterval(), 900u);
  // The exact list also shows what was not asked for: neither the entry with interval 0 nor the
  // one without a name reached the server.
  std::vector<std::string> paths;
  for (const FakeRequest& request : server.requests()) paths.push_back(request.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/cfg.plist", "/cfg.zip"}));
  EXPECT_EQ(update_.state()["cfg"]["lastVersion"], Value("1.0.0.1"));
}

// The launch leaves a context for version 2.3.1 in the sandbox. A second object then starts under
// version 2.4, finds the older version there and has one change to announce.
TEST_F(ZNAppRunningTest, AVersionChangeIsAnnouncedOnceAfterTheLaunch) {
  launch();
  int notices = 0;
  auto observer = platform::NotificationCenter::defaultCenter().addObserver(
      ZNApp::kNeedResetConfigNotification, nullptr,
      [&notices](const platform::Notification&) { ++notices; });
  app_->postFinishLaunching();
  EXPECT_EQ(notices, 0) << "a new install is no version change";

  bundle_.write("Info.plist", plistText(Value::Dictionary{{"CFBundleVersion", "2.4"}}));
  // The folder's path is the same as before, so it is cleared and then set again for the changed
  // Info.plist.
  platform::Bundle::setMainPath({});
  platform::Bundle::setMainPath(bundle_.path());
  ZNApp upgraded;
  upgraded.setLightUpdate(&update_);
  upgraded.initialize();
  upgraded.postFinishLaunching();
  // The second call must add nothing: the notice is used up by the first, and the count stays at
  // 1.
  upgraded.postFinishLaunching();
  EXPECT_EQ(notices, 1);
}

TEST_F(ZNAppRunningTest, TheCrashReportGoesToTheDebugLog) {
  void* const frames[] = {reinterpret_cast<void*>(0x1000), reinterpret_cast<void*>(0xbeef)};
  const std::string report = app_->uncaughtException(frames);
  // Compared as a whole, so the headings, the padding after iOS: and the frames as plain
  // lower-case hexadecimal without leading zeros are all fixed.
  EXPECT_EQ(report, "\n====Environment====\nDevice: " + app_->deviceModel() + "\niOS:    " +
                        ZNApp::systemVersion() + "\n\n====Stack====\n0x1000\n0xbeef\n");
  const auto log = platform::readFileString(platform::Sandbox::documents() / "zndbg.log");
  ASSERT_TRUE(log);
  EXPECT_NE(log->find("====Stack====\n0x1000\n0xbeef"), std::string::npos);

  // Of 50 frames the report keeps 40. All have the same address, so counting its lines counts the
  // frames.
  std::vector<void*> many(50, reinterpret_cast<void*>(0x10));
  const std::string cut = app_->uncaughtException(many);
  size_t lines = 0;
  for (size_t at = cut.find("0x10\n"); at != std::string::npos; at = cut.find("0x10\n", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 40u);
}

// A known symbol gives a value equal to its own name. An unknown or empty one gives null and does
// not echo the text.
TEST(ZNAppSymbolsTest, ThePlatformsNamesByTheirSymbols) {
  for (const char* name :
       {"UIApplicationDidBecomeActiveNotification",
        "UIApplicationSignificantTimeChangeNotification", "UIApplicationLaunchOptionsURLKey"}) {
    EXPECT_EQ(ZNApp::getUIKitSymbol(name), Value(name));
  }
  EXPECT_TRUE(ZNApp::getUIKitSymbol("UIApplicationSomethingElse").isNull());
  EXPECT_TRUE(ZNApp::getUIKitSymbol("").isNull());
}

// ---- Live messages ------------------------------------------------------------------------------

Value message(const std::string& title) {
  // The title is repeated in the text and in the address, so a test can tell from any of the three
  // which entry was chosen. Entries hold five keys; a test for incomplete ones erases one.
  return Value::Dictionary{{"title", title},
                           {"text", "text of " + title},
                           {"button_ok_title", "Open"},
                           {"button_ok_cancel", "Later"},
                           {"button_ok_url", "http://example.invalid/" + title}};
}

class ZNAppLiveMessageTest : public ZNAppRunningTest {
 protected:
  // Removing the whole folder also removes the already.show marker, so each delivery starts as not
  // yet shown. Without a version the pkgversion file is left out.
  void deliver(const Value& messages, std::optional<std::string> version) {
    platform::removeItem(liveMessage());
    writePlist(liveMessage() / "msg.plist", messages);
    if (version) writePlist(liveMessage() / "pkgversion", Value::Dictionary{{"version", *version}});
  }
  void setLanguage(const std::string& language) {
    platform::UserDefaults::standard().setObject("AppleLanguages", Value::Array{language});
  }
};

// Each delivery holds the same three entries; just the user's language changes which one is told
// to the delegate.
TEST_F(ZNAppLiveMessageTest, EachMessageShowsOnceInTheUsersLanguage) {
  auto delegate = std::make_shared<ZNAppDelegate>();
  std::vector<ZNAppLiveMessage> told;
  delegate->newLiveMessageWithId = [&told](const ZNAppLiveMessage& m) { told.push_back(m); };
  app_->setDelegate(delegate);
  const Value messages = Value::Dictionary{
      {"zh-Hans", message("hans")}, {"zh", message("zh")}, {"default", message("default")}};
  struct Case {
    const char* language;
    const char* title;
  };
  // zh-Hans has an entry of its own, en has none and falls back to default, and zh-Hant-HK is
  // shortened until zh matches.
  for (const Case& c : {Case{"zh-Hans", "hans"}, Case{"en", "default"}, Case{"zh-Hant-HK", "zh"}}) {
    setLanguage(c.language);
    deliver(messages, "1.0.0.3");
    told.clear();
    // This only schedules the check, so the run loop has to pass the delay before the delegate
    // hears of the message.
    app_->tryCheckLiveMessage();
    platform::RunLoop::main().runFor(ZNApp::kLiveMessageDelaySeconds);
    ASSERT_EQ(told.size(), 1u) << c.language;
    EXPECT_EQ(told[0].title, c.title);
    // The id is the package version with its dots turned into underscores.
    EXPECT_EQ(told[0].messageId, "1_0_0_3");
    EXPECT_EQ(told[0].okUrl, std::string("http://example.invalid/") + c.title);
    // Shown once, also after a restart.
    EXPECT_FALSE(app_->doCheckLiveMessage());
    // A new object has no memory of the message, so its refusal must come from what was left on
    // disk.
    ZNApp restarted;
    EXPECT_FALSE(restarted.doCheckLiveMessage());
  }

  // The folder at "0.0.0.0": a package without its version file.
  deliver(Value::Dictionary{{"default", message("bare")}}, std::nullopt);
  const auto bare = app_->doCheckLiveMessage();
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->messageId, "0_0_0_0");
}

// Entries that cannot be shown are settled as well: the marker is written although no alert
// appears, so the same package is not taken up again.
TEST_F(ZNAppLiveMessageTest, AnIncompleteEntryIsDroppedAndCountsAsShown) {
  Value incomplete = message("x");
  incomplete.erase("button_ok_url");
  deliver(Value::Dictionary{{"default", incomplete}}, "2");
  EXPECT_FALSE(app_->doCheckLiveMessage());
  EXPECT_TRUE(platform::fileExists(liveMessage() / "already.show"));
  EXPECT_EQ(UIAlertView2::queueLength(), 0);

  deliver(Value::Dictionary{{"ja", message("ja")}}, "3");  // no entry for "en", no default
  setLanguage("en");
  EXPECT_FALSE(app_->doCheckLiveMessage());
  // deliver() removed the marker of the first package, so this one was written for the second.
  EXPECT_TRUE(platform::fileExists(liveMessage() / "already.show"));

  platform::removeItem(liveMessage());
  EXPECT_FALSE(app_->doCheckLiveMessage());
}

// Without a delegate ZNApp puts up its own alert. Button 0 is the cancel button and opens nothing;
// button 1 opens the message's address.
TEST_F(ZNAppLiveMessageTest, TheOwnAlertOpensTheAddressOnlyForOk) {
  launch();
  auto& application = platform::ui::Application::shared();
  application.addInstalledURLScheme("http");
  struct Case {
    int button;
    size_t opened;
  };
  // Gives the two deliveries the versions 1.0 and 2.0, so the second does not repeat the first
  // one's id.
  int version = 0;
  for (const Case& c : {Case{0, 0}, Case{1, 1}}) {
    deliver(Value::Dictionary{{"default", message("m" + std::to_string(c.button))}},
            std::to_string(++version) + ".0");
    const size_t before = application.openedURLs().size();
    ASSERT_TRUE(app_->doCheckLiveMessage());
    const auto alerts = platform::ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    // The raw pointer stays valid after the answer has taken the alert down, because alerts still
    // owns it.
    auto* alert = dynamic_cast<UIAlertView2*>(alerts[0].get());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "m" + std::to_string(c.button));
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Later");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Open");
    EXPECT_EQ(alert->selectorPrefix(), std::optional<std::string>("alertLiveMessage"));
    EXPECT_TRUE(alert->answer(c.button));
    EXPECT_EQ(application.openedURLs().size(), before + c.opened);
    EXPECT_TRUE(alert->userContext().isNull()) << "taken by the answer";
  }
  // The last address belongs to m1, so the one opened was that of the message answered with Open.
  EXPECT_EQ(application.openedURLs().back(), "http://example.invalid/m1");
}

}  // namespace
}  // namespace tidora
