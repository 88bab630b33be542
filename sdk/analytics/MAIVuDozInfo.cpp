/*
 * Registers a function instead of a value, so the facade is asked when that function runs; null
 * stands for none.
 */
#include "sdk/analytics/MAIVuDozInfo.h"

#include "platform/foundation/RuntimeClasses.h"
#include "sdk/analytics/MAI.h"

namespace tidora {
void MAIVuDozInfo::registerClass() {
  platform::RuntimeClasses::add(kClassName, [] { return vuDozInfo().value_or(platform::Value()); });
}

std::optional<platform::Value> MAIVuDozInfo::vuDozInfo() {
  return MAI::sharedInstance().vuDozParameters();
}

}  // namespace tidora
