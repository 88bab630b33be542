#include "src/device/ZNChargePlan.h"

namespace tidora {

std::vector<ZNChargePlanItem> ZNChargePlanManager::allPlans() const {
  std::lock_guard lock(mutex_);
  return plans_;
}

void ZNChargePlanManager::setPlans(std::vector<ZNChargePlanItem> plans) {
  std::lock_guard lock(mutex_);
  plans_ = std::move(plans);
}

ZNChargePlan& ZNChargePlan::sharedInstance() {
  static ZNChargePlan plan;
  return plan;
}

void ZNChargePlan::registerAllNotifications() {
  // Nothing is scheduled until the plans have local notifications of their own.
}

}  // namespace tidora
