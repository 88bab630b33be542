// The reminder plans: the singleton that owns them and schedules their local notifications.
// This is the part the engines and screens of the boost and the clean rely on today (which
// plans exist and whether each is switched on); scheduling comes with the reminder screens.
#pragma once

#include "src/device/ZNChargePlanManager.h"

namespace tidora {

class ZNChargePlan {
 public:
  static ZNChargePlan& sharedInstance();

  ZNChargePlan(const ZNChargePlan&) = delete;
  ZNChargePlan& operator=(const ZNChargePlan&) = delete;

  ZNChargePlanManager& planManger() { return manager_; }

  // Re-registers the enabled plans' local notifications. Any thread; no result.
  void registerAllNotifications();

 private:
  ZNChargePlan() = default;
  ZNChargePlanManager manager_;
};

}  // namespace tidora
