/*
 * Decides whether to remind the user about memory and whether to badge the icon, from dates kept
 * in the user defaults and the memory engine's figures. Both decisions check their stored
 * conditions first and leave the memory figures unread when those already say no. One that acts
 * stamps its own date, which holds back the next. The returned struct is filled in on the way, so
 * after an early return the later fields keep their defaults.
 */
#include "src/clean/BackgroundGuide.h"

#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/LocalNotification.h"
#include "publish/QVStat/QVStat.h"
#include "src/clean/MemBooster.h"

namespace tidora {
namespace {

constexpr int64_t kAlertInterval = 43'200;        // twelve hours
constexpr int64_t kRecentBoost = 7'200;           // two hours
constexpr int64_t kBadgeInterval = 14'400;        // four hours
constexpr int64_t kMissingStorageClean = 172'800;  // two days

platform::UserDefaults& defaults() {
  return platform::UserDefaults::standard();
}

// Seconds since the date under `key`; nullopt when there is none or it lies ahead of now, so that
// a date from a clock set back neither holds the reminder and the badge nor counts as a boost.
std::optional<double> secondsSince(std::string_view key) {
  return platform::secondsSinceStamp(defaults().dateForKey(key));
}

}  // namespace

LowMemoryAlertDecision BackgroundGuide::popLowMemoryAlert() {
  LowMemoryAlertDecision decision;
  const std::optional<double> sinceBoost = secondsSince(kLastBoostDateKey);
  // At exactly 7,200 s the boost still counts as recent. A missing date or one ahead of now does
  // not.
  decision.recentBoost = sinceBoost && *sinceBoost <= kRecentBoost;
  decision.switchOn = getLowMemAlertSwitch();
  decision.dueSinceLastAlert = shouldShowThisTime(kAlertLastRunDateKey, kAlertInterval);
  decision.daytime = isAlertInDaytime();
  if (!decision.switchOn || !decision.dueSinceLastAlert || !decision.daytime) return decision;

  decision.memoryRead = true;
  decision.memoryUse = memoryUse();
  decision.reachingLimit = decision.memoryUse >= kMemoryLimit;
  // A recent boost is weighed only here, so the decision still reports the memory use when the
  // boost is what held the reminder back.
  if (decision.recentBoost || !decision.reachingLimit) return decision;
  // Stamps the alert's date itself, so nothing is left to save here.
  showLowMemoryAlertNow();
  decision.shown = true;
  return decision;
}

BadgeDecision BackgroundGuide::highlightBadgeValue() {
  platform::ui::Application& application = platform::ui::Application::shared();
  BadgeDecision decision;
  decision.shownBefore = application.applicationIconBadgeNumber();
  decision.setRecently = !shouldShowThisTime(kBadgeLastRunDateKey, kBadgeInterval);
  // Set before the early returns, so that they report the icon as it stands.
  decision.badge = decision.shownBefore;
  if (decision.shownBefore != 0 || decision.setRecently) return decision;

  decision.reasonsWeighed = true;
  decision.memoryUse = memoryUse();
  // A share that is not a number compares as false; the storage reason can still set the badge.
  decision.memory = decision.memoryUse >= kMemoryLimit;
  decision.storage = isMissingJunkCleanAWhile();
  if (!decision.memory && !decision.storage) return decision;
  // 0.85 in use and a clean three days old give 2; either reason alone gives 1.
  decision.badge = (decision.storage ? 1 : 0) + (decision.memory ? 1 : 0);
  application.setApplicationIconBadgeNumber(decision.badge);
  // Stamped only when a badge was set, so a call that found no reason does not start the four
  // hours.
  resetLastRunDate(kBadgeLastRunDateKey);
  decision.set = true;
  return decision;
}

void BackgroundGuide::setLowMemAlertOnIfNil() {
  // Tests for presence, not value: a stored false is the user's choice and must stay.
  if (!defaults().object(kSwitchKey).isNull()) return;
  setLowMemAlertSwitch(true);
}

void BackgroundGuide::setLowMemAlertSwitch(bool on) {
  defaults().setBool(kSwitchKey, on);
  defaults().synchronize();
}

bool BackgroundGuide::getLowMemAlertSwitch() {
  return defaults().boolForKey(kSwitchKey);
}

bool BackgroundGuide::isMissingJunkCleanAWhile() {
  return shouldShowThisTime(kLastStorageCleanDateKey, kMissingStorageClean);
}

bool BackgroundGuide::shouldShowThisTime(std::string_view key, int64_t seconds) {
  const std::optional<double> since = secondsSince(key);
  // Strictly more: a date exactly `seconds` old is not due yet.
  return !since || *since > static_cast<double>(seconds);
}

void BackgroundGuide::resetLastRunDate(std::string_view key) {
  defaults().setDate(key, platform::Clock::now());
  defaults().synchronize();
}

void BackgroundGuide::showLowMemoryAlertNow() {
  if (auto stat = QVStat::sharedInstance()) {
    stat->trackFuncUsing(kAlertType, std::optional<std::string>("PopBackgroundAlert"));
  }
  const platform::Bundle& bundle = platform::Bundle::main();
  platform::ui::LocalNotification alert;
  alert.alertBody = bundle.localizedString("background_guide_low_memory_alert_12hours");
  alert.alertAction = bundle.localizedString("background_guide_low_memory_alert_action");
  alert.userInfo = platform::Value::Dictionary{{"type", kAlertType}};
  alert.soundName = kAlertSound;
  platform::ui::Application::shared().presentLocalNotificationNow(alert);
  resetLastRunDate(kAlertLastRunDateKey);
}

bool BackgroundGuide::isReachingLowMemoryLimit(float limit) {
  return memoryUse() >= limit;
}

float BackgroundGuide::memoryUse() {
  // Both start at 0, so figures left unset give 0 / 0, not a number, and no limit counts as
  // reached.
  uint64_t used = 0, freeMem = 0;
  MemBooster::sharedInstance().getUsedMem(used, freeMem);
  // Converted before dividing, as whole numbers would give 0. For example, 6 GB used and 2 GB free
  // is 0.75, below the limit; 7 and 1 is 0.875, above it.
  return static_cast<float>(used) / (static_cast<float>(used) + static_cast<float>(freeMem));
}

bool BackgroundGuide::isAlertInDaytime() {
  const int hour = platform::hour(platform::Clock::now());
  // Compares whole hours, so 22:59 is still daytime and 23:00 is not.
  return hour >= 7 && hour <= 22;
}

}  // namespace tidora
