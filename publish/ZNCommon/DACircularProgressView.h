// The progress ring: a view that shows a share between 0 and 1 as a ring drawn by its layer
// (DACircularProgressLayer). It changes the share at once or animated: an eased sweep whose time
// follows the distance, a rebound that overshoots and settles, or a sweep from zero or from the
// current share whose time follows the target. The memory-boost screen's large ring and the
// device-information gauges use it.
//
// Animations are layer animations under the key "progress" (a new one replaces a running one).
// While one plays, progress() reads the stored value, which is the start value for
// setProgress(value, true) and the target for the two sweeps; the delayed setter of
// setProgress(value, true) stores the target when its animation ends. Every later change of the
// share drops a delayed setter still pending, so the last change asked for is the one that stays.
//
// Identities held by std::shared_ptr. Main thread only.
#pragma once

#include <memory>
#include <optional>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"
#include "publish/ZNCommon/DACircularProgressLayer.h"

namespace platform::ui {
class Image;
}

namespace tidora {

class DACircularProgressView;

// Told about progress changes. Optional: the default does nothing.
class DACircularProgressViewDelegate {
 public:
  virtual ~DACircularProgressViewDelegate() = default;
  virtual void daCircularProgressView_onProgressChanged(DACircularProgressView& view,
                                                        float progress) {}
};

class DACircularProgressView : public platform::ui::View {
 public:
  // A 40 x 40 ring by default. Rebounds 0.04 above and 0.02 below the target, animations of 1 s,
  // start angle pi/2 (the bottom), a clear background; no colours, thickness 0, progress 0.
  explicit DACircularProgressView(const platform::ui::Rect& frame = platform::ui::Rect::make(0, 0,
                                                                                             40,
                                                                                             40));
  ~DACircularProgressView() override;

  // The ring's layer: the view's own.
  DACircularProgressLayer& circularProgressLayer();
  const DACircularProgressLayer& circularProgressLayer() const;

  // Draws the ring at the progress shown now.
  void draw(platform::ui::RenderContext& context) override;
  // Draws at the screen's scale once in a window.
  void didMoveToWindow() override;

  // ---- The share ----

  // The layer's stored progress (see the top of this file for its value during animations).
  float progress() const;
  // setProgress(value, false).
  void setProgress(float progress);
  // Clamps `progress` to 0..1. Not animated: stored at once and redrawn. Animated with rebound:
  // a key-frame sweep through the stored value, the target + bigRebound (at most 1), the target
  // - smallRebound (at least 0) and the target over animationDuration seconds. Animated without:
  // an ease-in-ease-out sweep from the stored value to the target over animationDuration times
  // the distance. The target is stored when the sweep ends. A sweep whose time is not a finite,
  // non-negative number (an animation duration computed from a zero share) is skipped: the target
  // is stored at once and a running sweep is stopped.
  void setProgress(float progress, bool animated);
  // Stores `progress` in the layer at once (the end of an animated setProgress).
  void setLayerProgress(float progress);
  // Sweeps from 0 to `progress` clamped to 0.1..1, over twice that many seconds, easing out; the
  // target is stored at once.
  void setProgressFromZero(float progress);
  // Sweeps from the stored value to `progress` clamped to 0..1, over twice the target in seconds
  // (not the distance), easing out; the target is stored at once.
  void setProgressTo(float progress);
  // Tells the delegate, if it is still there, about `progress`.
  void onProgressUpdate(float progress);

  // ---- Look, kept by the layer ----

  const std::optional<platform::ui::Color>& trackTintColor() const;
  void setTrackTintColor(std::optional<platform::ui::Color> color);  // redraws
  const std::optional<platform::ui::Color>& progressTintColor() const;
  void setProgressTintColor(std::optional<platform::ui::Color> color);  // redraws
  long roundedCorners() const;
  void setRoundedCorners(long rounded);  // redraws
  float thicknessRatio() const;
  // Clamped to 0..1 (1: a full sector, no hole); redraws.
  void setThicknessRatio(float ratio);
  bool clockwise() const;
  void setClockwise(bool clockwise);
  // The setters below show at the next drawing.
  float startAngle() const;
  void setStartAngle(float angle);
  bool displayWithClockwise() const;
  void setDisplayWithClockwise(bool display);
  const std::shared_ptr<platform::ui::Image>& progressTintImage() const;
  void setProgressTintImage(std::shared_ptr<platform::ui::Image> image);

  // ---- Animation settings ----

  float bigRebound() const { return bigRebound_; }
  void setBigRebound(float rebound) { bigRebound_ = rebound; }
  float smallRebound() const { return smallRebound_; }
  void setSmallRebound(float rebound) { smallRebound_ = rebound; }
  bool isReboundAnimate() const { return reboundAnimate_; }
  void setIsReboundAnimate(bool rebound) { reboundAnimate_ = rebound; }
  // Seconds; 1.0 by default.
  float animationDuration() const { return animationDuration_; }
  void setAnimationDuration(float seconds) { animationDuration_ = seconds; }

  // Not retained.
  void setDelegate(std::weak_ptr<DACircularProgressViewDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  std::shared_ptr<DACircularProgressViewDelegate> delegate() const { return delegate_.lock(); }

 private:
  // Stores `target` at once, with no sweep and no pending setter left.
  void jumpTo(float target);

  float bigRebound_ = 0.04f;
  float smallRebound_ = 0.02f;
  bool reboundAnimate_ = false;
  float animationDuration_ = 1.0f;
  std::weak_ptr<DACircularProgressViewDelegate> delegate_;
};

}  // namespace tidora
