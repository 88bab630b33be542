#include "app/AdSampleScreen.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace tidora::app {

using platform::ui::Color;
using platform::ui::Rect;

std::shared_ptr<AdSampleScreen> AdSampleScreen::showIn(platform::ui::Window& window) {
  auto screen = std::make_shared<AdSampleScreen>();
  screen->setTitle("Memory boost");
  window.makeKeyAndVisible();
  window.setRootViewController(std::make_shared<platform::ui::NavigationController>(screen));
  return screen;
}

void AdSampleScreen::viewDidLoad() {
  const Rect area = view()->bounds();
  view()->setBackgroundColor(Color::rgb(39, 174, 96));
  auto title = std::make_shared<platform::ui::Label>(
      Rect::make(0, area.size.height / 2 - 60, area.size.width, 40));
  title->setText("58% used");
  title->setFont(platform::ui::Font::boldSystemFontOfSize(24));
  title->setTextColor(Color::white());
  title->setTextAlignment(platform::ui::TextAlignment::Center);
  title->setBackgroundColor(Color::clear());
  title->setAutoresizingMask(platform::ui::kAutoresizingFlexibleTopMargin |
                             platform::ui::kAutoresizingFlexibleBottomMargin);
  view()->addSubview(title);
  // The bottom bar, as on the main screens: the strip stops right above it.
  const double panelHeight = 49;
  panel_ = std::make_shared<platform::ui::View>(
      Rect::make(0, area.size.height - panelHeight, area.size.width, panelHeight));
  panel_->setBackgroundColor(Color::rgb(22, 96, 56));
  // The container sizes the view after it loaded.
  panel_->setAutoresizingMask(platform::ui::kAutoresizingFlexibleTopMargin);
  view()->addSubview(panel_);
}

void AdSampleScreen::adViewWillShow(kADView& strip) {
  BaseADViewController::adViewWillShow(strip);
  view()->bringSubviewToFront(panel_);
  shown_ = true;
}

}  // namespace tidora::app
