// Stands in for a main screen in the commands that play the app headless before the main
// screens are built: the screen's name on the app's blue.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace tidora::app {

class PlaceholderScreen : public platform::ui::ViewController {
 public:
  explicit PlaceholderScreen(std::string name) { setTitle(std::move(name)); }

  void viewDidLoad() override {
    using platform::ui::Color;
    view()->setBackgroundColor(Color::rgb(17, 95, 177));
    auto label = std::make_shared<platform::ui::Label>(platform::ui::Rect::make(
        0, view()->bounds().size.height / 2 - 20, view()->bounds().size.width, 40));
    label->setText(title());
    label->setFont(platform::ui::Font::systemFontOfSize(20));
    label->setTextColor(Color::white());
    label->setTextAlignment(platform::ui::TextAlignment::Center);
    label->setBackgroundColor(Color::clear());
    view()->addSubview(label);
  }
};

}  // namespace tidora::app
