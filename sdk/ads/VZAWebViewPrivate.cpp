/*
 * Keeps a web view's one page address in step with the ad-page stash: setURL moves the entry, a
 * new chooser re-enters it, and destruction takes it out.
 */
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
  // Removal comes first, while url_ still holds the old address, the only record of which entry to
  // take out.
  if (!url_.empty()) VZAAdURLStash::remove(url_);
  // Without a view the address is dropped too, so a non-empty url_ means it was stashed.
  url_ = view ? std::string(url) : std::string();
  if (!url_.empty() && view) VZAAdURLStash::add(url_, view, scriptChooser_);
}

void VZAWebViewPrivate::setScriptChooser(VZAMRAIDScriptChooser chooser) {
  scriptChooser_ = std::move(chooser);
  if (url_.empty()) return;
  // The page already stashed is re-entered, so that its next script request asks the new chooser.
  if (auto entry = VZAAdURLStash::entryForURL(url_)) {
    if (auto view = entry->view.lock()) VZAAdURLStash::add(url_, view, scriptChooser_);
  }
}

}  // namespace tidora
