/*
 * Builds the list of reminder kinds on the first request and keeps it in one process-wide
 * registry. all() fills the registry when it is empty and returns a copy, entityForType() searches
 * such a copy, and resetForTesting() empties the registry so that the next request builds again.
 */
#include "src/device/ZNChargePlanNotifyTypeEntity.h"

#include <algorithm>
#include <mutex>

#include "src/common/RemoteSwitchConfig.h"
#include "src/device/ZNChargePlanItem.h"
#include "src/device/ZNChargePlanTextManager.h"

namespace tidora {

namespace {

struct Registry {
  std::mutex mutex;
  std::function<bool()> isShowClearModule;
  // Unset means not built yet. A set but empty vector is a finished answer, so a hidden module is
  // not asked about again.
  std::optional<std::vector<ZNChargePlanNotifyTypeEntity>> entities;
};

Registry& registry() {
  static Registry shared;
  return shared;
}

std::vector<ZNChargePlanNotifyTypeEntity> build(const std::function<bool()>& isShowClearModule) {
  const bool show = isShowClearModule
                        ? isShowClearModule()
                        : RemoteSwitchConfigManager::sharedSingleton().config().isShowClearModule();
  if (!show) return {};
  std::vector<ZNChargePlanNotifyTypeEntity> entities;
  for (int32_t type : {ZNChargePlanItem::kStorageClean, ZNChargePlanItem::kMemoryBoost}) {
    entities.push_back({type, ZNChargePlanTextManager::getNotifyTypeTitle(type)});
  }
  return entities;
}

}  // namespace

std::vector<ZNChargePlanNotifyTypeEntity> ZNChargePlanNotifyTypeEntity::all() {
  Registry& shared = registry();
  // The lock stays held through build(), so two first requests cannot both build. The
  // isShowClearModule callback must therefore not call back into this class: std::mutex is not
  // recursive.
  std::lock_guard lock(shared.mutex);
  if (!shared.entities) shared.entities = build(shared.isShowClearModule);
  return *shared.entities;
}

std::optional<ZNChargePlanNotifyTypeEntity> ZNChargePlanNotifyTypeEntity::entityForType(
    int32_t type) {
  const std::vector<ZNChargePlanNotifyTypeEntity> entities = all();
  auto found = std::find_if(entities.begin(), entities.end(),
                            [type](const auto& entity) { return entity.type == type; });
  if (found == entities.end()) return std::nullopt;
  return *found;
}

void ZNChargePlanNotifyTypeEntity::resetForTesting(std::function<bool()> isShowClearModule) {
  Registry& shared = registry();
  std::lock_guard lock(shared.mutex);
  shared.isShowClearModule = std::move(isShowClearModule);
  shared.entities.reset();
}

}  // namespace tidora
