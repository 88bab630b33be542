/*
 * Lays out the top of a composer screen from the root's current width: a strip behind the status
 * bar, the navigation bar below it and a hairline under that. Each piece has flexible width, so it
 * follows later width changes of the root.
 */
#include "platform/ui/ComposerSupport.h"

#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

namespace platform::ui::composer {

std::shared_ptr<View> hairline(double y, double width) {
  auto line = std::make_shared<View>(Rect::make(0, y, width, 0.5));
  line->setBackgroundColor(kHairline);
  line->setAutoresizingMask(kAutoresizingFlexibleWidth);
  return line;
}

std::shared_ptr<NavigationBar> addBar(View& root, const std::shared_ptr<NavigationItem>& item) {
  const double width = root.bounds().width();
  auto statusStrip = std::make_shared<View>(Rect::make(0, 0, width, kStatusBarHeight));
  statusStrip->setBackgroundColor(kBarColor);
  statusStrip->setAutoresizingMask(kAutoresizingFlexibleWidth);
  root.addSubview(statusStrip);
  auto bar = std::make_shared<NavigationBar>(
      Rect::make(0, kStatusBarHeight, width, NavigationBar::kHeight));
  bar->setBarTintColor(kBarColor);
  bar->setAutoresizingMask(kAutoresizingFlexibleWidth);
  bar->setItems({item});
  root.addSubview(bar);
  // Begins at y = 20 + NavigationBar::kHeight, the bar's bottom edge.
  root.addSubview(hairline(kStatusBarHeight + NavigationBar::kHeight, width));
  return bar;
}

}  // namespace platform::ui::composer
