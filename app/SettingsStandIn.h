// What the main screens' settings button opens in this build, which has no settings screen yet:
// a screen under the app's back-button bar that says so, so that a run which taps the button
// sees where it went and can come back.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "publish/ZNCommon/NavigationBarConfig.h"

namespace tidora::app {

class SettingsStandIn : public platform::ui::ViewController {
 public:
  // Under the bar, as the app's inner screens lie; the bar shows the title, so the controller
  // has none of its own for the toolkit to draw there too.
  SettingsStandIn() { setEdgesForExtendedLayout(platform::ui::kRectEdgeNone); }

  void viewDidLoad() override {
    using platform::ui::Color;
    // The settings list's pale grey.
    view()->setBackgroundColor(Color::rgb(239, 239, 244));
    auto label = std::make_shared<platform::ui::Label>(
        platform::ui::Rect::make(20, 30, view()->bounds().size.width - 40, 60));
    label->setText("The settings are not part of this build.");
    label->setNumberOfLines(2);
    label->setFont(platform::ui::Font::systemFontOfSize(16));
    label->setTextColor(Color::rgb(90, 90, 96));
    label->setTextAlignment(platform::ui::TextAlignment::Center);
    label->setBackgroundColor(Color::clear());
    view()->addSubview(label);
  }

  void viewWillAppear(bool animated) override {
    std::weak_ptr<platform::ui::ViewController> weak = weak_from_this();
    NavigationBarConfig::configNavigationBar(
        *this,
        [weak] {
          auto self = weak.lock();
          auto navigation = self ? self->navigationController() : nullptr;
          if (navigation) navigation->popViewControllerAnimated(true);
        },
        "Settings");
  }
};

}  // namespace tidora::app
