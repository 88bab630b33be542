// The library's own delegate of a splash interstitial (VZAInterstitial::loadAndDisplayRequest):
// it covers the app's window with a start image while the interstitial loads, presents the ad
// when it comes, or gives up when the load fails or the time-out passes, and then puts the window
// back exactly as it found it: the root controller, the subviews in their order and the status
// bar.
//
// Lifetime: the controller holds itself from create() until the window is restored, which
// happens once, through whichever of the three outcomes comes first (a failed load, the user
// closing the shown ad, the time-out). Nobody else needs to keep it. The window is not held.
//
// Identities held by std::shared_ptr: made only by create(). Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/ViewController.h"
#include "sdk/ads/VZAInterstitialDelegate.h"

namespace platform {
class Timer;
}

namespace platform::ui {
class Image;
class ImageView;
class View;
class Window;
}  // namespace platform::ui

namespace tidora {

class VZAInterstitial;

// What the time-out writes to the publisher log.
inline constexpr char kInterstitialTimedOutMessage[] = "Interstitial request timed out.";

class VZAInterstitialAppController : public platform::ui::ViewController,
                                     public VZAInterstitialDelegate {
  struct Passkey {};

 public:
  // Covers `window` with `image` at once, arms the one-shot time-out of `timeoutSeconds`
  // (whole seconds; 0 or less fires on the next turn of the main run loop), holds itself until
  // the window is restored. A null window is covered by nothing and restored to nothing, but the
  // time-out and the outcomes still run.
  static std::shared_ptr<VZAInterstitialAppController> create(
      const std::shared_ptr<platform::ui::Window>& window,
      std::shared_ptr<platform::ui::Image> image, int timeoutSeconds,
      std::shared_ptr<VZAInterstitial> interstitial);

  VZAInterstitialAppController(Passkey, std::shared_ptr<VZAInterstitial> interstitial,
                               int timeoutSeconds);
  ~VZAInterstitialAppController() override;

  // The time-out it was armed with, in whole seconds.
  int timeoutSeconds() const { return timeoutSeconds_; }
  // The restore has run (it runs once).
  bool hasRestoredWindow() const { return restored_; }
  // The view that covers the window and shows the start image; null before the cover.
  const std::shared_ptr<platform::ui::ImageView>& imageView() const { return imageView_; }
  // The time-out is still armed.
  bool isTimeoutArmed() const;

  // ---- As the slot's SDK interstitial delegate ----

  // The ad is ready: the time-out stops and the ad is presented from this controller.
  void interstitialDidReceiveAd(VZAInterstitial& interstitial) override;
  // No ad: the time-out stops, a no-fill (code 1) is counted in the slot's statistics, and the
  // window is restored.
  void interstitial(VZAInterstitial& interstitial, const VZARequestError& error) override;
  // The user closes the shown ad (or the time-out gives up): the window is restored.
  void interstitialWillDismissScreen(VZAInterstitial& interstitial) override;

  // The time-out passed before the ad came: counted in the slot's statistics, logged, the window
  // restored, then the publisher hears code 5 and the interstitial is cancelled for good so that
  // a late ad never shows.
  void timeout();

  // The slot's events stop reaching this controller.
  void removeSelfAsDelegate();
  // Puts the window back (status bar, image view off, stored views in order, former root) and
  // lets go of the hold on itself. Only the first call does anything.
  void restoreWindowAndRelease();

  // ---- ViewController: the splash stays upright ----
  bool shouldAutorotate() const override { return true; }
  bool shouldAutorotateToInterfaceOrientation(
      platform::ui::InterfaceOrientation orientation) const override;
  platform::ui::InterfaceOrientationMask supportedInterfaceOrientations() const override;

 private:
  // Takes the window's content away and shows the image in its place; arms the time-out.
  void start(const std::shared_ptr<platform::ui::Window>& window,
             std::shared_ptr<platform::ui::Image> image);
  void stopTimer();

  std::shared_ptr<VZAInterstitial> interstitial_;
  const int timeoutSeconds_;
  std::weak_ptr<platform::ui::Window> window_;
  std::shared_ptr<platform::ui::ViewController> originalRootViewController_;
  std::vector<std::shared_ptr<platform::ui::View>> storedUserViews_;
  std::shared_ptr<platform::ui::ImageView> imageView_;
  std::shared_ptr<platform::Timer> timeout_;
  // Whether the status bar was hidden before the splash hid it.
  bool hideStatusBar_ = false;
  bool restored_ = false;
  // Keeps the controller alive until the window is restored.
  std::shared_ptr<VZAInterstitialAppController> self_;
};

}  // namespace tidora
