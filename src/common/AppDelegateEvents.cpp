// The application delegate's side of the app's events: becoming active, background fetch, the
// background and the foreground, and local notifications.
#include <fmt/format.h>

#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "publish/QVStat/QVStat.h"
#include "publish/ZNCommon/Extensions/NSObject+ZNExtension.h"
#include "src/common/AppDelegate.h"
#include "src/common/AppInfoManagerEnvironment.h"
#include "src/common/AppInfoUrlSchemeLibs.h"
#include "src/common/UIApplication+MyExtension.h"

namespace tidora {

using platform::ui::Application;
using platform::ui::LocalNotification;

namespace {

// The "type" of a notification's user info; null when it has none or it is not text.
const std::string* typeOf(const LocalNotification& notification) {
  return notification.userInfo["type"].stringPtr();
}

bool isKeepOpenReminder(const LocalNotification& notification) {
  const std::string* type = typeOf(notification);
  return type != nullptr &&
         (*type == AppDelegate::kKeepOpen10DaysType || *type == AppDelegate::kKeepOpen5DaysType);
}

// A reminder that asks for a memory boost: the low-memory reminder, or a reminder plan's
// notification of subtype 0. A plan's notification without a subtype asks for nothing.
bool asksForMemoryBoost(const LocalNotification& notification) {
  const std::string* type = typeOf(notification);
  if (type == nullptr) return false;
  if (*type == AppDelegate::kLowMemoryAlertType) return true;
  const platform::Value& subtype = notification.userInfo["subtype"];
  return *type == AppDelegate::kAlarmClockType && !subtype.isNull() && toInt(subtype) == 0;
}

}  // namespace

void AppDelegate::performFetch(
    std::function<void(platform::ui::BackgroundFetchResult)> completion) {
  if (showsStorageModule()) {
    if (screens_.popLowMemoryAlert) screens_.popLowMemoryAlert();
    if (screens_.highlightBadgeValue) screens_.highlightBadgeValue();
  }
  completion(platform::ui::BackgroundFetchResult::NewData);
}

void AppDelegate::didEnterBackground() {
  if (auto stat = QVStat::sharedInstance()) {
    stat->trackFuncUsing("EnterBackground", std::optional<std::string>("EnterBackground"));
  }
  resetLocalNotification();
  if (!isUpdataPlist_) {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    platform::performAfterDelay(this, 0, [weak] {
      if (auto self = weak.lock()) self->updateAppInfoLater();
    });
    isUpdataPlist_ = true;
  }
  if (bgTask_ != platform::ui::kBackgroundTaskInvalid) return;
  // The task is never ended before the system expires it: the app keeps running in the
  // background for as long as it is allowed.
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  bgTask_ = Application::shared().beginBackgroundTask([weak] {
    auto self = weak.lock();
    if (!self) return;
    Application::shared().endBackgroundTask(self->bgTask_);
    self->bgTask_ = platform::ui::kBackgroundTaskInvalid;
  });
}

void AppDelegate::willEnterForeground() {
  removeLocalNotification();
  if (screens_.registerAllNotifications) screens_.registerAllNotifications();
  if (auto stat = QVStat::sharedInstance()) stat->trackUserActivity();
  scheduleDidBecomeActiveLater();
}

void AppDelegate::didReceiveLocalNotification(const LocalNotification& notification) {
  bool background = false;
  if (Application::shared().applicationState() != platform::ui::ApplicationState::Active) {
    isShowMemoryClean(notification);
    background = true;
  }
  const std::string* type = typeOf(notification);
  if (type == nullptr) return;
  if (auto stat = QVStat::sharedInstance()) {
    stat->trackFuncUsing(*type, std::optional<std::string>("ReceiveLocalNotification"));
  }
  if (*type == kAlarmClockType && screens_.chargePlanNotification) {
    screens_.chargePlanNotification(notification, background);
  }
}

void AppDelegate::didBecomeActiveLater() {
  clearIconBadgeNumber(Application::shared());
  uint64_t used = 0;
  uint64_t freeMem = 0;
  if (screens_.memoryFigures) screens_.memoryFigures(used, freeMem);
  // Narrowed to single precision before the comparison: a share of exactly 0.8 lies just
  // above 0.8 then. Figures that cannot be read give no number, which is not above it.
  const float share = static_cast<float>(
      static_cast<double>(used) / (static_cast<double>(used) + static_cast<double>(freeMem)));
  const auto& center = platform::NotificationCenter::defaultCenter();
  if (static_cast<double>(share) > 0.8) {
    const float percentage = share * 100.0f;
    center.post("memory_showBadge", nullptr,
                platform::Value::Dictionary{
                    {"percentage", fmt::format("{}", static_cast<int>(percentage))}});
  } else {
    center.post("memory_hideBadge");
  }
}

void AppDelegate::scheduleDidBecomeActiveLater() {
  std::weak_ptr<AppDelegate> weak = weak_from_this();
  platform::performAfterDelay(this, kDidBecomeActiveDelaySeconds, [weak] {
    if (auto self = weak.lock()) self->didBecomeActiveLater();
  });
}

void AppDelegate::resetLocalNotification() {
  const platform::Bundle& bundle = platform::Bundle::main();
  createLocalNotificationWithtimeInterval(
      kKeepOpen10DaysSeconds, kKeepOpen10DaysType,
      bundle.localizedString("alert_keep_open_when_charging_10days"));
  createLocalNotificationWithtimeInterval(
      kKeepOpen5DaysSeconds, kKeepOpen5DaysType,
      bundle.localizedString("alert_keep_open_when_charging_5days"));
}

void AppDelegate::removeLocalNotification() {
  Application& application = Application::shared();
  for (const LocalNotification& scheduled : application.scheduledLocalNotifications()) {
    if (isKeepOpenReminder(scheduled)) application.cancelLocalNotification(scheduled);
  }
}

void AppDelegate::createLocalNotificationWithtimeInterval(double seconds, const std::string& type,
                                                          const std::string& alertBody) {
  // The day is that of the moment `seconds` ahead, the time always the evening's, so a
  // reminder never wakes the user in the night whenever the app was left.
  const platform::Date ahead{platform::Clock::now().secondsSince1970 + seconds};
  const std::optional<platform::Date> fireDate = platform::parseDate(
      platform::formatDate(ahead, "yyyy-MM-dd") + " " + kKeepOpenTime, "yyyy-MM-dd HH:mm");
  if (!fireDate) return;

  Application& application = Application::shared();
  for (const LocalNotification& scheduled : application.scheduledLocalNotifications()) {
    if (scheduled.userInfo.isNull()) continue;
    if (scheduled.fireDate == fireDate) return;
    const std::string* scheduledType = typeOf(scheduled);
    if (scheduledType != nullptr && *scheduledType == type) {
      application.cancelLocalNotification(scheduled);
    }
  }

  LocalNotification notification;
  notification.fireDate = fireDate;
  notification.timeZone = platform::localTimeZoneName();
  notification.alertBody = alertBody;
  notification.soundName = kKeepOpenSound;
  notification.userInfo = platform::Value::Dictionary{{"type", type}};
  notification.alertAction = platform::Bundle::main().localizedString("goto_tidora");
  notification.applicationIconBadgeNumber = 1;
  application.scheduleLocalNotification(notification);
}

void AppDelegate::updateAppInfoLater() {
  if (screens_.updateUrlSchemeLibrary) {
    screens_.updateUrlSchemeLibrary();
    return;
  }
  AppInfoManagerEnvironment::sharedSingleton().findAppInfoUrlSchemeLibs()->update();
}

void AppDelegate::isShowMemoryClean(const LocalNotification& notification) {
  if (isCleaningInProgress(false)) return;
  if (!asksForMemoryBoost(notification)) return;
  auto navigation = std::dynamic_pointer_cast<platform::ui::NavigationController>(
      window_ ? window_->rootViewController() : nullptr);
  if (!navigation) return;
  navigation->popToRootViewControllerAnimated(false);
  switchToMemBoost();
}

}  // namespace tidora
