#include "src/device/ZNChargePlan.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/ui/Application.h"
#include "publish/ZNCommon/LanguageCheck.h"
#include "src/device/ZNChargePlanRingManager.h"
#include "src/device/ZNChargePlanTextManager.h"

namespace tidora {

using platform::Date;
using platform::ui::Application;
using platform::ui::LocalNotification;

namespace {

bool isReminder(const LocalNotification& notification) {
  return notification.userInfo[kChargePlanUserInfoType].asString() ==
         kChargePlanUserInfoTypeAlarmClock;
}

}  // namespace

ZNChargePlan& ZNChargePlan::sharedInstance() {
  // Never destroyed: at exit its ring and worker would outlive the alerts and the application
  // object they use, whose statics may already be gone.
  static ZNChargePlan* const plan = new ZNChargePlan(defaultFile());
  return *plan;
}

std::filesystem::path ZNChargePlan::defaultFile() {
  return platform::Sandbox::documents() / kPlansFileName;
}

ZNChargePlan::ZNChargePlan(std::filesystem::path fileName, HandOverQueue handOver)
    : fileName_(std::move(fileName)),
      manager_(ZNChargePlanManager::loadFromFileOrDefault(fileName_)),
      ringManager_(ZNChargePlanRingManager::createDefault()),
      soundName_(ringManager_->defaultRingName()),
      self_(std::make_shared<ZNChargePlan*>(this)),
      handOverQueue_(std::move(handOver)) {
  if (!handOverQueue_) {
    worker_ = std::make_unique<platform::SerialQueue>("tidora.reminders");
    handOverQueue_ = [worker = worker_.get()](std::function<void()> job) {
      worker->async(std::move(job));
    };
  }
}

ZNChargePlan::~ZNChargePlan() {
  self_.reset();
  worker_.reset();  // drains the queued hand-overs while every member they read still exists
}

void ZNChargePlan::registerAllNotifications() {
  {
    // The request and the test for a running loop are one step under the lock: the loop's
    // last look at needRegister_ and its end are one step too, so no request can fall between.
    std::lock_guard lock(flagsMutex_);
    needRegister_ = true;
    if (registering_) return;
    registering_ = true;
  }
  // A pass that throws (an observer of its announcements, say) ends the loop; the loop must
  // still be marked as ended, or every later request would find it "running" and be dropped.
  struct EndsTheLoop {
    ZNChargePlan& plan;
    bool ended = false;
    ~EndsTheLoop() {
      if (ended) return;
      std::lock_guard lock(plan.flagsMutex_);
      plan.registering_ = false;
    }
  } guard{*this};
  for (;;) {
    {
      std::lock_guard lock(flagsMutex_);
      if (!needRegister_) {
        registering_ = false;
        guard.ended = true;
        return;
      }
      needRegister_ = false;
    }
    registerOnce();
  }
}

void ZNChargePlan::asyncRegisterAllNotifications() {
  registerAllNotifications();
}

void ZNChargePlan::waitForHandOver() {
  if (worker_) worker_->sync([] {});
}

void ZNChargePlan::registerOnce() {
  manager_->checkAllPleansEnable();
  std::vector<LocalNotification> reminders;
  if (manager_->enable()) {
    std::set<Date> soundedDates;
    const Date limit = platform::addDays(platform::Clock::now(), kRegistrationDays);
    for (const ZNChargePlanNotifyItem& item : getNotificationItemsBefore(limit, kMaxCandidates)) {
      if (reminders.size() >= kMaxReminders) break;
      for (LocalNotification& reminder :
           createRegisterChargePlanArray(*item.plan, item.time, 1, soundedDates)) {
        if (reminders.size() >= kMaxReminders) break;
        reminders.push_back(std::move(reminder));
      }
    }
  }
  const uint64_t generation = ++generation_;
  handOverQueue_(
      [this, generation, reminders = std::move(reminders)] { handOver(generation, reminders); });
}

void ZNChargePlan::handOver(uint64_t generation, const std::vector<LocalNotification>& reminders) {
  // A newer pass has queued its own set behind this one.
  if (generation != generation_.load()) return;
  // The scheduled list is read here, at the moment of the replacement, and only reminders are
  // taken out of it: a notification scheduled elsewhere in the app after the pass began
  // stays, which a whole-list copy taken by the pass would have overwritten.
  Application& app = Application::shared();
  for (const LocalNotification& scheduled : app.scheduledLocalNotifications()) {
    if (isReminder(scheduled)) app.cancelLocalNotification(scheduled);
  }
  for (const LocalNotification& reminder : reminders) app.scheduleLocalNotification(reminder);
}

void ZNChargePlan::clearAllNotifications() {
  Application& app = Application::shared();
  for (const LocalNotification& scheduled : app.scheduledLocalNotifications()) {
    if (isReminder(scheduled)) app.cancelLocalNotification(scheduled);
  }
}

std::vector<ZNChargePlanNotifyItem> ZNChargePlan::getNotificationItemsBefore(Date limit,
                                                                             int maxCount) {
  std::vector<ZNChargePlanNotifyItem> items;
  // Copies taken under the manager's lock: the pass may run on the start-up thread while the
  // main thread edits the plans.
  for (const auto& plan : manager_->enabledPlanCopies()) {
    if (!plan->interval) continue;
    for (Date time : plan->interval->getTimesBefore(limit, plan->notifyTime, maxCount)) {
      items.push_back({time, plan});
    }
  }
  const Date now = platform::Clock::now();
  std::erase_if(items, [now](const ZNChargePlanNotifyItem& item) { return item.time < now; });
  // Of equal times the item later in the list goes first.
  std::reverse(items.begin(), items.end());
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return a.time < b.time; });
  if (maxCount < 1) return {};
  if (items.size() > static_cast<size_t>(maxCount)) items.resize(static_cast<size_t>(maxCount));
  return items;
}

