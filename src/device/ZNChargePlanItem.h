// One reminder plan: what to remind of (memory boost or storage clean), when, on which days,
// and whether it is switched on; its dictionary form is one entry of the plans file. Also the
// user information every reminder notification carries, so that the app recognises its own
// reminders among the local notifications it receives.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"
#include "src/device/ZNChargePlanInterval.h"

namespace tidora {

// A plain record: plain copies share the repeat rule, copyWithOwnRule() does not. A listed plan
// is changed through ZNChargePlanManager::updatePlan, under the manager's lock, because the
// registration pass reads the plans on whatever thread asks for it.
struct ZNChargePlanItem {
  enum NotifyType : int32_t { kMemoryBoost = 0, kStorageClean = 1 };

  // The designated form: a missing name becomes a new UUID text; shake is on and createTime is
  // now.
  ZNChargePlanItem(std::optional<std::string> name, int32_t notifyType,
                   std::optional<platform::Date> notifyTime, bool enable,
                   std::shared_ptr<ZNChargePlanInterval> interval);
  // A one-shot plan due now, for callers that only care about its kind and its switch.
  ZNChargePlanItem(std::string name, int32_t notifyType, bool enable);

  static std::shared_ptr<ZNChargePlanItem> planWithName(
      std::optional<std::string> name, int32_t notifyType, std::optional<platform::Date> notifyTime,
      bool enable, std::shared_ptr<ZNChargePlanInterval> interval);

  // The plan of one plans-file entry. Entries of the wrong type read as missing: no name (or one
  // holding a NUL, which the file cannot store) gives a new UUID, no type 0, no switches off, no
  // rule the one-shot rule; a missing notifyTime or createTime stays missing, and so does one
  // the plans file could not store again (outside the years 1 to 9999, or not a number). Never
  // null.
  static std::shared_ptr<ZNChargePlanItem> planWithDict(const platform::Value& dict);
  // The plans-file entry: "name" ("" when empty), "notifyType" (integer), "notifyTime" and
  // "createTime" (now when missing), "enable" and "shake" (booleans), "interval" (the rule's
  // form, {} without a rule).
  platform::Value toDict() const;

  // The clock texts of notifyTime ("" without one): the plan row's large time without the
  // morning or afternoon word, the editor's time with it, and the word alone ("" on a 24-hour
  // clock). Any thread.
  std::string description() const;
  std::string description2() const;
  std::string getAmPmString() const;

  // A copy whose repeat rule is a clone: nothing it holds is shared with this plan.
  ZNChargePlanItem copyWithOwnRule() const;

  // The week rule's selected-day count, or nullopt when the rule is not a week rule.
  std::optional<int> selectedWeekDayCount() const;

  std::string name;
  int32_t notifyType = kMemoryBoost;
  // For a repeating plan only its clock time counts; for a one-shot plan the moment it is due.
  std::optional<platform::Date> notifyTime;
  bool enable = false;
  std::shared_ptr<ZNChargePlanInterval> interval;
  std::optional<platform::Date> createTime;
  // Vibrate while the in-app alarm rings.
  bool shake = true;
};

// Keys and values of the user information on every reminder notification.
inline constexpr char kChargePlanUserInfoType[] = "type";
inline constexpr char kChargePlanUserInfoTypeAlarmClock[] = "alarmClock";
inline constexpr char kChargePlanUserInfoPlanName[] = "planName";
inline constexpr char kChargePlanUserInfoSubtype[] = "subtype";

// {"type": "alarmClock", "planName": the plan's name, "subtype": its notifyType}.
platform::Value ChargePlanNotificationUserInfo(const ZNChargePlanItem& plan);

}  // namespace tidora
