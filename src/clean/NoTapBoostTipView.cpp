/*
 * Builds a tip strip from an image that fills the view and a line of localized white text over it.
 * Both are sized once, in the constructor, from the frame given.
 */
#include "src/clean/NoTapBoostTipView.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::Rect;

NoTapBoostTipView::NoTapBoostTipView(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::clear());
  background_ = std::make_shared<platform::ui::ImageView>(bounds());
  background_->setImage(platform::ui::Image::namedOrMissing("noTapBoostTipBackground.png"));
  addSubview(background_);

  // The label runs to the right edge: a view 252 wide gives it 252 - 32 = 220 points.
  label_ = std::make_shared<platform::ui::Label>(Rect::make(32, 4.5, bounds().size.width - 32, 20));
  label_->setFont(platform::ui::Font::systemFontOfSize(12));
  label_->setTextColor(Color::white());
  label_->setBackgroundColor(Color::clear());
  label_->setText(platform::Bundle::main().localizedString("no_tap_boost_tip_desc"));
  addSubview(label_);
}

}  // namespace tidora
