/*
 * Draws a scan effect from three stacked views: a moving strip seen through a round window, a
 * shadow picture above it and a spinning beam on top. A repeating timer drives RefreshScanBgImage,
 * which advances the slide offset and has RefreshBg cut the strip anew. startAnimation and
 * stopAnimation add or remove the spin and show or hide the view; the timer runs on, but its ticks
 * do nothing while the view is hidden. Offset and direction belong to the process, so two visible
 * effects move the strip twice per interval.
 */
#include "src/clean/scanAnimation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "platform/ui/Color.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/RenderContext.h"

namespace tidora {

using platform::ui::Image;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::View;

namespace {

constexpr double kSlideInterval = 0.05;
// One visible view moves the offset 3 points every 0.05 seconds, or 60 points a second.
constexpr double kSlideStep = 3;
// The strip turns back this far before its right end.
constexpr double kSlideEndMargin = 159;
// The round window sits this far inside the view.
constexpr double kWindowInset = 10;
// Sixteen runs make a full turn, which takes 3.2 seconds at 0.2 seconds each.
constexpr float kSpinPerRun = 0.3926991f;  // pi / 8
constexpr double kSpinRunSeconds = 0.2;

// One slide for the process: every scan effect moves the same strip position.
double g_stripOffset = 0;
// Kept because an offset between the two turning points does not tell which way the slide is
// going.
bool g_slidesBackwards = false;

}  // namespace

// The strip as the view's back layer: its current cut, drawn only inside the round window.
class scanAnimation::StripView : public View {
 public:
  explicit StripView(const Rect& frame) : View(frame) {}

  std::shared_ptr<Image> contents;
  ScanWindow window;

