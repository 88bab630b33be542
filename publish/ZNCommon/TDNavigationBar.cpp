#include "publish/ZNCommon/TDNavigationBar.h"

#include <utility>

#include "platform/ui/ControllerLayout.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "publish/ZNCommon/common.h"

namespace tidora {

using platform::ui::Button;
using platform::ui::ButtonType;
using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Image;
using platform::ui::Label;
using platform::ui::Rect;
using platform::ui::TextAlignment;

namespace {

constexpr double kBarWidth = 320;
constexpr double kBarHeight = 44;

// Shows `normal` and `pressed` on `button` and wires `selector` to touch-up-inside; without a
// selector the button keeps no images and no action. `pressedForDisabled` also shows the pressed
// look while disabled.
void wireButton(Button& button, const void* target, TDNavigationBar::Selector selector,
                const char* normal, const char* pressed, bool pressedForDisabled) {
  if (!selector) return;
  button.setImage(Image::namedOrMissing(normal), platform::ui::kControlStateNormal);
  button.setImage(Image::namedOrMissing(pressed), platform::ui::kControlStateHighlighted);
  if (pressedForDisabled) {
    button.setImage(Image::namedOrMissing(pressed), platform::ui::kControlStateDisabled);
  }
  button.addTarget(
      target, [selector = std::move(selector)](platform::ui::Control&) { selector(); },
      platform::ui::kControlEventTouchUpInside);
}

}  // namespace

std::shared_ptr<Image> emptyShadowImage() {
  static const std::shared_ptr<Image> image = Image::withPixels(1, 1, {0u});
  return image;
}

TDNavigationBar::TDNavigationBar(const Rect& frame) : View(frame) {
  configView();
}

void TDNavigationBar::configView() {
  textLabel_ = std::make_shared<Label>(Rect::make(40, 0, 240, kBarHeight));
  textLabel_->setBackgroundColor(Color::clear());
  textLabel_->setFont(Font::systemFontOfSize(20));
  textLabel_->setAdjustsFontSizeToFitWidth(true);
  textLabel_->setTextAlignment(TextAlignment::Center);
  textLabel_->setTextColor(Color::white());
  addSubview(textLabel_);

  leftButton_ = std::make_shared<Button>(Rect::make(0, 0, 55, kBarHeight), ButtonType::Custom);
  addSubview(leftButton_);
  rightButton_ = std::make_shared<Button>(Rect::make(264, 0, 55, kBarHeight), ButtonType::Custom);
  addSubview(rightButton_);
}

void TDNavigationBar::didMoveToSuperview() {
  auto bar = std::dynamic_pointer_cast<platform::ui::NavigationBar>(superview());
  if (!bar) return;
  if (common::isIos6Later()) bar->setShadowImage(emptyShadowImage());
  // From version 7 the bar's tint colours the buttons the bar makes itself, such as the back
  // button a two-button screen keeps; the phone's blue tint all but vanishes on the app's blue
  // strips, so they take the title's white. Before version 7 the tint would fill the bar.
  if (platform::ui::systemLaysOutUnderStatusBar()) bar->setTintColor(Color::white());
}

std::shared_ptr<TDNavigationBar> TDNavigationBar::configNavigationBar(const void* target,
                                                                      Selector leftSelector,
                                                                      Selector rightSelector,
                                                                      const std::string& title) {
  auto bar = std::make_shared<TDNavigationBar>(Rect::make(0, 0, kBarWidth, kBarHeight));
  bar->textLabel_->setText(title);
  wireButton(*bar->leftButton_, target, std::move(leftSelector), "navDeviceInfo.png",
             "navDeviceInfo_Pressed.png", true);
  wireButton(*bar->rightButton_, target, std::move(rightSelector), "navSettings.png",
             "navSettings_Pressed.png", true);
  return bar;
}

std::shared_ptr<TDNavigationBar> TDNavigationBar::configNavigationBar(const void* target,
                                                                      Selector selector,
                                                                      const std::string& title) {
  auto bar = std::make_shared<TDNavigationBar>(Rect::make(0, 0, kBarWidth, kBarHeight));
  bar->textLabel_->setText(title);
  wireButton(*bar->leftButton_, target, std::move(selector), "navigationbarback.png",
             "navigationbarback_Pressed.png", false);
  return bar;
}

void TDNavigationBar::setEnabled(bool enabled) {
  leftButton_->setEnabled(enabled);
  rightButton_->setEnabled(enabled);
}

}  // namespace tidora
