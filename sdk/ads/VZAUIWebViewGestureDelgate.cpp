/*
 * Answers a recogniser's delegate questions without keeping state: two answers are fixed and the
 * third depends on the other recogniser's run-time type.
 */
#include "sdk/ads/VZAUIWebViewGestureDelgate.h"

#include "sdk/ads/VZAImpressionTicketGestureRecognizer.h"

namespace tidora {

bool VZAUIWebViewGestureDelgate::gestureRecognizerShouldBegin(platform::ui::GestureRecognizer&) {
  return true;
}

bool VZAUIWebViewGestureDelgate::shouldReceiveTouch(platform::ui::GestureRecognizer&,
                                                    const platform::ui::Touch&) {
  return true;
}

bool VZAUIWebViewGestureDelgate::shouldRecognizeSimultaneouslyWithGestureRecognizer(
    platform::ui::GestureRecognizer&, platform::ui::GestureRecognizer& other) {
  // The cast also matches derived classes. The first recogniser is not examined.
  return dynamic_cast<VZAImpressionTicketGestureRecognizer*>(&other) == nullptr;
}

}  // namespace tidora
