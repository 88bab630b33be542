#include "sdk/ads/VZAActivationView.h"

#include "platform/ui/Color.h"
#include "platform/ui/ScrollView.h"
#include "sdk/ads/VZANotificationCenter.h"

namespace tidora {

VZAActivationView::VZAActivationView(const platform::ui::Rect& frame) : WebView(frame) {}

std::shared_ptr<VZAActivationView> VZAActivationView::create(const platform::ui::Rect& frame) {
  std::shared_ptr<VZAActivationView> view(new VZAActivationView(frame));
  view->attachPage();
  // The ad shows through wherever the overlay page paints nothing.
  view->setBackgroundColor(platform::ui::Color::clear());
  view->setOpaque(false);
  // A swipe over the banner belongs to the banner, not to the overlay's page.
  view->scrollView().setScrollEnabled(false);
  view->scrollView().setScrollsToTop(false);
  view->setClipsToBounds(true);
  view->setScalesPageToFit(false);
  view->setAutoresizingMask(platform::ui::kAutoresizingFlexibleWidth |
                            platform::ui::kAutoresizingFlexibleHeight);
  return view;
}

void VZAActivationView::didLeaveApplication() {
  VZANotificationCenter::postJSNotification("onleaveapp", std::nullopt, *this);
}

void VZAActivationView::didOpenInApplication() {
  VZANotificationCenter::postJSNotification("onopeninapp", std::nullopt, *this);
}

}  // namespace tidora
