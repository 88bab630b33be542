/*
 * Lays out an icon button above a title and passes touch registrations on to the button. The
 * constructor splits the frame at a height equal to its width and fills the two parts. The button
 * goes in through setIconButton, so first setup and later replacement share one path. Actions are
 * registered on the current button alone and are not carried over by a swap, so addTarget has to
 * follow the swap if the new button should react.
 */
#include "publish/ZNShare/ForceShareButtonView.h"

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

namespace tidora {

using platform::ui::Rect;

namespace {
constexpr double kSmallestTitleFont = 9;
}  // namespace

std::shared_ptr<ForceShareButtonView> ForceShareButtonView::create(
    const Rect& frame, const std::string& imageName, const std::string& title,
    const std::string& operationName) {
  return std::make_shared<ForceShareButtonView>(Token{}, frame, imageName, title, operationName);
}

ForceShareButtonView::ForceShareButtonView(Token, const Rect& frame, const std::string& imageName,
                                           const std::string& title,
                                           const std::string& operationName)
    : View(frame) {
  const double w = frame.width();
  const double h = frame.height();
  auto icon = std::make_shared<ForceShareButton>(Rect::make(0, 0, w, w));
  icon->setImage(platform::ui::Image::named(imageName), platform::ui::kControlStateNormal);
  // The jump shrinks and grows the icon about this point, half of the 55-point icon.
  icon->setCenter({27.5, 27.5});
  icon->setOperationName(operationName);
  setIconButton(std::move(icon));

  // A frame of 55 by 75 gives the icon 55 by 55 and leaves the title a strip 20 high, starting at
  // y 55.
  titleLabel_ = std::make_shared<platform::ui::Label>(Rect::make(0, w, w, h - w));
  titleLabel_->setText(title);
  titleLabel_->setBackgroundColor(platform::ui::Color::clear());
  titleLabel_->setFont(platform::ui::Font::systemFontOfSize(11));
  titleLabel_->setTextColor(platform::ui::Color::white());
  titleLabel_->setTextAlignment(platform::ui::TextAlignment::Center);
  // A title a little wider than the icon (a picker title of two words) shrinks rather than lose
  // its end.
  titleLabel_->setAdjustsFontSizeToFitWidth(true);
  titleLabel_->setMinimumFontSize(kSmallestTitleFont);
  addSubview(titleLabel_);
}

void ForceShareButtonView::addTarget(const void* target, platform::ui::Control::Action action,
                                     platform::ui::ControlEvents events) {
  // Without a button the registration is dropped silently; it is not kept for a later one.
  if (iconButton_) iconButton_->addTarget(target, std::move(action), events);
}

void ForceShareButtonView::setIconButton(std::shared_ptr<ForceShareButton> button) {
  if (button == iconButton_) return;
  if (iconButton_) iconButton_->removeFromSuperview();
  iconButton_ = std::move(button);
  // Index 0 places the icon behind the title, even when it replaces an earlier icon after the
  // label was added.
  if (iconButton_) insertSubview(iconButton_, 0);
}

}  // namespace tidora