  void draw(platform::ui::RenderContext& context) override {
    // Equal angles mean a closed window; the full circle from 0 to 2 pi has unequal ones and is
    // drawn.
    if (!contents || window.startAngle == window.endAngle || !(window.radius > 0)) return;
    context.saveState();
    context.beginPath();
    context.addArc(window.center, window.radius, window.startAngle, window.endAngle, true);
    context.closePath();
    context.clip();
    context.drawImage(*contents, bounds());
    context.restoreState();
  }
};

// Makes no timer, pictures or layers, which is why the other methods check their pointers.
scanAnimation::scanAnimation() : View(Rect::make(0, 0, 40, 40)) {
  setBackgroundColor(platform::ui::Color::clear());
}

scanAnimation::scanAnimation(const Rect& frame)
    : View(frame), self_(std::make_shared<scanAnimation*>(this)) {
  setBackgroundColor(platform::ui::Color::clear());
  imageBG_ = Image::named(kStripImage);
  if (imageBG_) yidongImageSize_ = imageBG_->size();
  imageShadow_ = Image::named(kShadowImage);
  // The timer holds only a weak handle to self_, which dies with the view, so a late tick finds
  // nothing to call.
  std::weak_ptr<scanAnimation*> self = self_;
  timerRefreshbgImage_ = platform::Timer::scheduled(kSlideInterval, true, [self]() {
    if (auto view = self.lock()) (*view)->RefreshScanBgImage();
  });
  LayOutAnimation();
}

scanAnimation::~scanAnimation() {
  if (timerRefreshbgImage_) timerRefreshbgImage_->invalidate();
}

void scanAnimation::LayOutAnimation() {
  const double w = frame().width();
  const double h = frame().height();
  const Rect whole = Rect::make(0, 0, w, h);

  layerbg_ = std::make_shared<StripView>(whole);
  // Until the first tick the strip shows its right-most part, and the window is an arc with
  // both ends at one angle: nothing shows through it yet.
  if (imageBG_) {
    stripCut_ = Rect::make(yidongImageSize_.width - w, 0, w, h);
    // The cut is kept in points but cropped in pixels: at scale 2, a view 40 points wide takes 80
    // pixels.
    const double scale = imageBG_->scale();
    layerbg_->contents =
        imageBG_->crop(Rect::make(stripCut_->origin.x * scale, 0, w * scale, h * scale));
  }
  const double halfPi = std::numbers::pi / 2;
  layerbg_->window = ScanWindow{Point{h / 2, w / 2}, std::min(w, h) / 2, halfPi, halfPi};
  addSubview(layerbg_);

  layershadow_ = std::make_shared<View>(whole);
  layershadow_->layer().setContents(imageShadow_);
  addSubview(layershadow_);

  shapeLayer_ = std::make_shared<View>(whole);
  shapeLayer_->layer().setContents(Image::named(kBeamImage));
  addSubview(shapeLayer_);
}

void scanAnimation::PlayAnimation() {
  if (!shapeLayer_) return;
  auto spin = platform::ui::BasicAnimation::animationWithKeyPath("transform");
  spin->setToValue(
      platform::ui::AnimationValue{platform::ui::AffineTransform::rotation(kSpinPerRun)});
  spin->setDuration(kSpinRunSeconds);
  // Each run goes on from where the last one ended; otherwise the beam would jump back every 0.2
  // seconds.
  spin->setCumulative(true);
  spin->setRepeatCount(HUGE_VALF);
  shapeLayer_->layer().addAnimation(spin, kSpinKey);
}

void scanAnimation::startAnimation() {
  // A repeated start leaves the running spin alone.
  if (bWorking_) return;
  PlayAnimation();
  bWorking_ = true;
  setNeedsDisplay();
  setHidden(false);
}

void scanAnimation::stopAnimation() {
  bWorking_ = false;
  setHidden(true);
  if (shapeLayer_) shapeLayer_->layer().removeAllAnimations();
}

// For a strip 640 wide the turning point is 481: the offset climbs by 3 to 483, the first value
// past it, then falls to -3 and climbs again.
void scanAnimation::RefreshScanBgImage() {
  if (isHidden()) return;
  const double turnPoint = yidongImageSize_.width - kSlideEndMargin;
  double step = 0;
  if (turnPoint - g_stripOffset < 0) {
    g_slidesBackwards = true;
    step = -kSlideStep;
  } else if (g_stripOffset < 0) {
    g_slidesBackwards = false;
    step = kSlideStep;
  } else {
    step = g_slidesBackwards ? -kSlideStep : kSlideStep;
  }
  g_stripOffset += step;
  RefreshBg(g_stripOffset);
}

// A growing offset moves the cut left. With a strip of 640 and a view of 200, offset 0 cuts at 440
// and offset 240 at 200, where the cut stays for larger offsets.
void scanAnimation::RefreshBg(double x) {
  if (!imageBG_ || !imageShadow_ || !layerbg_) return;
  const double w = frame().width();
  const double h = frame().height();
  // Never left of one view width, so the cut stays clear of the strip's start.
  const double c = std::max(yidongImageSize_.width - w - x, w);
  stripCut_ = Rect::make(c, 0, w, h);
  const double scale = imageBG_->scale();
  layerbg_->contents = imageBG_->crop(Rect::make(c * scale, 0, w * scale, h * scale));
  // The first visible tick replaces the closed window of LayOutAnimation with a full circle, so
  // the strip appears only then.
  layerbg_->window =
      ScanWindow{Point{w / 2, w / 2}, std::min(w, h) / 2 - kWindowInset, 0, 2 * std::numbers::pi};
  layerbg_->setNeedsDisplay();
}

double scanAnimation::sharedStripOffset() {
  return g_stripOffset;
}

bool scanAnimation::sharedSlidesBackwards() {
  return g_slidesBackwards;
}

// The slide outlives every view, so a test that expects a known offset has to reset it.
void scanAnimation::resetSharedSlideForTesting() {
  g_stripOffset = 0;
  g_slidesBackwards = false;
}

std::shared_ptr<Image> scanAnimation::stripContents() const {
  return layerbg_ ? layerbg_->contents : nullptr;
}

// Empty for a view made without a frame, which has no strip layer.
std::optional<ScanWindow> scanAnimation::stripWindow() const {
  if (!layerbg_) return std::nullopt;
  return layerbg_->window;
}

std::shared_ptr<View> scanAnimation::stripLayer() const {
  return layerbg_;
}

}  // namespace tidora
