// The application delegate: it owns the one window and the navigation controllers of the two
// main screens (memory boost and storage clean), answers the screen-switching requests, and runs
// the quick-boost mode: when the app is opened with the URL kBoostNowURL, the quick-boost screen
// replaces the window's root for the length of one boost, after which the normal screens come
// back.
//
// The screens themselves live in a library above this one, so the delegate makes them through
// factories its creator registers, and learns whether a clean or a scan is running through the
// interfaces of MainScreenProgress.h.
//
// It also keeps the device registered with the maker's push service (APNSHelper) and plays push
// messages: one arriving while the app is on screen waits in the alert queue, one the user opened
// from outside acts at once, opening a web address or an app's page in the store.
//
// When the app becomes active it refreshes the badges; when it leaves the screen it puts two
// keep-open reminders, which bring the user back after five or ten days away, and returning
// cancels them. A low-memory reminder or a memory reminder plan opened from outside brings the
// memory-boost screen forward.
//
// The regular launch starts the app's services around its screens in a fixed order: the remote
// switches (waited for at most kSwitchWaitSeconds), the window, the checks and pings, the app
// lists and the background start-up job. Most of those services live in libraries above this
// one or talk to the network, so they come in through hooks the creator fills; an empty hook
// starts nothing. A quick-boost launch starts the framework object and the statistics only.
// Main thread only, unless a method or a hook says otherwise.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/ui/Application.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/LocalNotification.h"
#include "publish/ZNCommon/UIAlertView2.h"
#include "src/common/HttpQuestHepler.h"
#include "src/common/ScreenSwitching.h"

namespace platform::ui {
class NavigationController;
class View;
class ViewController;
class Window;
}  // namespace platform::ui

