#include "sdk/ads/VZAWebViewPrivate.h"

#include "platform/ui/View.h"
#include "sdk/ads/VZAAdURLStash.h"
#include "sdk/ads/VZAImpressionTicketGestureRecognizer.h"
#include "sdk/ads/VZAUIWebViewGestureDelgate.h"

namespace tidora {

VZAWebViewPrivate::VZAWebViewPrivate()
    : gestureDelegate_(std::make_shared<VZAUIWebViewGestureDelgate>()),
      gesture_(std::make_shared<VZAImpressionTicketGestureRecognizer>()) {
  gesture_->setDelegate(gestureDelegate_);
}

VZAWebViewPrivate::~VZAWebViewPrivate() {
  setURL({}, nullptr);
  if (gesture_) gesture_->setDelegate({});
}

void VZAWebViewPrivate::setURL(std::string_view url,
                               const std::shared_ptr<platform::ui::View>& view) {
  if (!url_.empty()) VZAAdURLStash::remove(url_);
  url_ = view ? std::string(url) : std::string();
  if (!url_.empty() && view) VZAAdURLStash::add(url_, view);
}

}  // namespace tidora
