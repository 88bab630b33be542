// The application object: the one per process that knows the app's state (active, inactive,
// background), its delegate, windows and key window, whether touches are being ignored, and the
// services the phone offered through it: the icon badge, the status bar, URL opening, push
// registration, background tasks, background fetch and local notifications.
//
// State changes are played by the system (AppDriver.h, for the command line and tests). Each one
// calls the delegate first and then posts the matching notification of
// ApplicationNotifications.h on the default centre, as the original toolkit did, so an observer
// sees what the delegate has already done. A "will" method sees the state being left, a "did"
// method the state reached:
//   launch:            (inactive) didFinishLaunchingWithOptions, DidFinishLaunching
//   become active:     state := active, didBecomeActive, DidBecomeActive
//   resign active:     willResignActive, WillResignActive, state := inactive
//   enter background:  state := background, didEnterBackground, DidEnterBackground
//   enter foreground:  willEnterForeground, WillEnterForeground, state := inactive
//   terminate:         willTerminate, WillTerminate, not running
//
// Everything here is meant for the main thread unless a method says otherwise.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Value.h"
#include "platform/ui/LocalNotification.h"
#include "platform/ui/LocalNotificationScheduler.h"
#include "platform/ui/Orientation.h"

namespace platform::ui {

class Window;
class AppDriver;
class Application;

// Keeps another app's claim on a URL scheme (Application::claimURLScheme) while it lives:
// destroying or reassigning it releases the claim, and Application::reset() releases every
// claim, leaving the token inert. Move-only. Main thread.
class URLSchemeClaim {
 public:
  URLSchemeClaim() = default;
  ~URLSchemeClaim() { release(); }
  URLSchemeClaim(URLSchemeClaim&& other) noexcept;
  URLSchemeClaim& operator=(URLSchemeClaim&& other) noexcept;
  URLSchemeClaim(const URLSchemeClaim&) = delete;
  URLSchemeClaim& operator=(const URLSchemeClaim&) = delete;

  // Releases the claim. A URL opened before but not yet handed over then goes nowhere, and this
  // app stays where it is. Idempotent.
  void release();
  // True while the claim is held.
  bool isActive() const;

 private:
  friend class Application;
  URLSchemeClaim(Application* application, uint64_t id) : application_(application), id_(id) {}

  Application* application_ = nullptr;
  uint64_t id_ = 0;
};

enum class ApplicationState { Active, Inactive, Background };

enum class BackgroundFetchResult { NewData, NoData, Failed };

enum class StatusBarStyle { Default = 0, LightContent = 1, BlackOpaque = 2 };

// Kinds of remote notification alerts, combined as bits.
enum RemoteNotificationType : unsigned {
  kRemoteNotificationTypeNone = 0,
  kRemoteNotificationTypeBadge = 1 << 0,
  kRemoteNotificationTypeSound = 1 << 1,
  kRemoteNotificationTypeAlert = 1 << 2,
};

using BackgroundTaskIdentifier = uint64_t;
inline constexpr BackgroundTaskIdentifier kBackgroundTaskInvalid = 0;

// Background fetch intervals: as often as the system allows, and never (the default).
inline constexpr double kBackgroundFetchIntervalMinimum = 0.0;
inline constexpr double kBackgroundFetchIntervalNever = std::numeric_limits<double>::max();

// What the app was launched with; every part is optional.
struct LaunchOptions {
  std::optional<std::string> url;  // a URL that opened the app
  std::string sourceApplication;   // the bundle id of the app that opened the URL, or ""
  Value annotation;
  std::optional<LocalNotification> localNotification;  // the reminder the user opened
  std::optional<Value> remoteNotification;             // the push payload the user opened

  // As the launch options dictionary of the DidFinishLaunching notification: only the parts
  // present, under the kApplicationLaunchOptions... keys.
  Value toValue() const;
};

// The app's side of the application's events. All methods are optional and run on the main
// thread; the defaults do nothing.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;

  // The app starts; answer false when it cannot handle the launch options. The URL of a launch
  // by URL is delivered to openURL afterwards.
  virtual bool didFinishLaunchingWithOptions(const LaunchOptions& options) { return true; }
  // A URL for this app; answer whether it was handled.
  virtual bool openURL(const std::string& url, const std::string& sourceApplication,
                       const Value& annotation) {
    return false;
  }
  virtual void didBecomeActive() {}
  virtual void willResignActive() {}
  virtual void didEnterBackground() {}
  virtual void willEnterForeground() {}
  virtual void willTerminate() {}
  virtual void didReceiveMemoryWarning() {}
  // Local midnight passed, the time zone changed or the clock moved to another day.
  virtual void significantTimeChange() {}
  // The system woke the app for a background fetch; call `completion` exactly once, on any
  // thread, when done. The default reports that nothing new arrived.
  virtual void performFetch(std::function<void(BackgroundFetchResult)> completion) {
    completion(BackgroundFetchResult::NoData);
  }
  // A local notification came due while the app was active, or the user opened one while the
  // app ran (the state is then inactive).
  virtual void didReceiveLocalNotification(const LocalNotification& notification) {}
  // A push payload arrived while the app was active, or the user opened one while it ran.
  virtual void didReceiveRemoteNotification(const Value& payload) {}
  virtual void didRegisterForRemoteNotifications(const Data& deviceToken) {}
  virtual void didFailToRegisterForRemoteNotifications(const std::string& error) {}
};

