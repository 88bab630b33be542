// The reminder plans: the singleton that owns them and schedules their local notifications.
// This is the part the engines and screens of the boost and the clean rely on today (which
// plans exist and whether each is switched on); scheduling comes with the reminder screens.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tidora {

// One reminder plan.
struct ZNChargePlanItem {
  enum NotifyType : int64_t { kMemoryBoost = 0, kStorageClean = 1 };
  std::string planName;
  int64_t notifyType = kMemoryBoost;
  bool enable = false;
};

// The ordered plans. Any thread.
class ZNChargePlanManager {
 public:
  std::vector<ZNChargePlanItem> allPlans() const;
  void setPlans(std::vector<ZNChargePlanItem> plans);

 private:
  mutable std::mutex mutex_;
  std::vector<ZNChargePlanItem> plans_;
};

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
