/*
 * Builds the switch from three stacked images and moves the strip and the knob to show its state.
 * Dragging only shifts those two views; the stored state changes in setOn alone, which
 * touchesEnded calls when the finger lifts. setOn and a drag that reaches an end share
 * moveToRestPositions, so both arrive at the same places.
 */
#include "publish/ZNCommon/kSwitch.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Touch.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::Image;
using platform::ui::ImageView;
using platform::ui::Rect;

namespace {

std::shared_ptr<ImageView> imageView(const Rect& frame, const char* imageName) {
  auto view = std::make_shared<ImageView>(frame);
  view->setImage(Image::namedOrMissing(imageName));
  view->setBackgroundColor(Color::clear());
  return view;
}

}  // namespace

kSwitch::kSwitch() : Control(Rect::make(0, 0, kWidth, kHeight)) {
  setClipsToBounds(true);
  setBackgroundColor(Color::clear());
  background_ = imageView(Rect::make(0, 0, 102, 30.5), "kSwitchBackground.png");
  mask_ = imageView(Rect::make(0, 0, kWidth, kHeight), "kSwitchMask.png");
  // The knob's x of 20 (51 - 31) and the strip's x of 0 are the rest positions for on, matching
  // the initial on_ of true, as no move is made here.
  knob_ = imageView(Rect::make(20, 0.5, 31, 33), "kSwitchButton.png");
  addSubview(background_);
  addSubview(mask_);
  addSubview(knob_);
}

kSwitch::kSwitch(const Rect& /*frame*/) : kSwitch() {}

void kSwitch::setOriginX(platform::ui::View& view, double x) {
  Rect frame = view.frame();
  frame.origin.x = x;
  view.setFrame(frame);
}

void kSwitch::moveToRestPositions(bool on) {
  const double width = bounds().size.width;
  if (on) {
    setOriginX(*knob_, width - knob_->frame().size.width);
    setOriginX(*background_, 0);
  } else {
    setOriginX(*knob_, 0);
    setOriginX(*background_, width - background_->frame().size.width);
  }
}

void kSwitch::setOn(bool on, bool animated) {
  if (on == on_) return;
  using platform::ui::ViewAnimation;
  if (animated) {
    ViewAnimation::beginAnimations("SwitchOn");
    ViewAnimation::setAnimationCurve(platform::ui::AnimationCurve::EaseInOut);
    ViewAnimation::setAnimationDuration(0.3);
  }
  moveToRestPositions(on);
  // Stored before the event goes out, so that a handler reads the new state and its own setOn with
  // that state returns at the check above.
  on_ = on;
  sendActionsForControlEvents(platform::ui::kControlEventValueChanged);
  if (animated) ViewAnimation::commitAnimations();
}

void kSwitch::touchesBegan(const platform::ui::TouchSet& /*touches*/,
                           const platform::ui::Event& /*event*/) {}

void kSwitch::touchesMoved(const platform::ui::TouchSet& touches,
                           const platform::ui::Event& /*event*/) {
  if (touches.empty() || !touches.front()) return;
  const platform::ui::Touch& touch = *touches.front();
  const double dx = touch.locationInView(this).x - touch.previousLocationInView(this).x;
  const double knobX = knob_->frame().origin.x;
  // The knob's ends decide for both views. They travel different distances, 20 points for the knob
  // and 51 for the strip, so at an end each is put at its own rest position instead of being
  // shifted by dx.
  if (knobX + dx < 0) {
    moveToRestPositions(false);
  } else if (knobX + dx + knob_->frame().size.width > bounds().size.width) {
    moveToRestPositions(true);
  } else {
    setOriginX(*knob_, knobX + dx);
    setOriginX(*background_, background_->frame().origin.x + dx);
  }
}

void kSwitch::touchesEnded(const platform::ui::TouchSet& /*touches*/,
                           const platform::ui::Event& /*event*/) {
  // Dragging leaves on_ alone, so !on_ always differs from it: setOn never returns early here, and
  // the knob always leaves the spot where it was dropped.
  setOn(!on_, true);
}

}  // namespace tidora
