// A ring gauge of the device information screen's header (CPU load, memory use): a coloured
// picture under a DACircularProgressView and "device_info_progress_mask.png" laid over both. The
// ring is set clockwise, which draws its full sector over the share that remains, cut out of the
// pale "device_info_progress_bk.png", so the share shows as the picture left uncovered. The
// screen stores a target share with setProgress and shows it with one of the animation calls: a
// sweep from zero, a move from the share shown now, or a sweep from zero repeated every 2 s until
// stopped. Targets of 1 or more and of 0 or less are shown at once, full or empty.
//
// The repeating timer and the spinner's re-runs hold only a weak reference to the control, and
// the control stops both when it goes, so a gauge the screen lets go of is freed and never drawn
// again by a timer. A NaN target counts as 0.
//
// Held by std::shared_ptr. Main thread only.
#pragma once

#include <memory>
#include <string_view>

#include "platform/ui/Control.h"
#include "platform/ui/Geometry.h"

namespace platform {
class Timer;
}

namespace platform::ui {
class Label;
class Layer;
class View;
}  // namespace platform::ui

namespace tidora {

class DACircularProgressView;

class DeviceProgressControl : public platform::ui::Control {
 public:
  // Seconds between the sweeps of beginAnimation, and between the spinner's re-runs.
  static constexpr double kRepeatInterval = 2.0;
  static constexpr double kSpinInterval = 5.0;

  // Bottom to top: an image view with the bundle image `imageName` at (2, 2, its width - 4, its
  // height - 4); the ring at (0, 0) the size of "device_info_progress_mask.png" (a full sector,
  // clear tints, "device_info_progress_bk.png" as its tint image, clockwise); that mask image at
  // (0, 0). A missing image leaves an empty placeholder of no size. The spinner view and layer
  // are built the size of "device_info_blue_round.png" and not placed in the view tree.
  DeviceProgressControl(const platform::ui::Rect& frame, std::string_view imageName);
  ~DeviceProgressControl() override;

  // The share the ring holds now (during a sweep, its stored end), not the stored target.
  float progress() const;
  // Stores the target; nothing is drawn until an animation call runs.
  void setProgress(float progress);
  // Animated: the ring moves to `progress` over |progress - progress()| x 2 seconds; otherwise it
  // is set at once.
  void setProgress(float progress, bool animated);
  // Target >= 1: the ring full at once, and stopAnimation. Target <= 0: stopAnimation and the
  // ring empty at once. Otherwise selectorRefreshProgress.
  void beginAnimationOnce();
  // The ring moves from the share shown now to the target.
  void beginAnimationNotFromZeroOnce();
  // Same as stopAnimation.
  void stopAnimationOnce();
  // When no repeating timer runs: the two end cases of beginAnimationOnce, else a timer that
  // calls selectorRefreshProgress every kRepeatInterval seconds (the first after one interval).
  void beginAnimation();
  // The ring sweeps from 0 to the target (the ring draws at least 0.1 on such a sweep).
  void selectorRefreshProgress();
  // Stops the repeating timer; then, only for a target >= 1 or <= 0, sets the ring full or empty
  // at once.
  void stopAnimation();

  // The spinner: shown (alpha 1) and flagged while running; re-runs every kSpinInterval seconds
  // while flagged. beginSubProgressAnimation does nothing while it runs.
  void doSubProgressAnimation();
  void beginSubProgressAnimation();
  // Hides the spinner view, removes the shape layer's animations, clears the flag and stops the
  // re-runs.
  void stopSubProgressAnimation();

  // The target stored by setProgress.
  float currentProgress() const { return currentProgress_; }
  // True while beginAnimation's timer runs.
  bool isAnimating() const;

  // The ring (never null: a null view is ignored).
  const std::shared_ptr<DACircularProgressView>& progressView() const { return progressView_; }
  void setProgressView(std::shared_ptr<DACircularProgressView> view);
  const std::shared_ptr<platform::ui::View>& subProgressView() const { return subProgressView_; }
  void setSubProgressView(std::shared_ptr<platform::ui::View> view);
  const std::shared_ptr<platform::ui::Layer>& shapeLayer() const { return shapeLayer_; }
  void setShapeLayer(std::shared_ptr<platform::ui::Layer> layer);
  bool isSubProgressAnimation() const { return subProgressAnimation_; }
  void setIsSubProgressAnimation(bool running) { subProgressAnimation_ = running; }
  // Optional; none is created here.
  const std::shared_ptr<platform::ui::Label>& progressTitleLabel() const {
    return progressTitleLabel_;
  }
  void setProgressTitleLabel(std::shared_ptr<platform::ui::Label> label);

 private:
  // Shows the two end cases at once; true when the target was one of them.
  bool showEndCase();

  std::shared_ptr<platform::ui::View> subProgressView_;
  std::shared_ptr<platform::ui::Layer> shapeLayer_;
  std::shared_ptr<DACircularProgressView> progressView_;
  float currentProgress_ = 0;
  std::shared_ptr<platform::Timer> timerAni_;
  std::shared_ptr<platform::Timer> spinTimer_;
  bool subProgressAnimation_ = false;
  std::shared_ptr<platform::ui::Label> progressTitleLabel_;
};

}  // namespace tidora
