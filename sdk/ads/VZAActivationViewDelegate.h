// What the activation overlay's page talks to. The page loads what it likes, but its command
// URLs never load: of them only "setNativeActivationOverlay" from the overlay itself acts, and
// every other command is dropped, since the overlay page must not close, expand or open
// anything on the ad's behalf.
//
// "setNativeActivationOverlay" parameters:
//   "a"  "1" the ad was activated, "0" deactivated (told to the slot's delegate manager);
//   "x", "y", "w", "h"  the overlay's new frame, each one given replacing that part of the
//        current frame; none of them: the overlay covers its superview. Each reads as the phone
//        read integers (leading digits, "12px" is 12, none is 0); a width or height is kept
//        between 0 and the screen's, as the interface is turned.
//
// Main thread.
#pragma once

#include <memory>

#include "platform/ui/Geometry.h"
#include "platform/ui/WebView.h"

namespace tidora {

class VZAObjectPrivate;

class VZAActivationViewDelegate : public platform::ui::WebViewDelegate {
 public:
  VZAActivationViewDelegate() = default;
  VZAActivationViewDelegate(const VZAActivationViewDelegate&) = delete;
  VZAActivationViewDelegate& operator=(const VZAActivationViewDelegate&) = delete;

  // The slot; not retained, cleared by the slot as it goes.
  std::shared_ptr<VZAObjectPrivate> adController() const { return adController_.lock(); }
  void setAdController(std::weak_ptr<VZAObjectPrivate> slot) { adController_ = std::move(slot); }

  // Anything but a command URL loads (a request whose URL does not parse does not); a command
  // URL is acted on (see above) and refused.
  bool shouldStartLoadWithRequest(platform::ui::WebView& webView,
                                  const platform::ui::WebRequest& request,
                                  platform::ui::WebViewNavigationType navigationType) override;

  // Sets the slot's overlay to `frame` on a later turn of the main loop, so that the page's
  // own navigation is over before its view moves; nothing if the slot or its overlay went.
  void setActivationOverlayFrameOnNextRunLoop(const platform::ui::Rect& frame);

 private:
  std::weak_ptr<VZAObjectPrivate> adController_;
};

}  // namespace tidora
