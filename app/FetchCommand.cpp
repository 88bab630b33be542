#include <fmt/core.h>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "app/AppServices.h"
#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "src/clean/BackgroundGuide.h"
#include "src/clean/MemBooster.h"

namespace tidora::app {
namespace {

constexpr int kColumn = 34;

const char* yesNo(bool value) {
  return value ? "yes" : "no";
}

// "  <condition padded> yes (detail)"; a condition that was not weighed says so.
void printCondition(std::string_view condition, std::optional<bool> holds,
                    const std::string& detail = "") {
  const std::string answer = holds ? yesNo(*holds) : "not weighed";
  platform::print("  {:<{}} {}{}\n", condition, kColumn, answer,
                  detail.empty() ? "" : " (" + detail + ")");
}

// The date under `key` on this machine's clock and how long ago it was, or "none yet".
std::string when(const char* key) {
  const std::optional<platform::Date> date = platform::UserDefaults::standard().dateForKey(key);
  if (!date) return "none yet";
  const std::optional<double> seconds = platform::secondsSinceStamp(date);
  const std::string at = platform::formatDate(*date, "yyyy-MM-dd HH:mm");
  // As the decisions read it.
  if (!seconds) return at + ", after now: counts as none";
  const auto minutes = static_cast<int64_t>(*seconds / 60);
  return fmt::format("{}, {} h {} min ago", at, minutes / 60, minutes % 60);
}

// The share as a percentage cut (not rounded) to one decimal, so that a use just under the limit
// never reads as the limit itself. The small allowance keeps a share that single precision
// holds just below a tenth of a percent (0.9 is 0.899999976) on that tenth.
std::string percent(float share) {
  if (!std::isfinite(share)) return "unknown";
  return fmt::format("{:.1f}%", std::floor(static_cast<double>(share) * 1000 + 4e-5) / 10);
}

}  // namespace

int runFetch() {
  MemBooster& booster = MemBooster::sharedInstance();
  // As at every launch: callers start from live figures.
  booster.resetBoostedState();
  if (!std::isfinite(BackgroundGuide::memoryUse())) {
    platform::print(stderr, "tidora: the memory figures cannot be read\n");
    return kExitFailed;
  }
  startAppServices();
  // The app's start-up switches the reminder on for a user who never chose.
  const bool neverChosen =
      platform::UserDefaults::standard().object(BackgroundGuide::kSwitchKey).isNull();
  BackgroundGuide::setLowMemAlertOnIfNil();

  platform::ui::Application& application = platform::ui::Application::shared();
  const std::string lastAlert = when(BackgroundGuide::kAlertLastRunDateKey);
  const std::string lastBoost = when(BackgroundGuide::kLastBoostDateKey);
  const std::string lastBadge = when(BackgroundGuide::kBadgeLastRunDateKey);
  const std::string lastClean = when(BackgroundGuide::kLastStorageCleanDateKey);
  const std::string now = platform::formatDate(platform::Clock::now(), "HH:mm");
  const LowMemoryAlertDecision alert = BackgroundGuide::popLowMemoryAlert();
  const BadgeDecision badge = BackgroundGuide::highlightBadgeValue();
  if (alert.shown) {
    platform::RunLoop::main().runUntil(
        [&application] { return !application.shownLocalNotifications().empty(); }, 1);
  }

  platform::print("Low-memory reminder\n");
  printCondition("switched on", alert.switchOn,
                 neverChosen ? "by the start-up: never set" : "");
  printCondition("last reminder over 12 h ago", alert.dueSinceLastAlert, lastAlert);
  printCondition("daytime, 7:00 to 22:59", alert.daytime, now + " on this machine's clock");
  printCondition("no boost in the last 2 h", !alert.recentBoost, "last boost: " + lastBoost);
  printCondition("memory use at least 80%",
                 alert.memoryRead ? std::optional<bool>(alert.reachingLimit) : std::nullopt,
                 alert.memoryRead ? percent(alert.memoryUse) : "");
  if (alert.shown && !application.shownLocalNotifications().empty()) {
    const platform::ui::LocalNotification& shown = application.shownLocalNotifications().back();
    platform::print("  Reminder shown: \"{}\" [{}], sound {}\n", shown.alertBody, shown.alertAction,
                    shown.soundName);
  } else {
    platform::print("  Reminder: not shown\n");
  }

  platform::print("Icon badge\n");
  printCondition("no badge showing", badge.shownBefore == 0,
                 fmt::format("badge {}", badge.shownBefore));
  printCondition("last badge over 4 h ago", !badge.setRecently, lastBadge);
  const auto weighed = [&badge](bool reason) {
    return badge.reasonsWeighed ? std::optional<bool>(reason) : std::nullopt;
  };
  printCondition("memory use at least 80%", weighed(badge.memory),
                 badge.reasonsWeighed ? percent(badge.memoryUse) : "");
  printCondition("no storage clean for 2 days", weighed(badge.storage),
                 badge.reasonsWeighed ? "last clean: " + lastClean : "");
  platform::print("  Badge: {}{}\n", application.applicationIconBadgeNumber(),
                  badge.set ? " (set now)" : " (unchanged)");

  finishAppServices();
  return kExitDone;
}

}  // namespace tidora::app
