// The circular scan effect: a colour strip that slides back and forth behind a round window, a
// shadow over it and a beam image that spins on top. The memory-boost screen keeps one inside its
// ring at alpha 0 and only ever stops it.
//
// The strip's slide (its offset and direction) is one pair for the whole process, so every scan
// effect moves it: two effects on screen slide it twice as fast. A repeating 0.05 s timer on the
// main run loop moves it by 3 points per tick while the effect is not hidden, from the moment the
// effect is made until it goes; being transparent does not stop it.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/Timer.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace tidora {

// The round window the strip shows through: the region enclosed by an arc around `center` from
// `startAngle` to `endAngle` (radians) and closed by a straight line. An arc whose ends meet at
// the same angle encloses nothing.
struct ScanWindow {
  platform::ui::Point center;
  double radius = 0;
  double startAngle = 0;
  double endAngle = 0;
  friend bool operator==(const ScanWindow&, const ScanWindow&) = default;
};

class scanAnimation : public platform::ui::View {
 public:
  // Names of the bundle images and the key of the spin.
  static constexpr const char* kStripImage = "bg_color_yidong_02";
  static constexpr const char* kShadowImage = "bg_color_shadow";
  static constexpr const char* kBeamImage = "bg_color_02.png";
  static constexpr const char* kSpinKey = "CLEAR";

  // An inert 40 x 40 effect at the origin: clear, with no images, layers or timer. Starting it
  // only shows it.
  scanAnimation();
  // The full effect over `frame`: loads the images, lays out the strip, shadow and beam, and
  // starts the slide timer. Missing images leave the strip still and empty.
  explicit scanAnimation(const platform::ui::Rect& frame);
  // Stops the slide timer.
  ~scanAnimation() override;

  // When not yet working: starts the endless spin of the beam (a turn of pi/8 every 0.2 s),
  // marks the effect working, asks for a redraw and shows it.
  void startAnimation();
  // Marks the effect not working, hides it and takes every animation off the beam.
  void stopAnimation();
  bool isWorking() const { return bWorking_; }

  // One tick of the slide timer: nothing while hidden; otherwise moves the shared offset 3 points
  // in the current direction, turning back once it has passed either end (0 and the strip's
  // width - 159), and shows the strip there.
  void RefreshScanBgImage();
  // Shows the part of the strip for offset `x`: a cut of the view's size starting at the strip's
  // width - the view's width - x, but never left of the view's width; and the round window
  // becomes a circle 10 points inside the view. Nothing when an image is missing.
  void RefreshBg(double x);

  // The strip's shared slide: the offset in points (0 at start) and whether it runs backwards.
  static double sharedStripOffset();
  static bool sharedSlidesBackwards();
  // Puts the shared slide back to its start (offset 0, forwards), for tests.
  static void resetSharedSlideForTesting();

  // The strip image's size in points; empty when it is missing.
  platform::ui::Size yidongImageSize() const { return yidongImageSize_; }
  // The rectangle of the strip (in the strip's points) the view shows now; nullopt for an inert
  // effect or when the images are missing.
  std::optional<platform::ui::Rect> stripCut() const { return stripCut_; }
  // The cut itself, drawn in the round window; null when there is none or the cut left the strip.
  std::shared_ptr<platform::ui::Image> stripContents() const;
  // The round window the strip shows through; nullopt for an inert effect.
  std::optional<ScanWindow> stripWindow() const;
  // The views that stand for the effect's layers (null for an inert effect): the masked strip,
  // the shadow and the spinning beam, from back to front.
  std::shared_ptr<platform::ui::View> stripLayer() const;
  std::shared_ptr<platform::ui::View> shadowLayer() const { return layershadow_; }
  std::shared_ptr<platform::ui::View> beamLayer() const { return shapeLayer_; }
  // True while the slide timer runs.
  bool isSliding() const { return timerRefreshbgImage_ && timerRefreshbgImage_->isValid(); }

 private:
  class StripView;

  void LayOutAnimation();
  void PlayAnimation();

  bool bWorking_ = false;
  std::shared_ptr<platform::ui::Image> imageBG_;
  std::shared_ptr<platform::ui::Image> imageShadow_;
  platform::ui::Size yidongImageSize_;
  std::shared_ptr<platform::Timer> timerRefreshbgImage_;
  std::shared_ptr<StripView> layerbg_;
  std::shared_ptr<platform::ui::View> layershadow_;
  std::shared_ptr<platform::ui::View> shapeLayer_;
  std::optional<platform::ui::Rect> stripCut_;
  // What the timer reaches; it lives as long as the view.
  std::shared_ptr<scanAnimation*> self_;
};

}  // namespace tidora
