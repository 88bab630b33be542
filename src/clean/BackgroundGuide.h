// BackgroundGuide: what the app does when the system wakes it for a background fetch. It may
// remind the user to boost memory, with a local notification shown at once, when memory use is
// high, the user allows it, it is daytime and neither a reminder nor a boost happened recently;
// and it may put a number on the app's icon counting up to two reasons to open the app: high
// memory use and a storage clean not done for two days.
//
// Everything lives in the standard user defaults; every method may be called on any thread but
// the two fetch decisions, which present a notification and set the badge on the main thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace tidora {

// Why popLowMemoryAlert did or did not remind. The memory figures are read only when the
// switch, the twelve hours and the daytime all allow a reminder.
struct LowMemoryAlertDecision {
  bool switchOn = false;
  bool dueSinceLastAlert = false;  // none yet, or the last more than twelve hours ago
  bool daytime = false;            // 7:00 to 22:59 on the device's clock
  bool recentBoost = false;        // a boost started at most two hours ago
  bool memoryRead = false;
  float memoryUse = 0;         // used / (used + free) as compared, when memoryRead
  bool reachingLimit = false;  // use at least 0.8, when memoryRead
  bool shown = false;
};

// Why highlightBadgeValue did or did not set the badge.
struct BadgeDecision {
  int shownBefore = 0;        // the icon's badge when asked; non-zero leaves it alone
  bool setRecently = false;  // this class set it at most four hours ago
  // The reasons, weighed only when neither of the above holds.
  bool reasonsWeighed = false;
  float memoryUse = 0;       // used / (used + free) as compared
  bool memory = false;       // use at least 0.8
  bool storage = false;      // no storage clean for two days
  bool set = false;
  int badge = 0;  // the icon's badge afterwards
};

class BackgroundGuide {
 public:
  BackgroundGuide() = delete;

  static constexpr char kSwitchKey[] = "lowMemAlertSwitch";
  static constexpr char kAlertLastRunDateKey[] = "lowMemAlertLastRunDate";
  static constexpr char kBadgeLastRunDateKey[] = "backgroundBadgeValueLastRunDate";
  static constexpr char kLastBoostDateKey[] = "lastmemoryDate";
  static constexpr char kLastStorageCleanDateKey[] = "scLastRunDate";
  // The reminder's user-info "type", by which opening it brings the memory screen forward.
  static constexpr char kAlertType[] = "background.guide.low.memory.alert";
  static constexpr char kAlertSound[] = "sound1.caf";
  static constexpr float kMemoryLimit = 0.8f;

  // Presents the reminder when the switch is on, the last one is more than 12 h old, it is
  // daytime, no boost started in the last 2 h and memory use is at least 0.8. Main thread.
  static LowMemoryAlertDecision popLowMemoryAlert();
  // Unless the icon shows a badge or this set one in the last 4 h: puts the number of reasons
  // (memory use at least 0.8, no storage clean for two days) on the icon when there is one, and
  // stamps the time. Main thread.
  static BadgeDecision highlightBadgeValue();

  // Switches the reminder on when the user never chose.
  static void setLowMemAlertOnIfNil();
  // The user's choice, saved at once.
  static void setLowMemAlertSwitch(bool on);
  // The user's choice; off when never set.
  static bool getLowMemAlertSwitch();
  static bool isLowMemAlertSwitchOn() { return getLowMemAlertSwitch(); }

  // No storage clean for 172,800 s (or none ever).
  static bool isMissingJunkCleanAWhile();
  // True when the date under `key` is absent or more than `seconds` old.
  static bool shouldShowThisTime(std::string_view key, int64_t seconds);
  // Stores now under `key` and saves.
  static void resetLastRunDate(std::string_view key);

  // Presents the reminder whatever the conditions, records it for the statistics and stamps
  // the time. Main thread.
  static void showLowMemoryAlertNow();

  // used / (used + free) of the memory engine's figures, in single precision, is at least
  // `limit`.
  static bool isReachingLowMemoryLimit(float limit);
  // That share itself; not a number when the figures cannot be read. Any thread.
  static float memoryUse();
  // The hour on the device's clock is 7 to 22.
  static bool isAlertInDaytime();
};

}  // namespace tidora
