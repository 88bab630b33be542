/*
 * Draws the stars as a second image over the wand and twinkles them: a repeating timer calls the
 * flash step, whose running count picks the next alpha.
 */
#include "src/clean/MagicWandView.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Image.h"

namespace tidora {

using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Rect;

MagicWandView::MagicWandView(const Rect& frame) : View(frame) {
  wand_ = std::make_shared<ImageView>(bounds());
  wand_->setImage(Image::namedOrMissing("magicWand.png"));
  addSubview(wand_);
  stars_ = std::make_shared<ImageView>(Rect::make(0, 0, 122, 177));
  stars_->setImage(Image::namedOrMissing("broomStayStar.png"));
  addSubview(stars_);
}

MagicWandView::~MagicWandView() {
  stopFlashing();
}

void MagicWandView::startFlashing() {
  stopFlashing();
  // Held weakly, as the flying broom's timer is.
  std::weak_ptr<View> weak = weak_from_this();
  // A view that no shared_ptr owns yields an empty weak pointer here, and its ticks then do
  // nothing.
  flashingTimer_ = platform::Timer::scheduled(kFlashInterval, true, [weak] {
    if (auto self = std::static_pointer_cast<MagicWandView>(weak.lock())) self->doFlash();
  });
  flashingTimer_->fire();
}

void MagicWandView::stopFlashing() {
  // Without a timer this does nothing, so the destructor and a first start may call it.
  if (flashingTimer_) flashingTimer_->invalidate();
  flashingTimer_ = nullptr;
}

void MagicWandView::doFlash() {
  // From a new view the count runs 0, 1, 2 and the alphas 0.5, 1, 0.5.
  const bool odd = flashingCount_ % 2 != 0;
  platform::ui::ViewAnimation::animateWithDuration(
      kFadeSeconds, [this, odd] { stars_->setAlpha(odd ? 1 : 0.5); });
  ++flashingCount_;
}

}  // namespace tidora
