#include "src/device/ZNChargePlan.h"

namespace tidora {

ZNChargePlan& ZNChargePlan::sharedInstance() {
  static ZNChargePlan plan;
  return plan;
}

void ZNChargePlan::registerAllNotifications() {
  // Nothing is scheduled until the plans have local notifications of their own.
}

}  // namespace tidora
