#include "publish/ZNCommon/DACircularProgressLayer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/ui/Image.h"
#include "platform/ui/RenderContext.h"
#include "platform/ui/View.h"

namespace tidora {

using platform::ui::Color;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::RenderContext;
using platform::ui::Size;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr float kMostShown = 0.9999999f;
constexpr char kProgressKey[] = "progress";

// The round end of the arc at `angle`: a circle as wide as the ring, centred on the middle of
// the ring's width. Empty when the ring has no width.
Rect capRect(double radius, float thicknessRatio, double angle) {
  const double diameter = radius * thicknessRatio;
  const double k = 1 - thicknessRatio / 2.0;
  return Rect::make(radius * (1 + k * std::cos(angle)) - diameter / 2,
                    radius * (1 + k * std::sin(angle)) - diameter / 2, diameter, diameter);
}

Rect circleRect(Point center, double radius) {
  return Rect::make(center.x - radius, center.y - radius, 2 * radius, 2 * radius);
}

}  // namespace

float DACircularProgressGeometry::shownFraction(float progress, bool displayWithClockwise) {
  return std::min(displayWithClockwise ? 1 - progress : progress, kMostShown);
}

DACircularProgressGeometry DACircularProgressGeometry::make(Size size, float progress,
                                                            float startAngle,
                                                            bool displayWithClockwise) {
  DACircularProgressGeometry geometry;
  geometry.radius = std::min(size.width, size.height) / 2;
  // x from the height and y from the width, as the ring always did: the same point for the
  // square rings every screen uses.
  geometry.center = Point{size.height / 2, size.width / 2};
  geometry.fraction = shownFraction(progress, displayWithClockwise);
  geometry.endAngle = static_cast<float>(startAngle + 2 * kPi * geometry.fraction);
  if (geometry.fraction == 0) geometry.endAngle += 0.0001f;
  return geometry;
}

DACircularProgressLayer::DACircularProgressLayer(platform::ui::View* view)
    : platform::ui::Layer(view) {}

bool DACircularProgressLayer::needsDisplayForKey(std::string_view key) {
  return key == kProgressKey;
}

std::optional<platform::ui::AnimationValue> DACircularProgressLayer::modelValueForKeyPath(
    const std::string& keyPath) const {
  if (keyPath == kProgressKey) return static_cast<double>(progress_);
  return std::nullopt;
}

float DACircularProgressLayer::presentationProgress() const {
  const auto shown = platform::ui::valueAs<double>(
      platform::ui::valueAt(*this, kProgressKey, platform::ui::currentMediaTime()));
  return shown ? static_cast<float>(*shown) : progress_;
}

void DACircularProgressLayer::drawInContext(RenderContext& context) const {
  drawInContext(context, presentationProgress());
}

void DACircularProgressLayer::drawInContext(RenderContext& context, float progress) const {
  const Rect bounds = view()->bounds();
  const double width = bounds.width();
  const double height = bounds.height();
  const auto ring = DACircularProgressGeometry::make(Size{width, height}, progress, startAngle_,
                                                     displayWithClockwise_);
  const double radius = ring.radius;
  const Point center = ring.center;
  // The graphics library's clockwise is anticlockwise on the y-down screen.
  const bool screenClockwise = !clockwise_;

  // A layer of its own: the hole clears the ring's pixels only, not what lies beneath.
  context.beginTransparencyLayer(1);
  context.saveState();
  context.translate(bounds.minX(), bounds.minY());

  // An unset colour fills nothing (the path is dropped all the same).
  auto fillPathWith = [&context](const std::optional<Color>& color) {
    if (!color) {
      context.beginPath();
      return;
    }
    context.setFillColor(*color);
    context.fillPath();
  };

  const double holeRadius = radius * (1 - thicknessRatio_);
  // With a tint image the hole is later cleared through the sector's clip, whose straight edges
  // are soft: a pixel on them painted by the sector at some coverage and cleared at that same
  // coverage keeps part of its paint, a faint line from the centre to each end of the arc. So
  // while an image cuts the sector, the sector's paint keeps off the hole altogether.
  const bool keepOffHole = progressTintImage_ && holeRadius > 0;
  auto paintOffHole = [&](const auto& paint) {
    if (!keepOffHole) {
      paint();
      return;
    }
    context.saveState();
    context.beginPath();
    context.addRect(Rect::make(0, 0, width, height));
    context.addEllipse(circleRect(center, holeRadius));
    context.clip(true);
    paint();
    context.restoreState();
  };

  context.beginPath();
  context.addEllipse(circleRect(center, radius));
  fillPathWith(trackTintColor_);

  if (ring.fraction > 0 || clockwise_) {
    paintOffHole([&] {
      context.beginPath();
      context.moveTo(center);
      context.addArc(center, radius, startAngle_, ring.endAngle, screenClockwise);
      context.closePath();
      fillPathWith(progressTintColor_);
    });

    if (progressTintImage_) {
      context.beginPath();
      context.moveTo(center);
      context.lineTo(Point{center.x, center.y - radius});
      context.addArc(center, radius, startAngle_, ring.endAngle, screenClockwise);
      context.lineTo(center);
      if (roundedCorners_ != 0) context.addEllipse(capRect(radius, thicknessRatio_, ring.endAngle));
      context.clip();
      paintOffHole(
          [&] { context.drawImage(*progressTintImage_, Rect::make(0, 0, width, height)); });
      // The ring flips its context so that the image, which a layer's context draws upside
      // down, shows upright; our context draws it upright already, so the flip comes after it.
      // The flip and the clip stay for the rest of the drawing: the round ends and the hole are
      // mirrored top to bottom and cut to the sector.
      context.translate(0, height);
      context.scaleBy(1, -1);
    }

    if (ring.fraction > 0 && roundedCorners_ != 0) {
      for (const double angle :
           {static_cast<double>(startAngle_), static_cast<double>(ring.endAngle)}) {
        context.beginPath();
        context.addEllipse(capRect(radius, thicknessRatio_, angle));
        fillPathWith(progressTintColor_);
      }
    }
  }

  if (holeRadius > 0) {
    context.saveState();
    context.beginPath();
    context.addEllipse(circleRect(center, holeRadius));
    context.clip();
    context.clearRect(Rect::make(0, 0, width, height));
    context.restoreState();
  }

  context.restoreState();
  context.endTransparencyLayer();
}

}  // namespace tidora
