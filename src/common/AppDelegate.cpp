/*
 * Takes the application through launch, push messages and changes of screen: it picks a
 * quick-boost or a regular launch, swaps the root of the one window, and turns push payloads into
 * registrations, alerts or opened addresses. Outside work goes through the hooks in screens_,
 * tested before the call because a hook may be empty. A window must exist before a root can be
 * set, and oldController_ must be recorded before the busy probes read it. A push id travels
 * through the user defaults into the next registration form and is then removed. The background
 * start-up job is counted under jobMutex_, so destruction can wait for it.
 */
#include "src/common/AppDelegate.h"

#include <fmt/format.h>

#include <cctype>
#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DataCodec.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "publish/QVStat/QVStat.h"
#include "publish/ZNCommon/Extensions/NSObject+ZNExtension.h"
#include "publish/ZNCommon/Extensions/NSThread+ZNExtension.h"
#include "publish/ZNCommon/NavigationBarConfig.h"
#include "publish/ZNCommon/common.h"
#include "src/common/APN/APNSHelper.h"
#include "src/common/MainScreenProgress.h"
#include "src/common/RemoteSwitchConfig.h"
#include "src/common/UIApplication+MyExtension.h"
#include "src/common/ZNApp.h"

namespace tidora {

using platform::ui::NavigationController;
using platform::ui::ViewController;

namespace {

// The screen on top of `controller` when it is a navigation controller with at least one screen.
std::shared_ptr<ViewController> topOfNavigation(const std::shared_ptr<ViewController>& controller) {
  // The cast gives null both for a null controller and for one of another kind, so callers may
  // pass a missing root.
  auto navigation = std::dynamic_pointer_cast<NavigationController>(controller);
  // back() on an empty stack would be undefined, hence the test before it.
  if (!navigation || navigation->viewControllers().empty()) return nullptr;
  return navigation->viewControllers().back();
}

// Whether `text` is a URL the system would take: printable ASCII without spaces or the
// characters a URL must escape, each '%' starting an escape. Its scheme is the application's to
// judge.
bool isWellFormedUrl(const std::string& text) {
  static constexpr std::string_view kForbidden = "\"<>\\^`{|}";
  if (text.empty()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because isxdigit is undefined for negative values, which a plain char can hold for
    // bytes from 0x80 up.
    const auto c = static_cast<unsigned char>(text[i]);
    // The lower bound drops control characters and the space; the upper one drops DEL and every
    // byte of non-ASCII UTF-8 text, so such text must arrive already escaped.
    if (c <= ' ' || c >= 0x7f || kForbidden.find(static_cast<char>(c)) != std::string_view::npos) {
      return false;
    }
    // Two hex digits must follow. In "a%20" the '%' is at 1 and 1 + 2 = 3 is below the size 4, so
    // the digits are looked at; in "a%2" 3 reaches the size 3 and the text is refused before any
    // read past the end.
    if (c == '%' &&
        (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
         !std::isxdigit(static_cast<unsigned char>(text[i + 2])))) {
      return false;
    }
  }
  return true;
}

// The value of a whole decimal number, given as a number or as text; nullopt for anything else
// ("12ab", "", 1.5, a dictionary).
std::optional<int64_t> wholeNumber(const platform::Value& value) {
  // isInteger() is asked as well, so that a value of another kind never passes just because
  // asInteger() can give a number for it.
  if (auto number = value.asInteger(); number && value.isInteger()) return number;
  const std::string* text = value.stringPtr();
  // Eighteen digits at most: the largest such number, 999999999999999999, fits in int64_t, while
  // nineteen digits can exceed its limit of about 9.22e18. The conversion below therefore cannot
  // overflow.
  if (text == nullptr || text->empty() || text->size() > 18) return std::nullopt;
  for (char c : *text) {
    // Signs and blanks fail here too, so text gives only zero or a positive number: "007" becomes
    // 7, while "-7" and " 7" become nullopt.
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return platform::longLongValue(*text);
}

// A message id as stored: its text, or the text of a number.
std::optional<std::string> messageIdOf(const platform::Value& id) {
  // Text is taken as it stands, without a check for digits, since the id is only handed back to
  // the push service.
  if (const std::string* text = id.stringPtr()) return *text;
  if (id.isInteger()) return std::to_string(*id.asInteger());
  return std::nullopt;
}

void storeMessageId(const platform::Value& payload) {
  const std::optional<std::string> id = messageIdOf(payload["i"]);
  // A payload without a usable id leaves an id stored earlier in place, still waiting for its
  // registration.
  if (!id) return;
  auto& defaults = platform::UserDefaults::standard();
  defaults.setString(AppDelegate::kRemoteMessageIdKey, *id);
  defaults.synchronize();
}

std::string storedDeviceToken() {
  // A missing token becomes "", which activeAPNS and deactiveAPNS both take as nothing to send.
  return platform::UserDefaults::standard().stringForKey(AppDelegate::kDeviceTokenKey).value_or("");
}

}  // namespace

AppDelegate::AppDelegate(Screens screens) : screens_(std::move(screens)) {
  // didReceiveRemoteNotification puts the same prefix on its alerts, which is how their button
  // clicks find this handler. Both places must keep using the one constant.
  setAlertHandler(std::string(kRemoteNotificationAlertPrefix),
                  AlertView2Callback::ClickedButtonAtIndex,
                  ButtonHandler([this](UIAlertView2& alert, int buttonIndex) {
                    alertReceiveRemoteNotification(alert, buttonIndex);
                  }));
}

AppDelegate::~AppDelegate() {
  // Drops the delayed calls queued under this delegate, such as the blacklist and device-table
  // checks, so that none runs after it is gone.
  platform::cancelPerformRequests(this);
  std::unique_lock lock(jobMutex_);
  // The start-up job uses this delegate and its hooks, so the members must outlive it. The wait
  // blocks the destroying thread until the count is back to zero; with no job running it returns
  // at once.
  jobEnded_.wait(lock, [this] { return jobsRunning_ == 0; });
}

bool AppDelegate::didFinishLaunchingWithOptions(const platform::ui::LaunchOptions& options) {
  platform::ui::Application& application = platform::ui::Application::shared();
  application.setStatusBarHidden(false);
  application.setMinimumBackgroundFetchInterval(platform::ui::kBackgroundFetchIntervalMinimum);
  if (screens_.removeFillFile) screens_.removeFillFile();
  if (screens_.installFillFileCleanup) screens_.installFillFileCleanup();
  if (screens_.resetBoostedState) screens_.resetBoostedState();
  // The match is exact: the same address with anything added to it leads to the regular launch.
  if (options.url && *options.url == kBoostNowURL) {
    startBoostNowLaunch();
  } else {
    startRegularLaunch(options);
  }
  return true;
}

void AppDelegate::startBoostNowLaunch() {
  // The quick-boost screen takes the window once the URL arrives; no main screen exists until
  // the boost is over, and no other service starts in this process, even after it.
  makeWindow();
  if (screens_.prepareQVStat) screens_.prepareQVStat();
  if (screens_.trackUserActivity) screens_.trackUserActivity();
  bgTask_ = platform::ui::kBackgroundTaskInvalid;
}

void AppDelegate::startRegularLaunch(const platform::ui::LaunchOptions& options) {
  // Decoded while the statistics start and the first screen is built, not after.
  NavigationBarConfig::prefetchLightImages();
  if (screens_.prepareQVStat) screens_.prepareQVStat();
  startRegularMode();
  // The hook is copied into `check` and the copy is moved on, so screens_ keeps its own. The later
  // hooks written this way work alike.
  if (auto check = screens_.checkDeviceTable) {
    platform::performAfterDelay(this, kDeviceTableCheckDelay, std::move(check));
  }
  if (screens_.registerChatApp) screens_.registerChatApp(kChatAppId);
  if (screens_.startActivationPing) screens_.startActivationPing();
  kickOffAppsLoader();

  // Not synchronized here: a crash before the next write loses nothing the flags guard.
  auto& defaults = platform::UserDefaults::standard();
  defaults.setBool(kStorageCleanFlagKey, false);
  defaults.setBool(kMemoryCleanFlagKey, false);

  if (screens_.launchedByReminder &&
      !ZNApp::getUIKitSymbol("UIApplicationLaunchOptionsLocalNotificationKey").isNull()) {
    // The pointer leads into `options` and holds only as long as the launch call; a plan that
    // needs the reminder later must copy it.
    screens_.launchedByReminder(options.localNotification ? &*options.localNotification : nullptr);
  }
  if (screens_.trackUserActivity) screens_.trackUserActivity();
  bgTask_ = platform::ui::kBackgroundTaskInvalid;
  // Comes before the registration request below, so the message id is already stored when the
  // token arrives and activeAPNS builds its form from it.
  if (options.remoteNotification) handleLaunchRemoteNotification(*options.remoteNotification);
  platform::ui::Application::shared().registerForRemoteNotificationTypes(
      platform::ui::kRemoteNotificationTypeBadge | platform::ui::kRemoteNotificationTypeSound |
      platform::ui::kRemoteNotificationTypeAlert);
  {
    // Counted before the job is started, not inside it; otherwise a destructor running before the
    // thread got going would see zero and not wait.
    std::lock_guard lock(jobMutex_);
    ++jobsRunning_;
  }
  // The destructor waits for the job, so it may use this delegate to the end.
  platform::runInBackground([this] {
    finishLaunchingInBackground();
    std::lock_guard lock(jobMutex_);
    --jobsRunning_;
    // Notified with the lock still held: the destructor cannot leave its wait, and so cannot
    // destroy jobEnded_, until this call is done.
    jobEnded_.notify_all();
  });

  isUpdataPlist_ = false;
  scheduleDidBecomeActiveLater();
}

void AppDelegate::startRegularMode() {
  if (screens_.remoteSwitches) {
    RemoteSwitchConfigManager& switches = screens_.remoteSwitches();
    switches.checkUpdateRemoteSwitchConfig(true);
    // The window's root depends on the answer, so a first start gives the request a moment;
    // the loop keeps turning meanwhile, since the answer comes through it.
    if (switches.isConfigEmptyAndLoading()) {
      // The wait ends when the switches have arrived or the request is no longer loading, and at
      // the latest after kSwitchWaitSeconds. After a timeout the launch goes on with whatever the
      // switches then say, and switchToStorageClean copes with a late change.
      waitFor([&switches](const platform::Value&) { return !switches.isConfigEmptyAndLoading(); },
              kSwitchWaitSeconds);
    }
  }
  if (auto check = screens_.checkBlackListVersion) {
    platform::performAfterDelay(this, kBlackListCheckDelay, std::move(check));
  }
  // The window comes first because setRoot does nothing without one. Of the two main screens, the
  // memory-boost one takes the root when the storage module is hidden, the storage-clean one when
  // it is shown.
  makeWindow();
  initMemoryCleaningViewController();
  if (showsStorageModule()) initStorageCleanViewController();
}

void AppDelegate::kickOffAppsLoader() {
  // The thread gets its own copy of the hook and touches nothing of this delegate, so this work is
  // not counted in jobsRunning_.
  if (auto load = screens_.loadAppLists) platform::runInBackground(std::move(load));
}

void AppDelegate::finishLaunchingInBackground() {
  if (screens_.requestAdConfig) screens_.requestAdConfig();
  if (screens_.reportAlarmStatus) screens_.reportAlarmStatus();
  // The hook both sets the switch and answers whether it is on, so the event is also recorded on
  // later launches while the switch stays on.
  if (screens_.setLowMemAlertOnIfNil && screens_.setLowMemAlertOnIfNil()) {
    if (auto stat = QVStat::sharedInstance()) {
      stat->trackFuncUsing("SwitchOpen", std::optional<std::string>("LowMemAlertSwitch"));
    }
  }
  if (screens_.registerAllNotifications) screens_.registerAllNotifications();

  // A last clean ahead of now counts as none: the badge would stay away until the clock got there.
  const std::optional<double> sinceClean = platform::secondsSinceStamp(
      platform::UserDefaults::standard().dateForKey(kStorageLastRunDateKey));
  // The limit of 172800 seconds is two days: a clean three days ago (259200) posts the badge, one
  // from yesterday (86400) does not.
  if (!sinceClean || *sinceClean > kStorageBadgeAgeSeconds) {
    // Its observers update views.
    platform::runOnMain(
        [] { platform::NotificationCenter::defaultCenter().post(kStorageShowBadgeNotification); });
  }
  removeLocalNotification();
}

bool AppDelegate::isFinishingLaunchingInBackground() const {
  std::lock_guard lock(jobMutex_);
  return jobsRunning_ > 0;
}

void AppDelegate::willTerminate() {
  if (screens_.removeFillFile) screens_.removeFillFile();
}

bool AppDelegate::openURL(const std::string& url, const std::string& /*sourceApplication*/,
                          const platform::Value& /*annotation*/) {
  // After a quick-boost launch the window has no root yet, so this call is what puts the first
  // screen into it.
  if (url == kBoostNowURL) startBoostNowMode();
  if (common::isIos7()) {
    platform::ui::Application::shared().setStatusBarStyle(
        platform::ui::StatusBarStyle::LightContent);
  }
  return true;
}

// ---- Push ----

void AppDelegate::didRegisterForRemoteNotifications(const platform::Data& deviceToken) {
  if (deviceToken.empty()) return;
  const std::string token = platform::hexEncode(deviceToken);
  // The token is passed directly, so the registration does not depend on the save that follows.
  activeAPNS(token);
  saveDeviceToken(token);
}

void AppDelegate::didReceiveRemoteNotification(const platform::Value& payload) {
  platform::ui::Application& application = platform::ui::Application::shared();
  if (application.applicationState() != platform::ui::ApplicationState::Active) {
    processsRemoteNotification(payload);
  } else {
    const platform::Value& aps = payload["aps"];
    if (!aps.isDictionary()) return;
    if (const std::string* text = aps["alert"].stringPtr()) {
      const platform::Bundle& bundle = platform::Bundle::main();
      // The alert gets a weak reference, so a waiting alert does not keep the delegate alive. The
      // button order matters: "cancel" is 0 and "detail" is 1, the index
      // alertReceiveRemoteNotification tests for.
      auto alert = UIAlertView2::create(ZNApp::currentApp().appName(), *text, weak_from_this(),
                                        bundle.localizedString("cancel"),
                                        {bundle.localizedString("detail")});
      alert->setSelectorPrefix(std::string(kRemoteNotificationAlertPrefix));
      // The payload travels with its own alert, so when several messages are queued each answer
      // acts on the right one.
      alert->setUserContext(payload);
      alert->queue();
    }
  }
  clearIconBadgeNumber(application);
}

void AppDelegate::handleLaunchRemoteNotification(const platform::Value& payload) {
  // Stored before the message acts, since acting may open another app and take this one off the
  // screen.
  storeMessageId(payload);
  if (auto stat = QVStat::sharedInstance()) {
    stat->trackFuncUsing("ReceiveRemoteNotification",
                         std::optional<std::string>("RemoteNotificaion"));
  }
  processsRemoteNotification(payload);
}

void AppDelegate::saveDeviceToken(const std::string& token) {
  auto& defaults = platform::UserDefaults::standard();
  defaults.setString(kDeviceTokenKey, token);
  defaults.synchronize();
}

// Every field is sent as text, numbers and flags included. The message id is read from the user
// defaults at the moment of the call, so a caller must store it before and may remove it only
// after the form is built.
platform::Value::Dictionary AppDelegate::registrationForm(const std::string& token) {
  ZNApp& app = ZNApp::currentApp();
  const std::string messageId =
      platform::UserDefaults::standard().stringForKey(kRemoteMessageIdKey).value_or("");
  return {
      {"appflag", "zudovaz"},
      {"version", app.appVersion()},
      {"deviceuid", app.deviceID()},
      {"devicetoken", token},
      {"devicemodel", app.deviceModel()},
      {"devicename", ZNApp::machineName()},
      {"deviceversion", ZNApp::systemVersion()},
      {"badge", "1"},
      {"alert", "1"},
      {"sound", "1"},
      {"timerangestart", "00:00:00"},
      {"timerangeend", "24:00:00"},
      {"enable", "1"},
      {"channel", std::to_string(app.appChannel())},
      {"isow", app.isJailBreakDevice() ? "1" : "0"},
      {"lan", ZNApp::currentLanguage()},
      {"msgid", messageId},
      {"idfa", ZNApp::advertisingIdentifier()},
  };
}

void AppDelegate::activeAPNS(const std::string& token) {
  // A registration without a token names no device; the message id waits for the next token.
  if (token.empty()) return;
  // The answer may come after the delegate is gone. Weak references let the request finish then
  // with its outcome dropped, instead of calling into a destroyed object or prolonging its life.
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  APNSHelper::Instance().requestActiveAPNS(
      QuestRequest{},
      [weak](const QuestRequest& request) {
        if (auto self = weak.lock()) self->activeAPNSuccess(request);
      },
      [weak](const QuestRequest& request) {
        if (auto self = weak.lock()) self->activeAPNFailed(request);
      },
      platform::Value(registrationForm(token)));
  auto& defaults = platform::UserDefaults::standard();
  // The form above already holds the id. It is removed without waiting for the outcome, so two
  // registrations in quick succession do not both carry it.
  defaults.remove(kRemoteMessageIdKey);
  defaults.synchronize();
}

void AppDelegate::deactiveAPNS() {
  const std::string token = storedDeviceToken();
  if (token.empty()) return;
  ZNApp& app = ZNApp::currentApp();
  // Against the registration form, the time range is empty (00:00:00 to 00:00:00 instead of
  // 24:00:00) and "enable" is "0"; the model, language and message id fields are left out.
  const platform::Value form = platform::Value::Dictionary{
      {"appflag", "zudovaz"},
      {"version", app.appVersion()},
      {"deviceuid", app.deviceID()},
      {"devicetoken", token},
      {"badge", "1"},
      {"alert", "1"},
      {"sound", "1"},
      {"timerangestart", "00:00:00"},
      {"timerangeend", "00:00:00"},
      {"enable", "0"},
  };
  const auto ignore = [](const QuestRequest&) {};
  APNSHelper::Instance().requestDeactiveAPNS(QuestRequest{}, ignore, ignore, form);
}

void AppDelegate::activeAPNSuccess(const QuestRequest& request) {
  if (registrationObserver_) registrationObserver_(request, true);
}

void AppDelegate::activeAPNFailed(const QuestRequest& request) {
  if (registrationObserver_) registrationObserver_(request, false);
}

void AppDelegate::processsRemoteNotification(const platform::Value& payload) {
  const platform::Value& action = payload["u"];
  if (!action.isDictionary()) return;
  platform::ui::Application& application = platform::ui::Application::shared();
  // The action type decides which other field is read; a type other than 1 or 2 falls to the
  // default and does nothing.
  switch (toInt(action["t"])) {
    case 1:
      if (const std::string* url = action["url"].stringPtr(); url && isWellFormedUrl(*url)) {
        application.openURL(*url);
      }
      break;
    case 2:
      // Only a parsed number reaches the address, so text from the payload cannot alter it:
      // "123456789" gives a path ending in /app/id123456789?mt=8, while "12/x" opens nothing.
      if (auto appId = wholeNumber(action["appid"])) {
        application.openURL(
            fmt::format("itms-apps://{}/app/id{}?mt=8", ZNApp::appStoreHost(), *appId));
      }
      break;
    default:
      break;
  }
}

void AppDelegate::alertReceiveRemoteNotification(UIAlertView2& alert, int buttonIndex) {
  if (buttonIndex == 1) {
    // Held as a value of its own, because the alert's context is reset at the end of this method.
    const platform::Value payload = alert.userContext();
    // Without an id there is nothing new to tell the service, so no registration is sent. With an
    // id but no stored token, activeAPNS returns early and the id stays stored for the next token.
    if (messageIdOf(payload["i"])) {
      storeMessageId(payload);
      activeAPNS(storedDeviceToken());
    }
    processsRemoteNotification(payload);
  }
  alert.setUserContext({});
}

// ---- Switch requests ----

void AppDelegate::switchToStorageClean() {
  // Switches that arrive after the launch's wait can show the storage module when the launch
  // made no storage-clean screen: it is made when first asked for.
  if (!storageCleanNavigation_) {
    if (showsStorageModule()) initStorageCleanViewController();
    return;
  }
  setRoot(storageCleanNavigation_);
}

void AppDelegate::switchToMemBoost() {
  if (memBoostNavigation_) setRoot(memBoostNavigation_);
}

void AppDelegate::switchToOldViewController() {
  // The kind of the old root tells the two cases apart: a navigation controller means the normal
  // screens were up before the boost, while null means the app was launched for it.
  if (auto navigation = std::dynamic_pointer_cast<NavigationController>(oldController_)) {
    navigation->popToRootViewControllerAnimated(false);
    if (showsStorageModule()) {
      // A screen may be missing here when the switches changed after the launch, so it is made on
      // demand.
      if (!storageCleanNavigation_) initStorageCleanViewController();
      setRoot(storageCleanNavigation_);
    } else {
      if (!memBoostNavigation_) initMemoryCleaningViewController();
      setRoot(memBoostNavigation_);
    }
    return;
  }
  // The order decides the root. The storage-clean screen takes it unconditionally, then the
  // memory-boost screen takes it over only when the module is hidden. Reversed, the storage-clean
  // screen would end as root even with its module hidden.
  initStorageCleanViewController();
  initMemoryCleaningViewController();
}

void AppDelegate::makeWindow() {
  window_ = std::make_shared<platform::ui::Window>(platform::ui::Screen::main().bounds());
  window_->makeKeyAndVisible();
}

void AppDelegate::initMemoryCleaningViewController() {
  if (!screens_.memoryBoost) return;
  memBoostNavigation_ = std::make_shared<NavigationController>(screens_.memoryBoost());
  // With the module shown, the controller is only kept, ready for switchToMemBoost.
  if (!showsStorageModule()) setRoot(memBoostNavigation_);
}

void AppDelegate::initStorageCleanViewController() {
  if (!screens_.storageClean) return;
  storageCleanNavigation_ = std::make_shared<NavigationController>(screens_.storageClean());
  // Does not ask whether the module is shown; that is left to the callers, which either check
  // first or let the memory-boost screen follow.
  setRoot(storageCleanNavigation_);
}

void AppDelegate::startBoostNowMode() {
  // Recorded before any check, because both busy probes below look at oldController_ and not at
  // the window.
  oldController_ = window_ ? window_->rootViewController() : nullptr;
  // The null test is needed: with no quick-boost screen alive, lock() gives null as well, and an
  // empty root would count as the quick-boost screen. A quick-boost launch would then never show
  // it.
  if (oldController_ && oldController_ == quickBoost_.lock()) return;
  if (isCleaningInProgress(true)) {
    // The probe cannot be null here, since isCleaningInProgress(true) answers true only when it
    // found the screen.
    showNoTapBoostTip(*getCurrentStorageCleanViewController(true)->view(),
                      kTipFrameOverStorageClean);
    return;
  }
  if (isBoostingInProgress()) {
    showNoTapBoostTip(*getCurrentMemoryBoostViewController()->view(), kTipFrameOverMemoryBoost);
    return;
  }
  if (!screens_.quickBoost) return;
  auto quickBoost = screens_.quickBoost();
  // Kept weakly, so the delegate does not hold the screen alive once it is replaced. It must be
  // set before the pointer is moved into setRoot.
  quickBoost_ = quickBoost;
  setRoot(std::move(quickBoost));
  auto& defaults = platform::UserDefaults::standard();
  // Reached only when the quick-boost screen was really put up; a request answered by the tip
  // leaves the old date.
  defaults.setDate(kBoostNowLastRunDateKey, platform::Clock::now());
  defaults.synchronize();
}

std::shared_ptr<ViewController> AppDelegate::getCurrentStorageCleanViewController(
    bool fromBoostQuick) const {
  auto top = topOfNavigation(fromBoostQuick ? oldController_
                                            : (window_ ? window_->rootViewController() : nullptr));
  // The cast serves only as a test. The view controller itself is returned, as startBoostNowMode
  // needs its view, and isCleaningInProgress casts again to reach the progress interface.
  return std::dynamic_pointer_cast<StorageCleanProgress>(top) ? top : nullptr;
}

bool AppDelegate::isCleaningInProgress(bool fromBoostQuick) const {
  auto screen = std::dynamic_pointer_cast<StorageCleanProgress>(
      getCurrentStorageCleanViewController(fromBoostQuick));
  return screen && screen->isCleaningInProgress();
}

std::shared_ptr<ViewController> AppDelegate::getCurrentMemoryBoostViewController() const {
  // Looks only at the root recorded by the last quick-boost request, so the answer is current only
  // right after startBoostNowMode has set it.
  auto top = topOfNavigation(oldController_);
  return std::dynamic_pointer_cast<MemoryBoostProgress>(top) ? top : nullptr;
}

bool AppDelegate::isBoostingInProgress() const {
  auto screen =
      std::dynamic_pointer_cast<MemoryBoostProgress>(getCurrentMemoryBoostViewController());
  return screen && screen->isBoostingInProgress();
}

bool AppDelegate::showsStorageModule() const {
  // Asked afresh on each call: the hook wins, then the manager from remoteSwitches, then the
  // shared one. The answer can change while the app runs, so callers must not assume it matches
  // the one at launch.
  if (screens_.showsStorageModule) return screens_.showsStorageModule();
  const RemoteSwitchConfigManager& switches = screens_.remoteSwitches
                                                  ? screens_.remoteSwitches()
                                                  : RemoteSwitchConfigManager::sharedSingleton();
  return switches.config().isShowClearModule();
}

void AppDelegate::showNoTapBoostTip(platform::ui::View& host, const platform::ui::Rect& frame) {
  if (!screens_.noTapBoostTip) return;
  std::shared_ptr<platform::ui::View> tip = screens_.noTapBoostTip(frame);
  if (!tip) return;
  // Made transparent before it joins the view, or it could flash at full strength ahead of the
  // fade.
  tip->setAlpha(0);
  host.addSubview(tip);
  platform::ui::ViewAnimation::animateWithDuration(
      kTipFadeInSeconds, [tip] { tip->setAlpha(1); },
      [tip](bool) {
        // Queued under the tip, not the delegate, so the delegate's destructor does not cancel it;
        // the captured pointer keeps the tip alive. From start to removal it takes 1.5 + 2.0 + 0.5
        // = 4 seconds.
        platform::performAfterDelay(tip.get(), kTipShownSeconds,
                                    [tip] { dismissNoTapBoostTip(tip); });
      });
}

void AppDelegate::dismissNoTapBoostTip(const std::shared_ptr<platform::ui::View>& tip) {
  // Removed only in the completion, so the fade-out is seen to its end. The method is static
  // because the delegate may be gone by now.
  platform::ui::ViewAnimation::animateWithDuration(
      kTipFadeOutSeconds, [tip] { tip->setAlpha(0); }, [tip](bool) { tip->removeFromSuperview(); });
}

void AppDelegate::setRoot(std::shared_ptr<ViewController> root) {
  // Without a window the request is dropped, not remembered; a later makeWindow starts with no
  // root.
  if (window_) window_->setRootViewController(std::move(root));
}

}  // namespace tidora