class Application {
 public:
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The process's application object; it lives until exit. Any thread (the object itself is
  // meant for the main thread, except where a method says otherwise).
  static Application& shared();

  // Puts the object back as it is at process start (not launched, no delegate, no windows,
  // nothing scheduled, empty logs, default settings), stopping its timers. For tests and for
  // the command line between runs.
  void reset();

  // --- Delegate and state ---------------------------------------------------------------------

  // The app delegate is retained, as the original process entry created it and kept it for the
  // process's life. Null clears it.
  void setDelegate(std::shared_ptr<ApplicationDelegate> delegate);
  std::shared_ptr<ApplicationDelegate> delegate() const;

  // Inactive before launch and while between active and background.
  ApplicationState applicationState() const;
  // True from the launch until termination.
  bool isRunning() const;
  // True from a termination until the next launch or reset(): the app's end has been played,
  // and its observers have heard it.
  bool hasTerminated() const;

  // --- Windows and touches ----------------------------------------------------------------

  // True while at least one beginIgnoringInteractionEvents has no matching end. Windows drop
  // touches meanwhile.
  bool isIgnoringInteractionEvents() const;
  // Counted: each begin needs its own end. An end without a begin does nothing.
  void beginIgnoringInteractionEvents();
  void endIgnoringInteractionEvents();

  // The window that receives keyboard and touch events. Held weakly, as its owner (the app
  // delegate) keeps it; making a window key also adds it to windows(). A null window clears it.
  void setKeyWindow(const std::shared_ptr<Window>& window);
  // The key window, or null when none is set or it has been destroyed.
  std::shared_ptr<Window> keyWindow() const;
  // The app's live windows in the order they were added. Windows are held weakly.
  std::vector<std::shared_ptr<Window>> windows() const;
  // Registers a window (a second add of the same window does nothing) or forgets one.
  void addWindow(const std::shared_ptr<Window>& window);
  void removeWindow(const std::shared_ptr<Window>& window);

  // --- Icon badge, idle timer, status bar ------------------------------------------------------

  // The number on the app's icon; 0 shows none. Negative numbers are kept as given.
  int applicationIconBadgeNumber() const;
  void setApplicationIconBadgeNumber(int number);
  // The numbers a push message's badge may ask for: none (0) up to the largest the icon shows.
  static constexpr NumberRange kPayloadBadges{
      .whole = true, .low = 0, .high = std::numeric_limits<int32_t>::max()};
  // The number a push payload's "aps"."badge" puts on the icon: nullopt when it names none, or
  // anything but a number of kPayloadBadges (a text, 2147483648, -5, 2.5), which the system does
  // not put on the icon. For such a one `why`, when given, is set to a line that says so; it is
  // left as it is otherwise. Any thread.
  static std::optional<int> payloadBadge(const Value& payload, std::string* why = nullptr);
  // The line payloadBadge says of the badge `badge` (its text as shown): "... is not a badge (a
  // whole number from 0 to 2147483647)".
  static std::string payloadBadgeRefusal(std::string_view badge);

  bool isIdleTimerDisabled() const;
  void setIdleTimerDisabled(bool disabled);

  // The status bar's flags; a visible bar takes 20 points off the screen's applicationFrame.
  bool isStatusBarHidden() const;
  void setStatusBarHidden(bool hidden);
  StatusBarStyle statusBarStyle() const;
  void setStatusBarStyle(StatusBarStyle style);
  // The orientation the status bar, and with it the interface, is laid out for: portrait until
  // set, or until the device turns and the screen's controller accepts it (AppDriver::rotate).
  // Screens that lay themselves out by hand read it.
  InterfaceOrientation statusBarOrientation() const { return statusBarOrientation_; }
  void setStatusBarOrientation(InterfaceOrientation orientation) {
    statusBarOrientation_ = orientation;
  }
  // How long the status bar takes to turn, in seconds; a screen turning with it animates over
  // the same time.
  double statusBarOrientationAnimationDuration() const { return 0.3; }
  // The status bar's clock at the current time on the local clock: "9:41" when the device
  // profile shows 24-hour time, else "9:41 AM" (the app told the two apart by this text).
  std::string statusBarTimeText() const;

