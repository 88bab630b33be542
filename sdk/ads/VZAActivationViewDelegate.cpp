#include "sdk/ads/VZAActivationViewDelegate.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Url.h"
#include "sdk/ads/VZAActivationView.h"
#include "sdk/ads/VZADelegateManager.h"
#include "sdk/ads/VZANotification.h"
#include "sdk/ads/VZAObjectPrivate.h"

namespace tidora {

namespace {

constexpr std::string_view kSetOverlayCommand = "setNativeActivationOverlay";

std::optional<std::string> overlayParameter(const platform::Value::Dictionary& parameters,
                                      std::string_view key) {
  const auto found = parameters.find(key);
  if (found == parameters.end()) return std::nullopt;
  return found->second.asString().value_or("");
}

// The frame the page asks for: each of "x", "y", "w", "h" it gives replaces that part of
// `current`; nullopt when it gives none.
std::optional<platform::ui::Rect> requestedOverlayFrame(const platform::Value::Dictionary& parameters,
                                                 platform::ui::Rect current) {
  const auto x = overlayParameter(parameters, "x");
  const auto y = overlayParameter(parameters, "y");
  const auto w = overlayParameter(parameters, "w");
  const auto h = overlayParameter(parameters, "h");
  if (!x && !y && !w && !h) return std::nullopt;
  if (x) current.origin.x = platform::intValue(*x);
  if (y) current.origin.y = platform::intValue(*y);
  // A negative size would turn the overlay inside out over the ad.
  if (w) current.size.width = std::max(0, platform::intValue(*w));
  if (h) current.size.height = std::max(0, platform::intValue(*h));
  return current;
}

}  // namespace

bool VZAActivationViewDelegate::shouldStartLoadWithRequest(
    platform::ui::WebView& webView, const platform::ui::WebRequest& request,
    platform::ui::WebViewNavigationType /*navigationType*/) {
  const auto url = platform::Url::parse(request.url);
  // Nothing the engine could load, and nothing that could carry a command.
  if (!url) return false;
  if (!VZANotification::isNotificationURL(*url)) return true;

  const auto notification = VZANotification::notificationFromURL(*url);
  auto* overlay = dynamic_cast<VZAActivationView*>(&webView);
  if (!notification || notification->name() != kSetOverlayCommand || !overlay) return false;
  const auto slot = adController();
  if (!slot) return false;

  const platform::Value::Dictionary parameters =
      notification->parameters().value_or(platform::Value::Dictionary{});
  const auto activated = overlayParameter(parameters, "a");
  if (activated == "1") {
    slot->delegateManager()->didActivateAd();
  } else if (activated == "0") {
    slot->delegateManager()->didDeactivatedAd();
  }

  if (auto frame = requestedOverlayFrame(parameters, overlay->frame())) {
    setActivationOverlayFrameOnNextRunLoop(*frame);
  } else if (const auto superview = overlay->superview()) {
    setActivationOverlayFrameOnNextRunLoop(superview->bounds());
  }
  return false;
}

void VZAActivationViewDelegate::setActivationOverlayFrameOnNextRunLoop(
    const platform::ui::Rect& frame) {
  platform::runOnMain([slot = adController_, frame] {
    const auto controller = slot.lock();
    if (!controller) return;
    if (const auto& overlay = controller->activationView()) overlay->setFrame(frame);
  });
}

}  // namespace tidora
