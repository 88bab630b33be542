#include "sdk/ads/VZAMToVZAGlue.h"

#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZARequestError.h"

namespace tidora {

void VZAMToVZAGlue::requestAdWithType(const VZAAdType& /*type*/,
                                      const platform::Value::Dictionary& /*config*/) {
  auto slot = gadObject();
  if (!slot) return;
  slot->changeState(VZAObjectPrivate::kStateFailed);
  slot->reportError(
      VZARequestError::errorWithCode(kVZAErrorMediationAdapterError, kNoMediationMessage));
}

bool VZAMToVZAGlue::changeAdTypeTo(const VZAAdType& /*type*/) {
  return false;
}

void VZAMToVZAGlue::presentInterstitialFromRootViewController(
    const std::shared_ptr<platform::ui::ViewController>& /*controller*/) {}

}  // namespace tidora
