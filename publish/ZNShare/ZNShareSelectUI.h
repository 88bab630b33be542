// A share picker: lays the share items over a view, lets the user pick one or cancel, and tells
// the share object which through a ZNShareSelectCallback. The pickers are registered by type in
// a ZNShareUIManager: 0 the menu, 1 the panel, 2 the pop-up.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "publish/ZNShare/ZNShareData.h"
#include "publish/ZNShare/ZNShareItem.h"

namespace platform::ui {
class View;
}  // namespace platform::ui

namespace tidora {

// The caller's object, handed back with the pick untouched; retained by the picker until then.
using ZNShareSelectTag = std::shared_ptr<void>;
// The picked item (null for a cancel) and the tag the selection was given.
using ZNShareSelectCallback =
    std::function<void(const std::shared_ptr<ZNShareItem>& item, const ZNShareSelectTag& tag)>;
using ZNShareItemList = std::vector<std::shared_ptr<ZNShareItem>>;

class ZNShareSelectUI {
 public:
  virtual ~ZNShareSelectUI() = default;

  // Shows `items` over `view`; the picker calls `callback` (may be empty) once with the picked
  // item or null and `tag`. Neither selection returns anything.
  virtual void select(const ZNShareItemList& items, const std::shared_ptr<platform::ui::View>& view,
                      ZNShareSelectCallback callback, ZNShareSelectTag tag) = 0;
  // The same, with the share's payload for pickers that show some of it.
  virtual void selectEX(const ZNShareItemList& items,
                        const std::shared_ptr<platform::ui::View>& view, const ZNShareData& data,
                        ZNShareSelectCallback callback, ZNShareSelectTag tag) = 0;
};

}  // namespace tidora
