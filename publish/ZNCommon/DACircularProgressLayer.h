// The layer behind the progress ring (DACircularProgressView): it keeps the ring's drawing
// values and draws the ring. A full disc in the track colour, a sector of the shown fraction in
// the progress colour (or cut out of a tint image) from the start angle, round ends when asked,
// and a cleared hole in the middle. Its "progress" is a property that layer animations drive
// (see LayerAnimation.h), and every drawing reads the value shown at that moment, so a running
// animation draws frame by frame.
//
// The drawing keeps the phone's arc convention: the `clockwise` flag is the graphics library's,
// whose y axis points up, so on the y-down screen a clockwise arc turns anticlockwise. With the
// flag off the sector grows clockwise on screen from the start angle; with it on the arc from the
// start angle to the end angle runs the long way round.
//
// The layer belongs to its view (View::layer()) and never outlives it. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayerAnimation.h"

namespace platform::ui {
class Image;
class RenderContext;
}  // namespace platform::ui

namespace tidora {

// The angles and sizes of one drawing of the ring, from the bounds size and the values drawn.
struct DACircularProgressGeometry {
  double radius = 0;           // half the shorter side
  platform::ui::Point center;  // (height / 2, width / 2): the middle of a square ring
  float fraction = 0;          // the share of the circle the sector covers, below 1
  float endAngle = 0;          // where the sector ends, in radians

  // The fraction drawn for `progress`: the progress itself, or what remains of it when the ring
  // shows the remaining part, at most 0.9999999 so a full ring keeps a hairline gap and its arc
  // never closes on itself.
  static float shownFraction(float progress, bool displayWithClockwise);
  // The geometry for a ring of `size` drawing `progress` from `startAngle`. A fraction of 0 ends
  // 0.0001 past the start so that the arc still has a direction.
  static DACircularProgressGeometry make(platform::ui::Size size, float progress, float startAngle,
                                         bool displayWithClockwise);
};

class DACircularProgressLayer : public platform::ui::Layer,
                                public platform::ui::AnimatableLayerProperties {
 public:
  // Made by its view (DACircularProgressView), which is the layer's owner and delegate. All
  // values start empty: no colours, no image, progress, angle and thickness 0.
  explicit DACircularProgressLayer(platform::ui::View* view);

  // True for the keys whose every animated frame redraws the ring: "progress" only.
  static bool needsDisplayForKey(std::string_view key);

  // No colour (the default) fills nothing.
  const std::optional<platform::ui::Color>& trackTintColor() const { return trackTintColor_; }
  void setTrackTintColor(std::optional<platform::ui::Color> color) {
    trackTintColor_ = std::move(color);
  }
  const std::optional<platform::ui::Color>& progressTintColor() const { return progressTintColor_; }
  void setProgressTintColor(std::optional<platform::ui::Color> color) {
    progressTintColor_ = std::move(color);
  }
  // Non-zero: the sector gets round ends.
  long roundedCorners() const { return roundedCorners_; }
  void setRoundedCorners(long rounded) { roundedCorners_ = rounded; }
  // The ring's width as a share of the radius; 0 clears the whole disc, 1 leaves no hole. Stored
  // as given (the view clamps it).
  float thicknessRatio() const { return thicknessRatio_; }
  void setThicknessRatio(float ratio) { thicknessRatio_ = ratio; }
  // The stored (model) value; while an animation plays it keeps its old value.
  float progress() const { return progress_; }
  void setProgress(float progress) { progress_ = progress; }
  // Radians; 0 points right, pi/2 down on the screen.
  float startAngle() const { return startAngle_; }
  void setStartAngle(float angle) { startAngle_ = angle; }
  bool clockwise() const { return clockwise_; }
  void setClockwise(bool clockwise) { clockwise_ = clockwise; }
  // Drawn through the sector instead of the progress colour; null for none.
  const std::shared_ptr<platform::ui::Image>& progressTintImage() const {
    return progressTintImage_;
  }
  void setProgressTintImage(std::shared_ptr<platform::ui::Image> image) {
    progressTintImage_ = std::move(image);
  }
  // Shows 1 - progress: the part still to go.
  bool displayWithClockwise() const { return displayWithClockwise_; }
  void setDisplayWithClockwise(bool display) { displayWithClockwise_ = display; }

  // The progress shown now: the stored value with the running "progress" animation applied.
  float presentationProgress() const;

  // Draws the ring into the view's bounds on `context`, at the progress shown now. The ring is
  // drawn as a layer of its own, so its cleared hole shows what lies under the view.
  void drawInContext(platform::ui::RenderContext& context) const;
  // The same at a given progress.
  void drawInContext(platform::ui::RenderContext& context, float progress) const;

  // "progress" answers the stored progress; other keys have no value here.
  std::optional<platform::ui::AnimationValue> modelValueForKeyPath(
      const std::string& keyPath) const override;

 private:
  std::optional<platform::ui::Color> trackTintColor_;
  std::optional<platform::ui::Color> progressTintColor_;
  long roundedCorners_ = 0;
  float thicknessRatio_ = 0;
  float progress_ = 0;
  float startAngle_ = 0;
  bool clockwise_ = false;
  std::shared_ptr<platform::ui::Image> progressTintImage_;
  bool displayWithClockwise_ = false;
};

}  // namespace tidora