  // --- URLs ----------------------------------------------------------------------------------

  // A URL can be opened when its scheme (case-insensitive) is one of the installed schemes. By
  // default: the system's own (http, https, itms, itms-apps, mailto, tel and sms), the device
  // profile's installedURLSchemes and the schemes the machine's desktop entries handle. A URL
  // without a valid scheme cannot be opened. Any thread: the app-list machinery asks from its
  // own threads.
  bool canOpenURL(const std::string& url) const;
  // Answers canOpenURL(url); when true the URL is appended to openedURLs(). For a scheme that
  // another app claims, that app then takes the foreground (claimURLScheme); otherwise the app
  // stays in the foreground (the driver plays leaving it, if a test wants that).
  bool openURL(const std::string& url);
  // The URLs opened so far, oldest first.
  const std::vector<std::string>& openedURLs() const;
  // Replaces the installed schemes, or adds one (stored in lower case). Any thread.
  void setInstalledURLSchemes(std::set<std::string> schemes);
  void addInstalledURLScheme(const std::string& scheme);

  // Another app of the device, played in this process (a test's or a command's peer), claims
  // `scheme` (compared without case) while the returned token lives. canOpenURL answers true
  // for URLs of the scheme, and openURL hands each one over as the system handed it to the
  // other app: on a later turn of the main loop, never inside openURL, a running app in the
  // foreground resigns active and enters the background, as when another app comes to the
  // front, and then `handler` gets the URL. The other app answers, if it does, through
  // AppDriver::openURL with a URL of this app's scheme, which brings this app back. When the
  // scheme is claimed twice, the later claim gets the URLs until it is released. A scheme that
  // is not valid (a letter, then letters, digits, '+', '-' or '.') or an empty handler gives an
  // inert token. Main thread.
  [[nodiscard]] URLSchemeClaim claimURLScheme(const std::string& scheme,
                                              std::function<void(const std::string& url)> handler);

  // --- Push registration ---------------------------------------------------------------------

  // Asks for a push token. On a later turn of the main loop the delegate receives either the
  // device token set with setRemoteNotificationDeviceToken, or the error set with
  // setRemoteNotificationRegistrationError. While neither was set since the last reset(), the
  // device profile's pushToken answers, and without one the registration fails, since no push
  // service exists here.
  void registerForRemoteNotificationTypes(unsigned types);
  // The types of the last registration that succeeded; none before.
  unsigned enabledRemoteNotificationTypes() const;
  // How the next registrations are answered, whatever the device profile says.
  void setRemoteNotificationDeviceToken(Data token);
  void setRemoteNotificationRegistrationError(std::string error);

  // --- Background execution ------------------------------------------------------------------

  // Starts a background task and answers its id (never kBackgroundTaskInvalid). When the
  // background time allowance runs out while the app is in the background, the handler of each
  // task still running is called on the main loop, once per task; it should end its task. A
  // task not ended then stays listed (the original system would have ended the process).
  BackgroundTaskIdentifier beginBackgroundTask(std::function<void()> expirationHandler);
  // Ends a task; unknown or already ended ids do nothing and answer false.
  bool endBackgroundTask(BackgroundTaskIdentifier task);
  size_t runningBackgroundTaskCount() const;
  // Seconds left of the allowance while in the background (0 once it has run out); the
  // largest double while the app is not in the background.
  double backgroundTimeRemaining() const;
  // How long the app may run in the background, counted from entering it; 180 s by default.
  void setBackgroundTimeAllowance(double seconds);

  // kBackgroundFetchIntervalNever (the default) means the system never wakes the app to fetch.
  void setMinimumBackgroundFetchInterval(double seconds);
  double minimumBackgroundFetchInterval() const;

  // Sends the app to the background as the home button did: on the next turn of the main loop
  // an active app resigns active and enters the background. Counted for tests.
  void suspend();
  int suspendCount() const;

  // --- Local notifications -------------------------------------------------------------------

  // The scheduled list (LocalNotificationScheduler.h). A notification coming due while the app
  // is active goes to the delegate's didReceiveLocalNotification; otherwise it is shown to the
  // user: it is appended to shownLocalNotifications() and its non-zero badge number is put on
  // the icon. These five may be called from any thread.
  void scheduleLocalNotification(const LocalNotification& notification);
  size_t cancelLocalNotification(const LocalNotification& notification);
  void cancelAllLocalNotifications();
  std::vector<LocalNotification> scheduledLocalNotifications() const;
  void setScheduledLocalNotifications(const std::vector<LocalNotification>& notifications);
  // Delivers a notification as if it came due now, on the next turn of the main loop, without
  // listing it. Any thread.
  void presentLocalNotificationNow(const LocalNotification& notification);
  // The notifications shown to the user while the app was not active, oldest first, until the
  // user opens them (AppDriver::tapLocalNotification) or reset().
  const std::vector<LocalNotification>& shownLocalNotifications() const;
  // Push payloads that arrived while the app was not active, oldest first.
  const std::vector<Value>& shownRemoteNotifications() const;

