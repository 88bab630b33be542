// The abstract picker: a selection it does not support is a programming error, raised as the
// "pellamq" error with code -1 and no details. Each picker overrides what it supports: the menu
// only the plain selection, the pop-up only the extended one, the panel both.
#pragma once

#include <exception>

#include "platform/foundation/Error.h"
#include "publish/ZNShare/ZNShareSelectUI.h"

namespace tidora {

// What an unsupported selection throws.
struct ZNShareSelectUnsupported : std::exception {
  platform::Error error{"pellamq", -1};
  const char* what() const noexcept override { return "pellamq"; }
};

class ZNShareSelectUIBase : public ZNShareSelectUI {
 public:
  // Both throw ZNShareSelectUnsupported.
  void select(const ZNShareItemList& items, const std::shared_ptr<platform::ui::View>& view,
              ZNShareSelectCallback callback, ZNShareSelectTag tag) override;
  void selectEX(const ZNShareItemList& items, const std::shared_ptr<platform::ui::View>& view,
                const ZNShareData& data, ZNShareSelectCallback callback,
                ZNShareSelectTag tag) override;
};

}  // namespace tidora
