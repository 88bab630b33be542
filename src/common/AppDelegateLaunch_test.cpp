// The start-up order, one row per kind of launch: every service the launch starts is a hook that
// writes its step into a trace, on the main thread with the whole seconds since the launch
// began, and the background job's steps into a trace of their own. The switches are real,
// fetched from the maker's peer on 127.0.0.1 under the virtual clock, so the first start
// without an answer shows how long the window waits.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "src/common/APN/APNSHelper.h"
#include "src/common/AppDelegate.h"
#include "src/common/CommomURL.h"
#include "src/common/RemoteSwitchConfig.h"
#include "tools/peers/MakerServicePeer.h"

namespace tidora {
namespace {

using platform::Value;
using platform::ui::Application;
using platform::ui::LocalNotification;
using Log = std::vector<std::string>;

constexpr double kStart = 1717236000.0;
constexpr char kNewsUrl[] = "http://127.0.0.1/news";

class NamedScreen : public platform::ui::ViewController {
 public:
  explicit NamedScreen(std::string name) { setTitle(std::move(name)); }
};

enum class Switches { kStored, kNone };

struct LaunchCase {
  const char* name;
  Switches switches;
  uint32_t channel;
  bool peerAnswers;  // the switch request is answered at once (else held past the wait)
  platform::ui::LaunchOptions options;
  std::optional<double> lastCleanAgo;  // seconds since the last storage clean, none when empty
  bool endQuickBoost;
  Log main;  // "step at N s", the main thread's trace
  Log job;   // the background start-up job's steps, in order
  const char* root;
  size_t switchRequests;
  std::optional<std::string> registeredMessageId;  // the push registration's "msgid"
};

void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }

platform::ui::LaunchOptions byReminder() {
  platform::ui::LaunchOptions options;
  LocalNotification reminder;
  reminder.userInfo = Value::Dictionary{{"type", "alarmClock"}, {"subtype", int64_t{0}}};
  options.localNotification = reminder;
  return options;
}

platform::ui::LaunchOptions byPush() {
  platform::ui::LaunchOptions options;
  options.remoteNotification = Value::Dictionary{
      {"aps", Value::Dictionary{{"alert", "news"}}},
      {"i", "42"},
      {"u", Value::Dictionary{{"t", int64_t{1}}, {"url", kNewsUrl}}},
  };
  return options;
}

platform::ui::LaunchOptions byQuickBoostUrl() {
  platform::ui::LaunchOptions options;
  options.url = AppDelegate::kBoostNowURL;
  return options;
}

const Log kPrologue = {"fill file removed at 0 s", "fill-file removal on crash installed at 0 s",
                       "boosted state reset at 0 s", "framework object and statistics at 0 s"};
const Log kJob = {"ad configuration", "plans' statistics", "low-memory reminder on",
                  "plans registered"};

Log withPrologue(const Log& rest) {
  Log all = kPrologue;
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

const LaunchCase kCases[] = {
    {"RegularWithStoredSwitches", Switches::kStored, 0, true, {}, std::nullopt, false,
     withPrologue({"memory-boost screen at 0 s", "storage-clean screen at 0 s",
                   "chat app nt5d0e3b7a91f2c648 at 0 s", "activation ping at 0 s",
                   "reminder handed over: none at 0 s", "daily activity at 0 s",
                   "storage badge at 0 s", "badges refreshed at 1 s", "blacklist check at 2 s",
                   "device-table check at 5 s"}),
     kJob, "storage-clean screen", 0, ""},
    {"FirstWithAnAnswer", Switches::kNone, 0, true, {}, std::nullopt, false,
     withPrologue({"memory-boost screen at 0 s", "storage-clean screen at 0 s",
                   "chat app nt5d0e3b7a91f2c648 at 0 s", "activation ping at 0 s",
                   "reminder handed over: none at 0 s", "daily activity at 0 s",
                   "storage badge at 0 s", "badges refreshed at 1 s", "blacklist check at 2 s",
                   "device-table check at 5 s"}),
     kJob, "storage-clean screen", 1, ""},
    // The window waits for the switches for 2 s, then opens on the memory-boost screen; every
    // later step moves with it.
    {"FirstWithoutNetwork", Switches::kNone, 0, false, {}, std::nullopt, false,
     withPrologue({"memory-boost screen at 2 s", "chat app nt5d0e3b7a91f2c648 at 2 s",
                   "activation ping at 2 s", "reminder handed over: none at 2 s",
                   "daily activity at 2 s", "storage badge at 2 s", "badges refreshed at 3 s",
                   "blacklist check at 4 s", "device-table check at 7 s"}),
     kJob, "memory-boost screen", 1, ""},
    // A channel build stores the defaults without asking.
    {"ChannelBuild", Switches::kNone, 7, true, {}, std::nullopt, false,
     withPrologue({"memory-boost screen at 0 s", "storage-clean screen at 0 s",
                   "chat app nt5d0e3b7a91f2c648 at 0 s", "activation ping at 0 s",
                   "reminder handed over: none at 0 s", "daily activity at 0 s",
                   "storage badge at 0 s", "badges refreshed at 1 s", "blacklist check at 2 s",
                   "device-table check at 5 s"}),
     kJob, "storage-clean screen", 0, ""},
    // A storage clean yesterday shows no storage badge.
    {"ByReminder", Switches::kStored, 0, true, byReminder(), 86400.0, false,
     withPrologue({"memory-boost screen at 0 s", "storage-clean screen at 0 s",
                   "chat app nt5d0e3b7a91f2c648 at 0 s", "activation ping at 0 s",
                   "reminder handed over: alarmClock at 0 s", "daily activity at 0 s",
                   "badges refreshed at 1 s", "blacklist check at 2 s",
                   "device-table check at 5 s"}),
     kJob, "storage-clean screen", 0, ""},
    // The message's address is opened, and its id goes with the registration that follows.
    {"ByPush", Switches::kStored, 0, true, byPush(), std::nullopt, false,
     withPrologue({"memory-boost screen at 0 s", "storage-clean screen at 0 s",
                   "chat app nt5d0e3b7a91f2c648 at 0 s", "activation ping at 0 s",
                   "reminder handed over: none at 0 s", "daily activity at 0 s",
                   std::string("opened ") + kNewsUrl + " at 0 s",
                   "storage badge at 0 s", "badges refreshed at 1 s", "blacklist check at 2 s",
                   "device-table check at 5 s"}),
     kJob, "storage-clean screen", 0, "42"},
    // Only the framework object, the statistics and the day's activity, and nothing more once
    // the boost has ended and the main screens are back.
    {"QuickBoost", Switches::kStored, 0, true, byQuickBoostUrl(), std::nullopt, true,
     withPrologue({"daily activity at 0 s", "quick-boost screen at 0 s",
                   "storage-clean screen at 0 s", "memory-boost screen at 0 s"}),
     {}, "storage-clean screen", 0, std::nullopt},
};

class LaunchOrderTest : public ::testing::TestWithParam<LaunchCase> {
 protected:
  void SetUp() override {
    Application::shared().reset();
    ASSERT_TRUE(peer_.isRunning());
    peer_.pointRoles(platform::HostRoles::shared());
    Application::shared().setRemoteNotificationDeviceToken(platform::Data{0xab, 0xcd});
  }

  void TearDown() override {
    Application::shared().reset();
    delegate_.reset();
    platform::RunLoop::main().setBackgroundGrace(5.0);
    platform::RunLoop::main().setSelfLimitedGrace(30.0);
    platform::RunLoop::main().runUntil([] { return false; }, 0);
    platform::HostRoles::shared().clearOverrides();
  }

  // The main thread's steps with the whole seconds since the launch began; other threads' go
  // to the job's trace. An address the launch opened since the last step is written first.
  void note(const std::string& step) {
    if (!platform::isMainThread()) {
      std::lock_guard lock(jobMutex_);
      job_.push_back(step);
      return;
    }
    noteWhatHappened();
    const long seconds = std::lround(platform::Clock::now().secondsSince1970 - start_);
    main_.push_back(step + " at " + std::to_string(seconds) + " s");
  }

  void noteWhatHappened() {
    const auto& opened = Application::shared().openedURLs();
    while (urlsSeen_ < opened.size()) note("opened " + opened[urlsSeen_++]);
  }

  void makeDelegate(const LaunchCase& c) {
    if (c.switches == Switches::kStored) {
      ASSERT_TRUE(RemoteSwitchConfig(Value::Dictionary{{"i.s.c", true}})
                      .saveToFile(RemoteSwitchConfigManager::getConfigFile()));
    }
    const uint32_t channel = c.channel;
    switches_ = std::make_unique<RemoteSwitchConfigManager>(
        [channel] { return RemoteSwitchAppFacts{"2.3.1", "en", "", channel, false}; });

    AppDelegate::Screens screens;
    const auto screen = [this](const std::string& name) {
      return [this, name]() -> std::shared_ptr<platform::ui::ViewController> {
        note(name);
        return std::make_shared<NamedScreen>(name);
      };
    };
    screens.memoryBoost = screen("memory-boost screen");
    screens.storageClean = screen("storage-clean screen");
    screens.quickBoost = screen("quick-boost screen");
    screens.removeFillFile = [this] { note("fill file removed"); };
    screens.installFillFileCleanup = [this] { note("fill-file removal on crash installed"); };
    screens.resetBoostedState = [this] { note("boosted state reset"); };
    screens.prepareQVStat = [this] { note("framework object and statistics"); };
    screens.trackUserActivity = [this] { note("daily activity"); };
    screens.remoteSwitches = [this]() -> RemoteSwitchConfigManager& { return *switches_; };
    screens.checkBlackListVersion = [this] { note("blacklist check"); };
    screens.checkDeviceTable = [this] { note("device-table check"); };
    screens.registerChatApp = [this](const std::string& id) { note("chat app " + id); };
    screens.startActivationPing = [this] { note("activation ping"); };
    screens.loadAppLists = [this] { appListsOnOwnThread_ = !platform::isMainThread(); };
    screens.launchedByReminder = [this](const LocalNotification* reminder) {
      const std::string* type = reminder ? reminder->userInfo["type"].stringPtr() : nullptr;
      note("reminder handed over: " + (type ? *type : std::string("none")));
    };
    screens.requestAdConfig = [this] { note("ad configuration"); };
    screens.reportAlarmStatus = [this] { note("plans' statistics"); };
    screens.setLowMemAlertOnIfNil = [this] {
      note("low-memory reminder on");
      return true;
    };
    screens.registerAllNotifications = [this] { note("plans registered"); };
    delegate_ = std::make_shared<AppDelegate>(std::move(screens));
    Application::shared().setDelegate(delegate_);
  }

  std::string shownScreen() const {
    auto navigation = std::dynamic_pointer_cast<platform::ui::NavigationController>(
        delegate_->window()->rootViewController());
    return navigation ? navigation->topViewController()->title() : "none";
  }

  static std::string messageIdOf(const platform::FakeRequest& request) {
    if (const auto* part = request.part("msgid")) return part->content;
    return request.formValue("msgid");
  }

  platform::testing::ScopedSandbox home_;
  platform::testing::ScopedVirtualClock clock_{kStart};
  platform::MakerServicePeer peer_;
  platform::ui::AppDriver driver_;
  std::unique_ptr<RemoteSwitchConfigManager> switches_;
  double start_ = kStart;
  Log main_;
  std::mutex jobMutex_;
  Log job_;
  size_t urlsSeen_ = 0;
  std::atomic<int> appListsOnOwnThread_{-1};
  std::shared_ptr<AppDelegate> delegate_;
};

TEST_P(LaunchOrderTest, ServicesStartInTheirOrder) {
  const LaunchCase& c = GetParam();
  // Without network the switch request is held far past the wait, on a server of its own that
  // drops it once the window is open. While it is held, the launch's wait may move the virtual
  // clock after a short real grace; after that the request must have ended, since a grace that
  // short would also let the clock run ahead of the start-up job and the push registration
  // whenever the machine is slow to run them.
  std::optional<platform::FakeServer> unanswered;
  if (!c.peerAnswers) {
    unanswered.emplace();
    ASSERT_TRUE(unanswered->isRunning());
    unanswered->route("GET", std::string(platform::MakerServicePeer::kRemoteSwitches),
                      [](const platform::FakeRequest&) {
                        platform::FakeResponse held = platform::FakeResponse::text("{}");
                        held.delaySeconds = 60.0;
                        held.hangUp = true;
                        return held;
                      });
    platform::HostRoles::shared().setOverride(std::string(CommomURL::kServiceRole),
                                              unanswered->baseUrl());
    // The held request has a time-out of its own, which would hold the clock too.
    platform::RunLoop::main().setBackgroundGrace(0.005);
    platform::RunLoop::main().setSelfLimitedGrace(0.005);
  }
  auto& defaults = platform::UserDefaults::standard();
  defaults.setBool(AppDelegate::kStorageCleanFlagKey, true);
  defaults.setBool(AppDelegate::kMemoryCleanFlagKey, true);
  if (c.lastCleanAgo) {
    defaults.setDate(AppDelegate::kStorageLastRunDateKey,
                     platform::Date{kStart - *c.lastCleanAgo});
  }
  LocalNotification keepOpen;
  keepOpen.fireDate = platform::Date{kStart + 5 * 86400};
  keepOpen.userInfo = Value::Dictionary{{"type", AppDelegate::kKeepOpen5DaysType}};
  Application::shared().scheduleLocalNotification(keepOpen);
  auto& center = platform::NotificationCenter::defaultCenter();
  auto storageBadge = center.addObserver(AppDelegate::kStorageShowBadgeNotification, nullptr,
                                         [this](const platform::Notification&) {
                                           note("storage badge");
                                         });
  auto memoryBadge = center.addObserver("memory_hideBadge", nullptr,
                                        [this](const platform::Notification&) {
                                          note("badges refreshed");
                                        });

  makeDelegate(c);
  ASSERT_TRUE(driver_.launch(c.options));
  size_t switchRequests = 0;
  if (unanswered) {
    switchRequests = unanswered->requestCount();
    unanswered.reset();
    peer_.pointRoles(platform::HostRoles::shared());
    platform::RunLoop::main().setBackgroundGrace(5.0);
    platform::RunLoop::main().setSelfLimitedGrace(30.0);
  }
  if (c.endQuickBoost) delegate_->switchToOldViewController();
  platform::RunLoop::main().runFor(10.0);
  ASSERT_TRUE(platform::RunLoop::main().runUntil(
      [] { return APNSHelper::Instance().pendingCount() == 0; }, 5.0));
  noteWhatHappened();

  EXPECT_EQ(main_, c.main);
  EXPECT_EQ(job_, c.job);
  EXPECT_EQ(shownScreen(), c.root);
  switchRequests += peer_.requestsFor(platform::MakerServicePeer::kRemoteSwitches).size();
  EXPECT_EQ(switchRequests, c.switchRequests);
  if (c.channel != 0) {
    EXPECT_EQ(switches_->config().config(),
              Value(Value::Dictionary{{"i.s.a", true}, {"i.s.c", true}}));
  }

  const bool regular = !c.options.url;
  EXPECT_EQ(appListsOnOwnThread_.load(), regular ? 1 : -1);
  EXPECT_EQ(defaults.boolForKey(AppDelegate::kStorageCleanFlagKey), !regular);
  EXPECT_EQ(defaults.boolForKey(AppDelegate::kMemoryCleanFlagKey), !regular);
  EXPECT_EQ(Application::shared().scheduledLocalNotifications().size(), regular ? 0u : 1u);
  const auto registrations = peer_.requestsFor(platform::MakerServicePeer::kPushDevice);
  if (c.registeredMessageId) {
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(messageIdOf(registrations[0]), *c.registeredMessageId);
  } else {
    EXPECT_TRUE(registrations.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Launches, LaunchOrderTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tidora
