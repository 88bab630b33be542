// The button of one item in the panel and pop-up pickers. It carries its item without owning
// it: the picker's item list does, and a button whose item is gone picks nothing (a cancel).
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/Button.h"
#include "publish/ZNShare/ZNShareItem.h"

namespace tidora {

class ZNShareItemButton : public platform::ui::Button {
 public:
  ZNShareItemButton(const platform::ui::Rect& frame, const std::shared_ptr<ZNShareItem>& item)
      : platform::ui::Button(frame), item_(item) {}

  // The carried item, or null once it is gone.
  std::shared_ptr<ZNShareItem> item() const { return item_.lock(); }

  // The item `sender` carries when it is an item button, else null.
  static std::shared_ptr<ZNShareItem> itemOf(const platform::ui::Control& sender) {
    const auto* button = dynamic_cast<const ZNShareItemButton*>(&sender);
    return button ? button->item() : nullptr;
  }

 private:
  std::weak_ptr<ZNShareItem> item_;
};

}  // namespace tidora
