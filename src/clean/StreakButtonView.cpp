/*
 * Builds the pill button's views in setup and sweeps its two light streaks across it. The
 * constructor only stores the frame and layout; showEffects, sweepStreaks and the alpha methods
 * use the view pointers unchecked, so setup must have run before them. showEffects uncovers the
 * streaks, and each sweepStreaks call then carries them across once. Presses go from the button on
 * top to the background's alpha.
 */
#include "src/clean/StreakButtonView.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::Rect;

namespace {

const Rect kIconFrame = Rect::make(12, 12, 20, 20);
// The streaks start and end this far left of the holder.
constexpr double kStreakOut = -100;
// Starting at x = -100, a streak of this length ends at -22, so it lies wholly left of the holder.
constexpr double kStreakLength = 78;

std::shared_ptr<Label> whiteLabel(const Rect& frame, double size, platform::ui::TextAlign align) {
  auto label = std::make_shared<Label>(frame);
  label->setBackgroundColor(Color::clear());
  label->setTextColor(Color::white());
  label->setTextAlignment(align);
  label->setFont(Font::fontWithName("Helvetica-Light", size));
  label->setAdjustsFontSizeToFitWidth(true);
  return label;
}

std::shared_ptr<ImageView> clearImageView(const Rect& frame, bool hidden) {
  auto view = std::make_shared<ImageView>(frame);
  view->setBackgroundColor(Color::clear());
  view->setHidden(hidden);
  return view;
}

}  // namespace

StreakButtonView::StreakButtonView(const Rect& frame, const Layout& layout)
    : View(frame), layout_(layout) {}

Rect StreakButtonView::headStart() const {
  return Rect::make(kStreakOut, layout_.headY, kStreakLength, 1);
}

// The lower streak starts at the right and runs left, against the upper one.
Rect StreakButtonView::bottomStart() const {
  return Rect::make(layout_.width, layout_.bottomY, kStreakLength, 1);
}

// Subviews are added back to front, so the button must come last: it lies over the pill and takes
// the touches.
void StreakButtonView::setup() {
  background_ = std::make_shared<ImageView>(Rect::make(0, 0, layout_.width, layout_.height));
  background_->setImage(Image::namedOrMissing(layout_.backgroundImage));
  background_->setTag(kBackgroundTag);
  addSubview(background_);

  // The icon and both blink images share one frame, so showEffects can swap them in place.
  leftImage_ = clearImageView(kIconFrame, false);
  addSubview(leftImage_);
  imageBefore_ = clearImageView(kIconFrame, true);
  addSubview(imageBefore_);
  imageAfter_ = clearImageView(kIconFrame, true);
  addSubview(imageAfter_);

  rightLabel_ = whiteLabel(layout_.titleFrame, 16, platform::ui::TextAlign::Center);
  addSubview(rightLabel_);
  labelCan_ = whiteLabel(layout_.smallLineFrame, 9, platform::ui::TextAlign::Left);
  addSubview(labelCan_);

  // Streak frames are in the holder's coordinates: x = 0 there is x = 8 in the pill.
  streakHolder_ =
      std::make_shared<platform::ui::View>(Rect::make(8, 0, layout_.streakWidth, layout_.height));
  streakHolder_->setBackgroundColor(Color::clear());
  headView_ = clearImageView(headStart(), true);
  headView_->setImage(Image::namedOrMissing("btnlight.png"));
  streakHolder_->addSubview(headView_);
  bottomView_ = clearImageView(bottomStart(), true);
  bottomView_->setImage(Image::namedOrMissing("btnlight.png"));
  streakHolder_->addSubview(bottomView_);
  addSubview(streakHolder_);

  button_ = std::make_shared<platform::ui::Button>(background_->frame());
  // The view owns the button and the button keeps its targets, so a strong capture would form a
  // cycle that keeps the view alive.
  const std::weak_ptr<StreakButtonView> weak =
      std::static_pointer_cast<StreakButtonView>(shared_from_this());
  button_->addTarget(
      this,
      [weak](platform::ui::Control&) {
        if (auto self = weak.lock()) self->selectAlpha();
      },
      platform::ui::kControlEventTouchDown);
  // Lifting the finger outside counts too, or a press dragged off the pill would leave it dimmed.
  button_->addTarget(
      this,
      [weak](platform::ui::Control&) {
        if (auto self = weak.lock()) self->resetAlpha();
      },
      platform::ui::kControlEventTouchUpInside | platform::ui::kControlEventTouchUpOutside);
  addSubview(button_);
}

void StreakButtonView::showEffects() {
  streakHolder_->setClipsToBounds(true);
  headView_->setHidden(false);
  bottomView_->setHidden(false);
  imageBefore_->setHidden(false);
  imageAfter_->setHidden(false);
  leftImage_->setHidden(true);
}

// With a layout width of 200, the upper streak goes from -100 to 200 and the lower from 200 to
// -100, each 300 points in the given time.
void StreakButtonView::sweepStreaks(double seconds) {
  const std::weak_ptr<StreakButtonView> weak =
      std::static_pointer_cast<StreakButtonView>(shared_from_this());
  const Rect headEnd = Rect::make(layout_.width, layout_.headY, kStreakLength, 1);
  const Rect bottomEnd = Rect::make(kStreakOut, layout_.bottomY, kStreakLength, 1);
  platform::ui::ViewAnimation::animateWithDuration(
      seconds,
      [this, headEnd, bottomEnd] {
        headView_->setFrame(headEnd);
        bottomView_->setFrame(bottomEnd);
      },
      [weak](bool) {
        auto self = weak.lock();
        if (!self) return;
        // The flag is read when the sweep finishes, so a flash ended midway still lets the streaks
        // run out before they are removed.
        if (self->isEndFlash_) {
          self->headView_->setHidden(true);
          self->bottomView_->setHidden(true);
          self->headView_->removeFromSuperview();
          self->bottomView_->removeFromSuperview();
          if (self->layout_.unclipWhenDone) self->streakHolder_->setClipsToBounds(false);
          return;
        }
        // Set outside the animation, so the streaks return to their starts at once, ready for the
        // next sweep.
        self->headView_->setFrame(self->headStart());
        self->bottomView_->setFrame(self->bottomStart());
      });
}

void StreakButtonView::selectAlpha() {
  background_->setAlpha(0.4);
}

void StreakButtonView::resetAlpha() {
  background_->setAlpha(1);
}

}  // namespace tidora
