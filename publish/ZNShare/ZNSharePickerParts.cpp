#include "publish/ZNShare/ZNSharePickerParts.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "publish/ZNCommon/common.h"

namespace tidora::sharepicker {

using platform::ui::Color;
using platform::ui::ViewAnimation;

platform::ui::Rect screenBounds() { return platform::ui::Screen::main().bounds(); }

bool isTallScreen() { return common::isIphone5orTouch5(); }

std::string localized(const char* key) { return platform::Bundle::main().localizedString(key); }

std::shared_ptr<platform::ui::Control> addMask(const std::shared_ptr<platform::ui::View>& host,
                                               platform::ui::Control::Action onTouchDown) {
  const platform::ui::Size size = host->frame().size;
  auto mask = std::make_shared<platform::ui::Control>(
      platform::ui::Rect::make(0, 0, size.width, size.height));
  mask->setBackgroundColor(Color::black());
  mask->setAlpha(0);
  mask->addTarget(mask.get(), std::move(onTouchDown), platform::ui::kControlEventTouchDown);
  host->addSubview(mask);
  return mask;
}

std::shared_ptr<platform::ui::Label> itemTitleLabel(const platform::ui::Rect& frame,
                                                    const std::string& title, double fontSize) {
  auto label = std::make_shared<platform::ui::Label>(frame);
  label->setBackgroundColor(Color::clear());
  label->setUserInteractionEnabled(true);
  label->setFont(platform::ui::Font::systemFontOfSize(fontSize));
  label->setTextColor(Color::white());
  label->setShadowColor(Color::black());
  label->setShadowOffset(platform::ui::Size{1, 1});
  label->setTextAlignment(platform::ui::TextAlignment::Center);
  label->setText(title);
  // A longer title shrinks rather than losing its end: the cells are only 67 points wide.
  label->setAdjustsFontSizeToFitWidth(true);
  label->setMinimumFontSize(9);
  label->setClipsToBounds(true);
  return label;
}

void beginNamedBlock(const char* name, std::shared_ptr<platform::ui::AnimationDelegate> delegate,
                     double seconds) {
  ViewAnimation::beginAnimations(name);
  ViewAnimation::setAnimationDelegate(std::move(delegate));
  ViewAnimation::setAnimationCurve(platform::ui::AnimationCurve::EaseIn);
  if (seconds >= 0) ViewAnimation::setAnimationDuration(seconds);
}

void startTurning(platform::ui::View& light) {
  auto turn = platform::ui::BasicAnimation::animationWithKeyPath("transform.rotation.z");
  turn->setToValue(6 * std::numbers::pi);
  turn->setDuration(15);
  turn->setCumulative(true);
  turn->setRepeatCount(HUGE_VALF);
  light.layer().addAnimation(turn, "cycleImage");
}

}  // namespace tidora::sharepicker