 private:
  friend class AppDriver;
  friend class URLSchemeClaim;
  struct BackgroundTask {
    BackgroundTaskIdentifier id;
    std::function<void()> expirationHandler;
    bool expired = false;  // its handler has been called; it is never called again
  };

  Application();

  // The system's side, played by AppDriver. Each answers false and does nothing when the
  // current state does not allow it.
  bool finishLaunching(const LaunchOptions& options);
  bool deliverURL(const std::string& url, const std::string& sourceApplication,
                  const Value& annotation);
  bool becomeActive();
  bool resignActive();
  bool enterBackground();
  bool enterForeground();
  bool terminate();
  void receiveMemoryWarning();
  // A significant time change: the delegate, then the notification. The application plays it
  // itself at local midnight (a timer armed at launch and after each change) and, when it
  // becomes active or comes to the foreground, for a time zone or a day other than the ones it
  // last saw. False when not running.
  bool significantTimeChange();
  bool performFetch(std::function<void(BackgroundFetchResult)> completion);
  void receiveRemoteNotification(const Value& payload);
  void deliverLocalNotification(const LocalNotification& notification);
  // The user opened a notification: it leaves the shown list and, with toDelegate, goes to the
  // delegate whatever the state (a launch hands it over in the launch options instead).
  void openLocalNotification(const LocalNotification& notification, bool toDelegate);
  void openRemoteNotification(const Value& payload, bool toDelegate);

  struct Claim {
    uint64_t id;
    std::string scheme;  // lower case
    std::function<void(const std::string& url)> handler;
  };

  void releaseClaim(uint64_t id);
  bool isClaimed(uint64_t id) const;
  // The handler of the latest live claim on the URL's scheme; empty when none. Takes
  // schemesMutex_.
  std::function<void(const std::string& url)> claimantOf(const std::string& url) const;
  // The other app comes to the front with `url` (claimURLScheme).
  void handOver(const std::string& url);

  void post(const char* name, Value userInfo = {}) const;
  void armSignificantTimeTimer();
  void disarmSignificantTimeTimer();
  // A significant time change when the zone or the day differs from the last ones seen.
  void checkSignificantTimeChange();
  void armExpiryTimer();
  void disarmExpiryTimer();
  void expireBackgroundTasks();

  std::shared_ptr<ApplicationDelegate> delegate_;
  bool running_ = false;
  bool terminated_ = false;
  ApplicationState state_ = ApplicationState::Inactive;

  int ignoringInteractionEvents_ = 0;
  std::weak_ptr<Window> keyWindow_;
  std::vector<std::weak_ptr<Window>> windows_;

  int badgeNumber_ = 0;
  bool idleTimerDisabled_ = false;
  bool statusBarHidden_ = false;
  StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
  InterfaceOrientation statusBarOrientation_ = InterfaceOrientation::Portrait;

  mutable std::mutex schemesMutex_;
  std::set<std::string> installedSchemes_;
  std::vector<std::string> openedURLs_;
  std::vector<Claim> claims_;  // guarded by schemesMutex_; oldest first
  uint64_t nextClaim_ = 1;     // never reused, so a token from before a reset() stays inert

  std::optional<Data> pushToken_;
  std::string pushError_;
  // One of the two setters was called: the device profile no longer answers.
  bool pushAnswerSet_ = false;
  unsigned enabledPushTypes_ = kRemoteNotificationTypeNone;

  std::vector<BackgroundTask> backgroundTasks_;
  BackgroundTaskIdentifier nextBackgroundTask_ = 1;
  double backgroundAllowance_ = 180;
  std::optional<Date> enteredBackgroundAt_;
  std::shared_ptr<Timer> expiryTimer_;
  std::shared_ptr<Timer> significantTimeTimer_;
  std::string timeZoneSeen_;
  Date daySeen_;
  double fetchInterval_ = kBackgroundFetchIntervalNever;
  int suspendCount_ = 0;

  // Bumped by reset(): work queued on the run loop before it finds a newer generation and
  // does nothing. Read on any thread by presentLocalNotificationNow.
  std::atomic<uint64_t> generation_{0};

  LocalNotificationScheduler scheduler_;
  std::vector<LocalNotification> shownLocal_;
  std::vector<Value> shownRemote_;
};

}  // namespace platform::ui
