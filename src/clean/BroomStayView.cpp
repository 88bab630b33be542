/*
 * Builds three stacked image views once, at construction, placing them from the width of the frame
 * passed in.
 */
#include "src/clean/BroomStayView.h"

#include "platform/ui/Image.h"

namespace tidora {

using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Rect;

BroomStayView::BroomStayView(const Rect& frame) : View(frame) {
  const double width = bounds().size.width;
  stayLight_ = std::make_shared<ImageView>(bounds());
  stayLight_->setImage(Image::namedOrMissing("broomStayLight.png"));
  addSubview(stayLight_);

  // At a width of 320 the left edge is (320 - 122) / 2 = 99; a width under 122 makes it negative.
  stayStars_ = std::make_shared<ImageView>(Rect::make((width - 122) / 2, 0, 122, 177));
  stayStars_->setImage(Image::namedOrMissing("broomStayStar.png"));
  addSubview(stayStars_);

  // Added last to stay in front; at width 320 its x is 97.5.
  stayBroom_ = std::make_shared<ImageView>(Rect::make((width - 125) / 2, 0, 125, 212));
  stayBroom_->setImage(Image::namedOrMissing("broomStay.png"));
  addSubview(stayBroom_);
}

}  // namespace tidora