namespace tidora {

class RemoteSwitchConfigManager;

class AppDelegate : public platform::ui::ApplicationDelegate,
                    public ScreenSwitching,
                    public AlertView2Owner,
                    public std::enable_shared_from_this<AppDelegate> {
 public:
  // The home-screen shortcut opens the app with this URL.
  static constexpr char kBoostNowURL[] = "vantrel-ktidora://boostnow";
  // User default: when the quick boost last started (a date); the result rules read it to decide
  // whether to advertise the shortcut again.
  static constexpr char kBoostNowLastRunDateKey[] = "boostnow.lastrundate";
  // Where the tip stands over each busy screen's view, and how it comes and goes.
  static constexpr platform::ui::Rect kTipFrameOverStorageClean =
      platform::ui::Rect::make(34, 290, 252, 30);
  static constexpr platform::ui::Rect kTipFrameOverMemoryBoost =
      platform::ui::Rect::make(34, 208, 252, 30);
  static constexpr double kTipFadeInSeconds = 1.5;
  static constexpr double kTipShownSeconds = 2.0;
  static constexpr double kTipFadeOutSeconds = 0.5;
  // User defaults of the push side: the device token as lower-case hex, and the id of the last
  // push message the app was launched by or the user opened from its alert, sent once with the
  // next registration.
  static constexpr char kDeviceTokenKey[] = "General.DeviceToken";
  static constexpr char kRemoteMessageIdKey[] = "remote.msgId";
  // The selector prefix of the alert that shows a push message.
  static constexpr char kRemoteNotificationAlertPrefix[] = "alertReceiveRemoteNotification";

  // The launch's waits: for the first switches, and the checks that keep out of the first
  // screen's way (the badges wait kDidBecomeActiveDelaySeconds).
  static constexpr double kSwitchWaitSeconds = 2.0;
  static constexpr double kBlackListCheckDelay = 2.0;
  static constexpr double kDeviceTableCheckDelay = 5.0;
  // The chat app's id for this app.
  static constexpr char kChatAppId[] = "nt5d0e3b7a91f2c648";
  // User defaults the screens set while they clean or boost; every regular launch clears them.
  static constexpr char kStorageCleanFlagKey[] = "Tidora_StorageClean";
  static constexpr char kMemoryCleanFlagKey[] = "Tidora_MemoryClean";
  // The last storage clean (a date); the storage badge shows when there was none or it is older
  // than kStorageBadgeAgeSeconds.
  static constexpr char kStorageLastRunDateKey[] = "scLastRunDate";
  static constexpr double kStorageBadgeAgeSeconds = 172800;
  static constexpr char kStorageShowBadgeNotification[] = "storage_showBadge";

  using ScreenFactory = std::function<std::shared_ptr<platform::ui::ViewController>()>;
  using TipFactory =
      std::function<std::shared_ptr<platform::ui::View>(const platform::ui::Rect& frame)>;

  // What the delegate makes and asks. Every factory answers a new object each call.
  struct Screens {
    // The memory-boost screen (root of its navigation controller); implements
    // MemoryBoostProgress.
    ScreenFactory memoryBoost;
    // The storage-clean screen; implements StorageCleanProgress.
    ScreenFactory storageClean;
    // The quick-boost screen.
    ScreenFactory quickBoost;
    // The tip shown over a busy screen instead of a quick boost, at `frame`.
    TipFactory noTapBoostTip;
    // Whether the storage module is shown; empty reads the remote switch "i.s.c" of
    // remoteSwitches.
    std::function<bool()> showsStorageModule;
    // Removes the fill file an interrupted storage clean may have left; run first at every
    // launch and again when the app is about to end. May be empty.
    std::function<void()> removeFillFile;
    // Returns the boost engine's callers to live figures; run at every launch, before any
    // screen exists. May be empty.
    std::function<void()> resetBoostedState;
    // The memory figures the memory badge is judged by, used and free bytes. Empty reads
    // nothing, which shows no memory badge.
    std::function<void(uint64_t& used, uint64_t& freeMem)> memoryFigures;
    // The background fetch's two chores: the low-memory reminder, then the icon badge. May be
    // empty.
    std::function<void()> popLowMemoryAlert;
    std::function<void()> highlightBadgeValue;
    // Registers the reminder plans' notifications anew. May be empty.
    std::function<void()> registerAllNotifications;
    // Hands a reminder-plan notification to the plans, with whether the user opened it from
    // outside the app. May be empty.
    std::function<void(const platform::ui::LocalNotification& notification, bool background)>
        chargePlanNotification;
    // Starts the update of the URL-scheme library; empty updates the environment's library.
    std::function<void()> updateUrlSchemeLibrary;
    // Removes the fill file when the process dies of an uncaught exception, until the framework
    // object's own handler takes over; installed by every launch. May be empty.
    std::function<void()> installFillFileCleanup;
    // Starts the framework object and the statistics; both launches, before anything else.
    std::function<void()> prepareQVStat;
    // Records the day's activity in the statistics; both launches.
    std::function<void()> trackUserActivity;
    // The switches the regular launch asks for while none are stored, waits for, and reads.
    // Empty: the process's manager is read, and nothing is asked for or waited for.
    std::function<RemoteSwitchConfigManager&()> remoteSwitches;
    // The blacklist's version check, kBlackListCheckDelay after the switch wait.
    std::function<void()> checkBlackListVersion;
    // The device-model table's check, kDeviceTableCheckDelay after the window.
    std::function<void()> checkDeviceTable;
    // Registers the app with the chat app under `appId`.
    std::function<void(const std::string& appId)> registerChatApp;
    // The activation ping, sent until one was answered.
    std::function<void()> startActivationPing;
    // Loads and caches the app lists; runs on a thread of its own.
    std::function<void()> loadAppLists;
    // Hands the reminder the user opened to launch the app (null for none) to the reminder
    // plans.
    std::function<void(const platform::ui::LocalNotification* reminder)> launchedByReminder;
    // The background start-up job's services, called in this order on the job's thread before
    // registerAllNotifications: the ad configuration's request, one statistics event per
    // enabled reminder plan, and the low-memory reminder turned on when it was never set
    // (answers whether it is on).
    std::function<void()> requestAdConfig;
    std::function<void()> reportAlarmStatus;
    std::function<bool()> setLowMemAlertOnIfNil;
  };

  explicit AppDelegate(Screens screens);
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;
  ~AppDelegate() override;

  // ---- Application events ----

  // Every launch first shows the status bar, asks for background fetches as often as allowed,
  // removes a left fill file, installs its removal on a crash and resets the boosted state.
  // Then a launch by kBoostNowURL makes the window without a root and starts the framework
  // object and the statistics only; the URL then arrives through openURL. Any other launch is
  // the regular launch (startRegularMode and the services after it). Always true.
  bool didFinishLaunchingWithOptions(const platform::ui::LaunchOptions& options) override;
  // Removes a fill file that a storage clean still has on disk.
  void willTerminate() override;
  // kBoostNowURL starts the quick-boost mode (startBoostNowMode); on system version 7 every URL
  // also sets the light status bar. Always true.
  bool openURL(const std::string& url, const std::string& sourceApplication,
               const platform::Value& annotation) override;

  // The system's answer to the push registration: the token as two lower-case hex digits per
  // byte is registered (activeAPNS), then stored (saveDeviceToken). A token of no bytes does
  // neither.
  void didRegisterForRemoteNotifications(const platform::Data& deviceToken) override;
  // A failed token request is left to the next start, which asks again.
  void didFailToRegisterForRemoteNotifications(const std::string& error) override {}
  // A push message while the app runs. Not active (the user opened it from outside): it acts at
  // once (processsRemoteNotification). Active: a message whose "aps" carries an "alert" text is
  // queued as an alert titled with the app's name, with the buttons "cancel" and "detail"
  // (alertReceiveRemoteNotification); without "aps" nothing more happens. The icon badge is
  // then cleared, except for an active message without "aps".
  void didReceiveRemoteNotification(const platform::Value& payload) override;

  // ---- Launch ----

  // The switches asked for while none are stored, a wait of at most kSwitchWaitSeconds while
  // the request runs (the main loop turning in 0.1-s slices), the blacklist check scheduled,
  // then the window with its main screens.
  void startRegularMode();
  // Starts loading the app lists on a new thread.
  void kickOffAppsLoader();
  // The background start-up job, on the thread it is called on: the ad configuration, the
  // reminder plans' statistics, the low-memory reminder's switch (recorded when on), the
  // reminder plans registered again, the storage badge posted on the main thread when the last
  // storage clean is older than kStorageBadgeAgeSeconds or never happened, and the keep-open
  // reminders cancelled.
  void finishLaunchingInBackground();
  // True while the background start-up job runs. Any thread. The delegate waits for it to end
  // before it goes, since the job uses the hooks.
  bool isFinishingLaunchingInBackground() const;

  // ---- Push ----

  // The launch by a push message, which the start-up hands over: its id "i", when there is one,
  // is stored for the next registration, the launch is counted in the statistics, and the
  // message acts (processsRemoteNotification).
  void handleLaunchRemoteNotification(const platform::Value& payload);
  // Stores `token` under kDeviceTokenKey.
  void saveDeviceToken(const std::string& token);
  // Sends the registration form for `token` with the stored message id, then forgets the id, so
  // it is sent once. An empty token sends nothing and keeps the id for the registration after
  // the next token.
  void activeAPNS(const std::string& token);
  // Sends the deregistration for the stored token; nothing when none is stored. Its outcome is
  // ignored.
  void deactiveAPNS();
  // The registration's outcome. Nothing to do: a failed registration is tried again at the next
  // token or opened message. Both tell the registration observer.
  void activeAPNSuccess(const QuestRequest& request);
  void activeAPNFailed(const QuestRequest& request);
  // The message's action "u": "t" 1 opens the address "url", "t" 2 the store page of the app
  // "appid" (a whole number). Anything else, an address that is no URL or an app id that is no
  // number opens nothing.
  void processsRemoteNotification(const platform::Value& payload);
  // The answer to the push alert: only "detail" (button 1) acts, storing the message's id and
  // registering the stored token at once, so the id reaches the service, then acting on the
  // message. The alert's context is cleared either way.
  void alertReceiveRemoteNotification(UIAlertView2& alert, int buttonIndex);
  // The registration form for `token` (the fields the push host expects, with the stored
  // message id or "").
  static platform::Value::Dictionary registrationForm(const std::string& token);

  // Told of each registration's outcome, with the finished request (its form under the user
  // info's "reqDate") and whether the host took it. For the command line; may be empty.
  using RegistrationObserver = std::function<void(const QuestRequest& request, bool succeeded)>;
  void setRegistrationObserver(RegistrationObserver observer) {
    registrationObserver_ = std::move(observer);
  }

  // ---- Switch requests ----

  // Nothing while the storage module is hidden. A module shown after the launch made no
  // storage-clean screen (the switches came late) gets its screen made now.
  void switchToStorageClean() override;
  // Nothing when no memory-boost screen exists yet.
  void switchToMemBoost() override;
  // The app was running when the quick boost started (the old root is a navigation
  // controller): that one is popped to its root and the storage-clean screen (module shown) or
  // the memory-boost screen becomes the root again. Otherwise both main screens are made anew
  // and the root ends as the storage-clean screen, or the memory-boost screen when the module
  // is hidden.
  void switchToOldViewController() override;

  // ---- Window and screens ----

  // Makes the window with the main screen's bounds, keeps it and makes it key and visible,
  // without a root.
  void makeWindow();
  // Makes the memory-boost screen in a new navigation controller, which becomes the root when
  // the storage module is hidden.
  void initMemoryCleaningViewController();
  // Makes the storage-clean screen in a new navigation controller, which becomes the root.
  void initStorageCleanViewController();

  // The quick-boost request: nothing when the quick-boost screen already is the root; the tip
  // over a running storage clean or memory scan, which goes on; else the quick-boost screen
  // becomes the root (the previous root kept as oldController()) and the date is stored under
  // kBoostNowLastRunDateKey.
  void startBoostNowMode();

  const std::shared_ptr<platform::ui::Window>& window() const { return window_; }
  const std::shared_ptr<platform::ui::NavigationController>& memBoostNavigationController() const {
    return memBoostNavigation_;
  }
  const std::shared_ptr<platform::ui::NavigationController>& storageCleanNavigationController()
      const {
    return storageCleanNavigation_;
  }
  // The root at the moment the last quick-boost request arrived; null after a quick-boost
  // launch.
  const std::shared_ptr<platform::ui::ViewController>& oldController() const {
    return oldController_;
  }

  // ---- Activation, background and local notifications ----

  // The types ("type" of the user info) of the two keep-open reminders, the low-memory
  // reminder and the reminder plans' notifications.
  static constexpr char kKeepOpen10DaysType[] = "notify.keep_open_when_charging10Days";
  static constexpr char kKeepOpen5DaysType[] = "notify.keep_open_when_charging5Days";
  static constexpr char kLowMemoryAlertType[] = "background.guide.low.memory.alert";
  static constexpr char kAlarmClockType[] = "alarmClock";
  // How far ahead the keep-open reminders are put when the app leaves the screen; each fires
  // at kKeepOpenTime local time on the day that far ahead.
  static constexpr double kKeepOpen10DaysSeconds = 864000;
  static constexpr double kKeepOpen5DaysSeconds = 432000;
  static constexpr char kKeepOpenTime[] = "21:30";
  static constexpr char kKeepOpenSound[] = "sound1.caf";
  // The badges are refreshed this long after the app becomes active, once the screens have
  // settled.
  static constexpr double kDidBecomeActiveDelaySeconds = 1.0;

  // The application's own activation and resignation do nothing: the badges are refreshed by
  // didBecomeActiveLater, which the launch and the return to the foreground schedule.
  void didBecomeActive() override {}
  void willResignActive() override {}
  // Only while the storage module is shown: the low-memory reminder, then the icon badge. The
  // completion always reports new data.
  void performFetch(std::function<void(platform::ui::BackgroundFetchResult)> completion) override;
  // Records the event, puts the keep-open reminders (resetLocalNotification), starts the
  // URL-scheme library update on the next turn of the main loop the first time in the process,
  // and holds a background task unless one is held; the task is ended only when the system
  // expires it, which sets bgTask() back to kBackgroundTaskInvalid.
  void didEnterBackground() override;
  // Cancels the keep-open reminders, registers the reminder plans anew, records the daily
  // activity and schedules didBecomeActiveLater.
  void willEnterForeground() override;
  // A notification opened from outside the app (the app is not active) may bring the memory
  // screen forward (isShowMemoryClean). A notification with a "type" is recorded; a reminder
  // plan's goes on to the plans, with whether the user opened it. Without a "type" nothing
  // more happens.
  void didReceiveLocalNotification(const platform::ui::LocalNotification& notification) override;

  // The badge refresh of becoming active (the original's didBecomeActive, renamed since the
  // application's event has that name): the icon badge is cleared, then "memory_showBadge"
  // with the "percentage" of memory in use is posted when more than 0.8 of it is used, else
  // "memory_hideBadge". The share is judged in single precision, as the badge always was: used
  // exactly four times the free memory counts as above 0.8.
  void didBecomeActiveLater();
  // Calls didBecomeActiveLater kDidBecomeActiveDelaySeconds from now, unless this delegate is
  // gone by then.
  void scheduleDidBecomeActiveLater();

  // Puts the two keep-open reminders, ten and five days ahead.
  void resetLocalNotification();
  // Cancels every scheduled keep-open reminder; other notifications stay. Any thread, as the
  // launch's background job calls it.
  void removeLocalNotification();
  // Puts one keep-open reminder of `type` with `alertBody` at kKeepOpenTime local time on the
  // day `seconds` from now. Nothing is put when a scheduled notification with a user info
  // already fires at that moment; a scheduled one of the same type met before that is
  // cancelled, as it is being replaced.
  void createLocalNotificationWithtimeInterval(double seconds, const std::string& type,
                                               const std::string& alertBody);
  // Starts the URL-scheme library's update (the updateUrlSchemeLibrary hook).
  void updateAppInfoLater();
  // Nothing while a storage clean runs on the window's root. For the low-memory reminder, or a
  // reminder plan's notification whose "subtype" is 0 (a memory boost), the root navigation
  // controller is popped to its root and the memory-boost screen is shown.
  void isShowMemoryClean(const platform::ui::LocalNotification& notification);

  // The background task held since the app last left the screen, or kBackgroundTaskInvalid.
  platform::ui::BackgroundTaskIdentifier bgTask() const { return bgTask_; }
  // The URL-scheme library update has been started in this process.
  bool isUpdataPlist() const { return isUpdataPlist_; }

  // ---- Busy probes ----

  // The storage-clean screen on top of oldController() (fromBoostQuick) or of the window's
  // root; null when that is not a navigation controller showing it.
  std::shared_ptr<platform::ui::ViewController> getCurrentStorageCleanViewController(
      bool fromBoostQuick) const;
  bool isCleaningInProgress(bool fromBoostQuick) const;
  // The memory-boost screen on top of oldController(); null when there is none.
  std::shared_ptr<platform::ui::ViewController> getCurrentMemoryBoostViewController() const;
  bool isBoostingInProgress() const;

 private:
  bool showsStorageModule() const;
  void startBoostNowLaunch();
  void startRegularLaunch(const platform::ui::LaunchOptions& options);
  // Adds the tip to `host` at `frame`, fades it in, and later out and away.
  void showNoTapBoostTip(platform::ui::View& host, const platform::ui::Rect& frame);
  static void dismissNoTapBoostTip(const std::shared_ptr<platform::ui::View>& tip);
  void setRoot(std::shared_ptr<platform::ui::ViewController> root);

  Screens screens_;
  std::shared_ptr<platform::ui::Window> window_;
  std::shared_ptr<platform::ui::NavigationController> memBoostNavigation_;
  std::shared_ptr<platform::ui::NavigationController> storageCleanNavigation_;
  std::shared_ptr<platform::ui::ViewController> oldController_;
  // The quick-boost screen this delegate made last, to tell it apart as the root.
  std::weak_ptr<platform::ui::ViewController> quickBoost_;
  RegistrationObserver registrationObserver_;
  platform::ui::BackgroundTaskIdentifier bgTask_ = platform::ui::kBackgroundTaskInvalid;
  bool isUpdataPlist_ = false;
  mutable std::mutex jobMutex_;
  std::condition_variable jobEnded_;
  int jobsRunning_ = 0;
};

}  // namespace tidora
