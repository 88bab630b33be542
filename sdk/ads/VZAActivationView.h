// The overlay a swipeable banner lays over its ad: a transparent web view showing the overlay
// page the ad server names. The page sizes the overlay and reports activation through its
// delegate (VZAActivationViewDelegate); as the opener's delegate the overlay tells its page when
// the ad opened something, so the page can fold itself away.
//
// Main thread. Held by std::shared_ptr.
#pragma once

#include <memory>

#include "platform/ui/WebView.h"
#include "sdk/ads/VZAOpenerDelegate.h"

namespace tidora {

class VZAActivationView : public platform::ui::WebView, public VZAOpenerDelegate {
 public:
  // Clear and not opaque, clipped to its bounds, resized with its superview in width and
  // height; its page neither scrolls nor is scaled to fit.
  static std::shared_ptr<VZAActivationView> create(const platform::ui::Rect& frame);

  // ---- VZAOpenerDelegate ----
  // "onleaveapp" into the overlay page.
  void didLeaveApplication() override;
  // "onopeninapp" into the overlay page.
  void didOpenInApplication() override;

 protected:
  explicit VZAActivationView(const platform::ui::Rect& frame);
};

}  // namespace tidora
