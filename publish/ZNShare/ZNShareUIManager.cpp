/*
 * Keeps pickers in a map from an integer type to a shared pointer, so that a show can look up the
 * one it needs. The default registry fills 0 to 2, and a type without an entry is answered with
 * null.
 */
#include "publish/ZNShare/ZNShareUIManager.h"

#include <utility>

#include "publish/ZNShare/ZNShareMenuSelectUI.h"
#include "publish/ZNShare/ZNSharePanelSelectUI.h"
#include "publish/ZNShare/ZNSharePopSelectUI.h"

namespace tidora {

std::shared_ptr<ZNShareUIManager> ZNShareUIManager::createDefault() {
  auto manager = std::make_shared<ZNShareUIManager>();
  manager->addSelectUI(ZNShareMenuSelectUI::create(), 0);
  manager->addSelectUI(ZNSharePanelSelectUI::create(), 1);
  manager->addSelectUI(ZNSharePopSelectUI::create(), 2);
  return manager;
}

void ZNShareUIManager::addSelectUI(std::shared_ptr<ZNShareSelectUI> selectUI, int type) {
  // Returning before the assignment leaves an earlier picker of this type in place.
  if (!selectUI) return;
  selectUIs_[type] = std::move(selectUI);
}

void ZNShareUIManager::removeUIForType(int type) { selectUIs_.erase(type); }

std::shared_ptr<ZNShareSelectUI> ZNShareUIManager::getSelectUIByType(int type) const {
  const auto found = selectUIs_.find(type);
  return found == selectUIs_.end() ? nullptr : found->second;
}

}  // namespace tidora
