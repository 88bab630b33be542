// The pickers of one share object, by type: 0 the menu, 1 the panel, 2 the pop-up. The registry
// owns them.
//
// Main thread only.
#pragma once

#include <map>
#include <memory>

#include "publish/ZNShare/ZNShareSelectUI.h"

namespace tidora {

class ZNShareUIManager {
 public:
  ZNShareUIManager() = default;
  ZNShareUIManager(const ZNShareUIManager&) = delete;
  ZNShareUIManager& operator=(const ZNShareUIManager&) = delete;

  // A registry holding a new menu (0), panel (1) and pop-up (2).
  static std::shared_ptr<ZNShareUIManager> createDefault();

  // Registers `selectUI` under `type`, replacing an earlier one; a null picker is ignored.
  void addSelectUI(std::shared_ptr<ZNShareSelectUI> selectUI, int type);
  // Drops the picker of `type`, if any.
  void removeUIForType(int type);
  // The picker of `type`, or null.
  std::shared_ptr<ZNShareSelectUI> getSelectUIByType(int type) const;

 private:
  std::map<int, std::shared_ptr<ZNShareSelectUI>> selectUIs_;
};

}  // namespace tidora
