/*
 * Gives both selections a default that throws ZNShareSelectUnsupported without touching its
 * arguments, so a picker that overrides only one of them fails loudly, with the callback never
 * called, when the other is used.
 */
#include "publish/ZNShare/ZNShareSelectUIBase.h"

namespace tidora {

void ZNShareSelectUIBase::select(const ZNShareItemList& /*items*/,
                                 const std::shared_ptr<platform::ui::View>& /*view*/,
                                 ZNShareSelectCallback /*callback*/, ZNShareSelectTag /*tag*/) {
  throw ZNShareSelectUnsupported{};
}

void ZNShareSelectUIBase::selectEX(const ZNShareItemList& /*items*/,
                                   const std::shared_ptr<platform::ui::View>& /*view*/,
                                   const ZNShareData& /*data*/, ZNShareSelectCallback /*callback*/,
                                   ZNShareSelectTag /*tag*/) {
  throw ZNShareSelectUnsupported{};
}

}  // namespace tidora
