#include "sdk/ads/VZAActivationViewDelegate.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Url.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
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

// The screen's size as the interface is turned: an overlay never needs to be larger.
platform::ui::Size screenSizeAsTurned() {
  platform::ui::Size size = platform::ui::Screen::main().bounds().size;
  const auto orientation = platform::ui::Application::shared().statusBarOrientation();
  if (orientation == platform::ui::InterfaceOrientation::LandscapeLeft ||
      orientation == platform::ui::InterfaceOrientation::LandscapeRight) {
    std::swap(size.width, size.height);
  }
  return size;
}

// The frame the page asks for: each of "x", "y", "w", "h" it gives replaces that part of
// `current`; nullopt when it gives none.
std::optional<platform::ui::Rect> requestedOverlayFrame(
    const platform::Value::Dictionary& parameters, platform::ui::Rect current) {
  const auto x = overlayParameter(parameters, "x");
  const auto y = overlayParameter(parameters, "y");
  const auto w = overlayParameter(parameters, "w");
  const auto h = overlayParameter(parameters, "h");
  if (!x && !y && !w && !h) return std::nullopt;
  if (x) current.origin.x = platform::intValue(*x);
  if (y) current.origin.y = platform::intValue(*y);
  // A negative size would turn the overlay inside out over the ad; one larger than the screen
  // would have the web view (and its offscreen window) hold a surface of whatever size the page
  // names, for nothing anyone could see.
  const platform::ui::Size screen = screenSizeAsTurned();
  if (w) current.size.width = std::clamp<double>(platform::intValue(*w), 0, screen.width);
  if (h) current.size.height = std::clamp<double>(platform::intValue(*h), 0, screen.height);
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
