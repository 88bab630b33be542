// A full-screen ad, loaded ahead and shown once when the app chooses; after that it is spent and
// refuses every further load and presentation with code 6. It owns no ad logic: its slot
// controller (VZAObjectPrivate, kept in the library's side table under the interstitial) loads
// the ad into its hidden web view, and at presentation that web view moves into the full-screen
// web-app controller prepared at creation. The slot's delegate manager reports to the
// publisher's delegate.
//
// Main thread only. Made by create() (the slot needs the interstitial's identity); held by
// std::shared_ptr.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "sdk/ads/VZAInterstitialDelegate.h"
#include "sdk/ads/VZARequest.h"
#include "sdk/ads/VZARequestError.h"

namespace platform::ui {
class Image;
class ViewController;
class Window;
}  // namespace platform::ui

namespace tidora {

class VZADelegateManager;
class VZAObjectPrivate;
class VZAWebAppViewController;

// Where the ad fetcher keeps the server's splash display time-out, in seconds.
inline constexpr char kSplashTimeoutDefaultsKey[] = "applicationTimeout";
// What a splash load writes to the publisher log when the stored time-out is 0 or less.
inline constexpr char kZeroSplashTimeoutMessage[] =
    "Interstitial has zero timeout.  Not displaying.";

class VZAInterstitial : public std::enable_shared_from_this<VZAInterstitial> {
 public:
  // An interstitial with its slot (of the main screen's bounds) and its full-screen controller,
  // listening to the web actions of the slot's web view.
  static std::shared_ptr<VZAInterstitial> create();
  // Lets go of the request and the full-screen controller, detaches the slot (which cancels its
  // pending and future work), stops listening and drops the side-table entry.
  virtual ~VZAInterstitial();
  VZAInterstitial(const VZAInterstitial&) = delete;
  VZAInterstitial& operator=(const VZAInterstitial&) = delete;

  // ---- Settings, kept by the slot controller and its delegate manager ----
  std::string adUnitID() const;
  void setAdUnitID(std::string id);
  // The publisher's delegate, kept (not retained) by the delegate manager, which also learns
  // this interstitial as its interstitial.
  std::shared_ptr<VZAInterstitialDelegate> delegate() const;
  void setDelegate(std::weak_ptr<VZAInterstitialDelegate> delegate);

  // ---- Loading and showing ----
  // Keeps `request`; a spent interstitial reports the usage error, any other loads it.
  void loadRequest(std::shared_ptr<VZARequest> request);
  // The ad has loaded and rendered in the slot's hidden web view (slot state 6).
  bool isReady() const;
  // Set once the ad has been presented; never cleared.
  bool hasBeenUsed() const { return hasBeenUsed_; }
  // Spent: the usage error. Not ready, or no controller to cover: a publisher log line, and the
  // interstitial stays usable.
  // A mediated ad: the slot shows it through the mediation glue. Otherwise the slot's web view
  // moves to the full-screen controller, the impression pings go out and the controller covers
  // `root`; the interstitial lets go of the controller. The last two make it spent.
  void presentFromRootViewController(const std::shared_ptr<platform::ui::ViewController>& root);
  // The splash: covers `window` with `image` until the ad comes (then presents it) or the load
  // fails or the display time-out passes (then the window comes back as it was; a time-out
  // reports code 5). The time-out is the user default "applicationTimeout" cut to whole
  // seconds, 5 s when absent or not a number; a stored 0 or less loads nothing and only logs.
  // The next request carries "cladr". A spent interstitial reports the usage error only.
  void loadAndDisplayRequest(std::shared_ptr<VZARequest> request,
                             const std::shared_ptr<platform::ui::Window>& window,
                             std::shared_ptr<platform::ui::Image> image);
  // The splash's time-out in whole seconds from the user defaults: 5 when none is stored or what
  // is stored is no number, -1 (do not show) for a stored 0 or less.
  static int splashTimeoutSeconds();
  // The slot stops for good.
  void cancel();

  // ---- Errors ----
  // Publisher log line with the error's description, the slot's pending actions dropped, slot
  // state 7 (unless cancelled for good), and the error to the delegates.
  void sendInterstitialError(const VZARequestError& error);
  // sendInterstitialError with code 6 for the kept request.
  void sendInterstitialUsageError();

  // The request last given to loadRequest.
  std::shared_ptr<VZARequest> privateRequest() const { return request_; }

  // ---- For the library, the command line and tests ----
  // The slot controller; null only while the interstitial is being destroyed.
  std::shared_ptr<VZAObjectPrivate> objectPrivate() const;
  std::shared_ptr<VZADelegateManager> delegateManager() const;
  // The full-screen controller prepared at creation; null once it has been presented.
  const std::shared_ptr<VZAWebAppViewController>& viewController() const { return viewController_; }
  // A web action of the slot's web view: a plain navigation or an "open" command drops the
  // slot's pending actions, except while the ad is still loading (slot state 5), whose own
  // navigations these are, and once the slot is cancelled for good.
  void webAction(const platform::Notification& notification);

 protected:
  VZAInterstitial() = default;
  // Makes the slot and the full-screen controller; create() calls it once the object is shared.
  void commonInitializer();

  template <typename T>
  static std::shared_ptr<T> make() {
    std::shared_ptr<T> interstitial(new T());
    interstitial->commonInitializer();
    return interstitial;
  }

 private:
  bool hasBeenUsed_ = false;
  std::shared_ptr<VZARequest> request_;
  std::shared_ptr<VZAWebAppViewController> viewController_;
  platform::ObserverToken webActionObserver_;
};

}  // namespace tidora