std::vector<LocalNotification> ZNChargePlan::createRegisterChargePlanArray(
    const ZNChargePlanItem& plan, Date date, unsigned repeatTimes,
    std::set<Date>& soundedDates) const {
  std::vector<LocalNotification> reminders;
  reminders.reserve(repeatTimes);
  for (unsigned i = 0; i < repeatTimes; ++i) {
    reminders.push_back(ZNChargePlanItemToUILocalNotification(
        plan, date.addingTimeInterval(kRepeatSpacingSeconds * i), soundedDates));
  }
  return reminders;
}

LocalNotification ZNChargePlan::ZNChargePlanItemToUILocalNotification(
    const ZNChargePlanItem& plan, Date date, std::set<Date>& soundedDates) const {
  LocalNotification reminder;
  reminder.fireDate = date;
  reminder.timeZone = platform::localTimeZoneName();
  reminder.alertBody = ZNChargePlanTextManager::getNotifyTypeDescription(plan.notifyType, date);
  reminder.alertAction = ZNChargePlanTextManager::getNotifyTypeAlartActionText(plan.notifyType);
  // Reminders due together ring once: only the first of a fire date has the sound.
  if (soundedDates.insert(date).second) reminder.soundName = soundName_;
  reminder.userInfo = ChargePlanNotificationUserInfo(plan);
  return reminder;
}

std::shared_ptr<ZNChargePlanItem> ZNChargePlan::getPlanFromNotification(
    const LocalNotification* notification) const {
  if (!notification || !isReminder(*notification)) return nullptr;
  const auto name = notification->userInfo[kChargePlanUserInfoPlanName].asString();
  if (!name) return nullptr;
  return manager_->planForName(*name);
}

void ZNChargePlan::applicationDidReceiveLocalNotification(const LocalNotification& notification,
                                                          bool background) {
  if (const auto plan = getPlanFromNotification(&notification)) {
    if (background) {
      asyncRegisterAllNotifications();
      postChanged();
    } else {
      std::optional<std::string> sound;
      if (!notification.soundName.empty()) sound = notification.soundName;
      std::weak_ptr<ZNChargePlan*> self = self_;
      ringManager_->ringWithMessage(notification.alertBody, notification.alertAction, sound,
                                    plan->shake, [self](int, bool) {
                                      const auto alive = self.lock();
                                      if (!alive) return;
                                      (*alive)->asyncRegisterAllNotifications();
                                      (*alive)->postChanged();
                                    });
    }
  }
  postChanged();
}

void ZNChargePlan::applicationFinishLaunchingWithLocalNotification(
    const LocalNotification* notification) {
  asyncRegisterAllNotifications();
}

void ZNChargePlan::save() {
  manager_->saveToFile(fileName_);
}

std::optional<ZNChargePlanNotifyItem> ZNChargePlan::getLatestChargePlan() {
  auto items = getNotificationItemsBefore(platform::addDays(platform::Clock::now(), 7), 100);
  if (items.empty()) return std::nullopt;
  return items.front();
}

std::optional<Date> ZNChargePlan::getLatestFireTimeDateFromNow() {
  const auto item = getLatestChargePlan();
  if (!item) return std::nullopt;
  return item->time;
}

std::optional<std::string> ZNChargePlan::getLatestPlanTypeDescription() {
  const auto item = getLatestChargePlan();
  if (!item) return std::nullopt;
  switch (item->plan->notifyType) {
    case ZNChargePlanItem::kStorageClean:
      return ZNChargePlanTextManager::getNotifyTypeTitle(ZNChargePlanItem::kStorageClean);
    case ZNChargePlanItem::kMemoryBoost:
      if (LanguageCheck::isChinese() || LanguageCheck::isJanpanese()) {
        return ZNChargePlanTextManager::getNotifyTypeTitle(ZNChargePlanItem::kMemoryBoost);
      }
      return "Alarm";
    default:
      return "";
  }
}

bool ZNChargePlan::getChargePlanEnable() const {
  return !manager_->allEnabledPlans().empty();
}

bool ZNChargePlan::isAlarmPlaying() const {
  return ringManager_->isPlaying();
}

void ZNChargePlan::postChanged() const {
  platform::NotificationCenter::defaultCenter().post(kChargePlanChangedNotification);
}

}  // namespace tidora
