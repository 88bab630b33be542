#include "src/clean/BroomMovingView.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Image.h"

namespace tidora {

using platform::ui::Image;
using platform::ui::ImageView;

BroomMovingView::BroomMovingView(const platform::ui::Rect& frame) : View(frame) {
  stars_ = std::make_shared<ImageView>(bounds());
  stars_->setImage(Image::namedOrMissing("broomMovingStar.png"));
  addSubview(stars_);
  broom_ = std::make_shared<ImageView>(bounds());
  broom_->setImage(Image::namedOrMissing("broomMoving1.png"));
  addSubview(broom_);
}

BroomMovingView::~BroomMovingView() {
  stopFlashing();
}

void BroomMovingView::showMovingBroom() {
  stars_->setAlpha(0);
  broom_->setAlpha(1);
}

void BroomMovingView::showAllView() {
  stars_->setAlpha(1);
  broom_->setAlpha(1);
}

void BroomMovingView::startFlashing() {
  stopFlashing();
  // The timer holds the view only weakly: the screen stops the flashing before it lets the
  // view go, and a view that goes anyway stops it on its way out.
  std::weak_ptr<View> weak = weak_from_this();
  flashingTimer_ = platform::Timer::scheduled(kFlashInterval, true, [weak] {
    if (auto self = std::static_pointer_cast<BroomMovingView>(weak.lock())) self->doFlash();
  });
  flashingTimer_->fire();
}

void BroomMovingView::stopFlashing() {
  if (flashingTimer_) flashingTimer_->invalidate();
  flashingTimer_ = nullptr;
  flashingCount_ = 0;
}

void BroomMovingView::doFlash() {
  const bool odd = flashingCount_ % 2 != 0;
  platform::ui::ViewAnimation::animateWithDuration(kFlashInterval, [this, odd] {
    stars_->setAlpha(odd ? 1 : 0);
    broom_->setImage(Image::namedOrMissing(odd ? "broomMoving2.png" : "broomMoving1.png"));
  });
  ++flashingCount_;
}

}  // namespace tidora
