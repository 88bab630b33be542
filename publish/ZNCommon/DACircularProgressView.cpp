/*
 * Turns calls on the ring view into values held by its layer and into animations of the layer's
 * "progress". setProgress and the two sweeps clamp the share, cancel a setter still waiting, then
 * store the value or add an animation. The animated setProgress stores its target through a
 * delayed call, while the sweeps store theirs straight away. Drawing goes back to the layer, which
 * reads the share shown at that moment. The look setters pass through to the layer, and only some
 * of them ask for a redraw.
 */
#include "publish/ZNCommon/DACircularProgressView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/MediaTimingFunction.h"
#include "platform/ui/Screen.h"

namespace tidora {

using platform::ui::BasicAnimation;
using platform::ui::KeyframeAnimation;
using platform::ui::MediaTimingFunction;

namespace {

// Must stay the same text as the layer's own key: needsDisplayForKey and modelValueForKeyPath
// compare against it.
constexpr char kProgressKey[] = "progress";

// `value` limited to low..high; a NaN share counts as the low end.
float clampShare(float value, float low, float high) {
  // The negated test is what catches NaN, since every comparison with NaN is false; `value < low`
  // would let it through to std::min.
  if (!(value >= low)) return low;
  return std::min(value, high);
}

std::shared_ptr<BasicAnimation> sweep(float from, float to, double seconds,
                                      MediaTimingFunction timing) {
  auto animation = BasicAnimation::animationWithKeyPath(kProgressKey);
  animation->setFromValue(static_cast<double>(from));
  animation->setToValue(static_cast<double>(to));
  animation->setDuration(seconds);
  animation->setTimingFunction(timing);
  return animation;
}

}  // namespace

DACircularProgressView::DACircularProgressView(const platform::ui::Rect& frame)
    : platform::ui::View(frame,
                         [](platform::ui::View* view) -> std::unique_ptr<platform::ui::Layer> {
                           // Making this layer type here is what keeps the static_casts in
                           // circularProgressLayer() valid.
                           return std::make_unique<DACircularProgressLayer>(view);
                         }) {
  setBackgroundColor(platform::ui::Color::clear());
  circularProgressLayer().setStartAngle(static_cast<float>(std::numbers::pi / 2));
}

DACircularProgressView::~DACircularProgressView() {
  // The delayed setter calls back into this view; it may not run once the view is gone.
  platform::cancelPerformRequests(this);
}

DACircularProgressLayer& DACircularProgressView::circularProgressLayer() {
  return static_cast<DACircularProgressLayer&>(layer());
}

const DACircularProgressLayer& DACircularProgressView::circularProgressLayer() const {
  return static_cast<const DACircularProgressLayer&>(layer());
}

void DACircularProgressView::draw(platform::ui::RenderContext& context) {
  circularProgressLayer().drawInContext(context);
}

void DACircularProgressView::didMoveToWindow() {
  layer().setContentsScale(platform::ui::Screen::main().scale());
}

float DACircularProgressView::progress() const {
  return circularProgressLayer().progress();
}

void DACircularProgressView::setProgress(float progress) {
  setProgress(progress, false);
}

void DACircularProgressView::jumpTo(float target) {
  platform::cancelPerformRequests(this);
  // While the old animation stayed on the layer, drawing would show its value instead of the one
  // stored next.
  layer().removeAnimationForKey(kProgressKey);
  setLayerProgress(target);
}

void DACircularProgressView::setProgress(float progress, bool animated) {
  const float target = clampShare(progress, 0, 1);
  // A setter still pending from an earlier sweep would overwrite this change when it fires.
  platform::cancelPerformRequests(this);
  if (!animated) {
    layer().setNeedsDisplay();
    circularProgressLayer().setProgress(target);
    return;
  }

  const float current = this->progress();
  std::shared_ptr<platform::ui::PropertyAnimation> animation;
  double seconds = 0;
  if (reboundAnimate_) {
    auto rebound = KeyframeAnimation::animationWithKeyPath(kProgressKey);
    // From 0.2 to 0.5 with the default rebounds the values are 0.2, 0.54, 0.48, 0.5; for a target
    // of 0.98 the overshoot is cut to 1.
    rebound->setValues(
        {static_cast<double>(current), static_cast<double>(std::min(target + bigRebound_, 1.0f)),
         static_cast<double>(std::max(target - smallRebound_, 0.0f)), static_cast<double>(target)});
    seconds = animationDuration_;
    animation = rebound;
  } else {
    // With a duration of 1 s, going from 0.25 to 0.75 takes 0.5 s. The rebound above takes the
    // full duration whatever the distance.
    seconds = static_cast<double>(animationDuration_ * std::fabs(current - target));
    animation = sweep(current, target, seconds, MediaTimingFunction::easeInEaseOut());
  }
  // An infinite duration times a distance of 0 gives NaN, and times any other distance infinity;
  // neither can time the sweep or the delayed setter.
  if (!std::isfinite(seconds) || seconds < 0) {
    jumpTo(target);
    return;
  }
  // The rebound gets its duration only here; the plain sweep already carries the same one.
  animation->setDuration(seconds);
  layer().addAnimation(animation, kProgressKey);
  // The delay equals the animation's duration, so the stored value changes as the sweep ends. The
  // raw `this` is covered by the cancel in the destructor.
  platform::performAfterDelay(this, seconds, [this, target] { setLayerProgress(target); });
}

void DACircularProgressView::setLayerProgress(float progress) {
  circularProgressLayer().setProgress(progress);
  setNeedsDisplay();
}

void DACircularProgressView::setProgressFromZero(float progress) {
  // The low end is 0.1, so a request for 0 sweeps to 0.1 in 0.2 s and leaves 0.1 stored.
  const float target = clampShare(progress, 0.1f, 1);
  platform::cancelPerformRequests(this);
  layer().addAnimation(sweep(0, target, 2.0 * target, MediaTimingFunction::easeOut()),
                       kProgressKey);
  circularProgressLayer().setProgress(target);
}

void DACircularProgressView::setProgressTo(float progress) {
  const float target = clampShare(progress, 0, 1);
  platform::cancelPerformRequests(this);
  // The start value is read before the target is stored below; the other way round the sweep would
  // run from the target to itself.
  layer().addAnimation(
      sweep(this->progress(), target, 2.0 * target, MediaTimingFunction::easeOut()), kProgressKey);
  circularProgressLayer().setProgress(target);
}

void DACircularProgressView::onProgressUpdate(float progress) {
  // lock() keeps the delegate alive for the length of the call. None of the setters here call this
  // method, so whoever changes the share reports it.
  if (auto delegate = delegate_.lock()) {
    delegate->daCircularProgressView_onProgressChanged(*this, progress);
  }
}

const std::optional<platform::ui::Color>& DACircularProgressView::trackTintColor() const {
  return circularProgressLayer().trackTintColor();
}

void DACircularProgressView::setTrackTintColor(std::optional<platform::ui::Color> color) {
  circularProgressLayer().setTrackTintColor(std::move(color));
  setNeedsDisplay();
}

const std::optional<platform::ui::Color>& DACircularProgressView::progressTintColor() const {
  return circularProgressLayer().progressTintColor();
}

void DACircularProgressView::setProgressTintColor(std::optional<platform::ui::Color> color) {
  circularProgressLayer().setProgressTintColor(std::move(color));
  setNeedsDisplay();
}

long DACircularProgressView::roundedCorners() const {
  return circularProgressLayer().roundedCorners();
}

void DACircularProgressView::setRoundedCorners(long rounded) {
  circularProgressLayer().setRoundedCorners(rounded);
  setNeedsDisplay();
}

float DACircularProgressView::thicknessRatio() const {
  return circularProgressLayer().thicknessRatio();
}

void DACircularProgressView::setThicknessRatio(float ratio) {
  // The layer stores the ratio as given, so the limit is applied here: 1.5 becomes 1 and NaN
  // becomes 0.
  circularProgressLayer().setThicknessRatio(clampShare(ratio, 0, 1));
  setNeedsDisplay();
}

bool DACircularProgressView::clockwise() const {
  return circularProgressLayer().clockwise();
}

void DACircularProgressView::setClockwise(bool clockwise) {
  // Asks for no redraw, unlike the colour, corner and thickness setters, so the new direction
  // shows when something else causes a drawing.
  circularProgressLayer().setClockwise(clockwise);
}

float DACircularProgressView::startAngle() const {
  return circularProgressLayer().startAngle();
}

void DACircularProgressView::setStartAngle(float angle) {
  circularProgressLayer().setStartAngle(angle);
}

bool DACircularProgressView::displayWithClockwise() const {
  return circularProgressLayer().displayWithClockwise();
}

void DACircularProgressView::setDisplayWithClockwise(bool display) {
  circularProgressLayer().setDisplayWithClockwise(display);
}

const std::shared_ptr<platform::ui::Image>& DACircularProgressView::progressTintImage() const {
  return circularProgressLayer().progressTintImage();
}

void DACircularProgressView::setProgressTintImage(std::shared_ptr<platform::ui::Image> image) {
  circularProgressLayer().setProgressTintImage(std::move(image));
}

}  // namespace tidora
