/*
 * Drives a circular gauge from a stored target, currentProgress_, which one setProgress overload
 * writes and the animation calls read later. beginAnimationOnce and beginAnimation let showEndCase
 * deal with full and empty targets first; what lies between goes to selectorRefreshProgress, at
 * once or from a repeating timer. The overload with an `animated` flag bypasses the stored target
 * and writes straight to the ring. The spinner is a separate loop of one-shot timers steered by
 * subProgressAnimation_.
 */
#include "src/device/DeviceProgressControl.h"

#include <cmath>
#include <utility>

#include "platform/foundation/Timer.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "publish/ZNCommon/DACircularProgressView.h"

namespace tidora {
namespace {

using platform::ui::Color;
using platform::ui::Image;
using platform::ui::Rect;

constexpr char kRingImage[] = "device_info_progress_bk.png";
constexpr char kMaskImage[] = "device_info_progress_mask.png";
constexpr char kSpinnerImage[] = "device_info_blue_round.png";

Rect sizedRect(const std::shared_ptr<Image>& image, double inset) {
  const platform::ui::Size size = image->size();
  // Without this test an image of no size and an inset of 2 would give a width and height of -4. A
  // 102 x 102 image with that inset gives (2, 2, 98, 98).
  if (size.width <= 0 || size.height <= 0) return Rect{};
  return Rect::make(inset, inset, size.width - 2 * inset, size.height - 2 * inset);
}

}  // namespace

DeviceProgressControl::DeviceProgressControl(const Rect& frame, std::string_view imageName)
    : Control(frame) {
  // sizedRect dereferences its image unchecked, so the constructor relies on namedOrMissing giving
  // an object for an unknown name too.
  const auto picture = Image::namedOrMissing(imageName);
  auto pictureView = std::make_shared<platform::ui::ImageView>(sizedRect(picture, 2));
  pictureView->setImage(picture);
  addSubview(pictureView);

  const auto mask = Image::namedOrMissing(kMaskImage);
  // Sized by the mask, not by its own tint image, so that ring and mask cover the same area.
  progressView_ = std::make_shared<DACircularProgressView>(sizedRect(mask, 0));
  progressView_->setThicknessRatio(1.0f);
  progressView_->setProgressTintColor(Color::clear());
  progressView_->setTrackTintColor(Color::clear());
  progressView_->setProgressTintImage(Image::namedOrMissing(kRingImage));
  progressView_->setClockwise(true);
  addSubview(progressView_);

  auto maskView = std::make_shared<platform::ui::ImageView>(sizedRect(mask, 0));
  maskView->setImage(mask);
  addSubview(maskView);

  // The spinner was drawn once and never shown; it is kept so that its calls stay harmless.
  const auto spinner = Image::namedOrMissing(kSpinnerImage);
  subProgressView_ = std::make_shared<platform::ui::View>(sizedRect(spinner, 0));
  shapeLayer_ = std::make_shared<platform::ui::Layer>(nullptr);
  shapeLayer_->setContents(spinner);
}

DeviceProgressControl::~DeviceProgressControl() {
  // A callback finds its weak reference expired by now and would do nothing; invalidating ends the
  // timers outright instead of leaving that to the release of the pointers.
  if (timerAni_) timerAni_->invalidate();
  if (spinTimer_) spinTimer_->invalidate();
}

float DeviceProgressControl::progress() const {
  return progressView_->progress();
}

void DeviceProgressControl::setProgress(float progress) {
  // NaN compares false with both >= 1 and <= 0, so it would slip past showEndCase into a sweep.
  // Other values are stored unclamped: 1.2 stays 1.2.
  currentProgress_ = std::isnan(progress) ? 0.0f : progress;
}

void DeviceProgressControl::setProgress(float progress, bool animated) {
  if (std::isnan(progress)) progress = 0;
  // Must come before the ring's setProgress, so that the move it starts has this duration: 0.2 to
  // 0.7 takes 1 s. An unanimated call leaves the ring's duration as it was.
  if (animated) progressView_->setAnimationDuration(std::fabs(progress - this->progress()) * 2);
  progressView_->setProgress(progress, animated);
}

bool DeviceProgressControl::showEndCase() {
  if (currentProgress_ >= 1) {
    progressView_->setProgress(1.0f, false);
    stopAnimation();
    return true;
  }
  if (currentProgress_ <= 0) {
    stopAnimation();
    progressView_->setProgress(0.0f, false);
    return true;
  }
  return false;
}

void DeviceProgressControl::beginAnimationOnce() {
  if (!showEndCase()) selectorRefreshProgress();
}

void DeviceProgressControl::beginAnimationNotFromZeroOnce() {
  // Skips showEndCase: the ring gets the target as stored, and a repeating timer that is running
  // goes on.
  progressView_->setProgressTo(currentProgress_);
}

void DeviceProgressControl::stopAnimationOnce() {
  stopAnimation();
}

void DeviceProgressControl::beginAnimation() {
  // The running timer is tested first, so a second call never replaces it. A target stored
  // meanwhile is still picked up, because each firing reads currentProgress_ anew.
  if (isAnimating() || showEndCase()) return;
  // A shared pointer in the callback would close a cycle of control, timer and callback, and the
  // destructor would never run.
  std::weak_ptr<View> weakSelf = weak_from_this();
  timerAni_ = platform::Timer::scheduled(kRepeatInterval, true, [weakSelf] {
    auto self = std::static_pointer_cast<DeviceProgressControl>(weakSelf.lock());
    if (self) self->selectorRefreshProgress();
  });
}

void DeviceProgressControl::selectorRefreshProgress() {
  progressView_->setProgressFromZero(currentProgress_);
}

void DeviceProgressControl::stopAnimation() {
  if (timerAni_) timerAni_->invalidate();
  timerAni_.reset();
  // Between the ends the ring is left alone, so a sweep already under way runs on to its target.
  if (currentProgress_ >= 1) {
    progressView_->setProgress(1.0f, false);
  } else if (currentProgress_ <= 0) {
    progressView_->setProgress(0.0f, false);
  }
}

bool DeviceProgressControl::isAnimating() const {
  return timerAni_ && timerAni_->isValid();
}

void DeviceProgressControl::doSubProgressAnimation() {
  // The turn was never attached to a layer, so a run only keeps the loop going while flagged.
  if (spinTimer_) spinTimer_->invalidate();
  spinTimer_.reset();
  // Tested after the old timer is dropped, so a call with the flag cleared ends the loop with
  // nothing waiting.
  if (!subProgressAnimation_) return;
  std::weak_ptr<View> weakSelf = weak_from_this();
  // One-shot: each run arms the next, which gives re-runs at 5 s, 10 s and so on until the flag is
  // found cleared.
  spinTimer_ = platform::Timer::scheduled(kSpinInterval, false, [weakSelf] {
    auto self = std::static_pointer_cast<DeviceProgressControl>(weakSelf.lock());
    if (self && self->subProgressAnimation_) self->doSubProgressAnimation();
  });
}

void DeviceProgressControl::beginSubProgressAnimation() {
  if (subProgressAnimation_) return;
  if (subProgressView_) subProgressView_->setAlpha(1);
  subProgressAnimation_ = true;
  doSubProgressAnimation();
}

void DeviceProgressControl::stopSubProgressAnimation() {
  if (subProgressView_) subProgressView_->setAlpha(0);
  if (shapeLayer_) shapeLayer_->removeAllAnimations();
  subProgressAnimation_ = false;
  if (spinTimer_) spinTimer_->invalidate();
  spinTimer_.reset();
}

void DeviceProgressControl::setProgressView(std::shared_ptr<DACircularProgressView> view) {
  // progress() and the animation calls use the ring without a null test, which is why null must
  // not get in here.
  if (view) progressView_ = std::move(view);
}

void DeviceProgressControl::setSubProgressView(std::shared_ptr<platform::ui::View> view) {
  // Null is accepted, since beginning and stopping the spinner test this pointer before use.
  subProgressView_ = std::move(view);
}

void DeviceProgressControl::setShapeLayer(std::shared_ptr<platform::ui::Layer> layer) {
  shapeLayer_ = std::move(layer);
}

void DeviceProgressControl::setProgressTitleLabel(std::shared_ptr<platform::ui::Label> label) {
  progressTitleLabel_ = std::move(label);
}

}  // namespace tidora
