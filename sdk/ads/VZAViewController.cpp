/*
 * Takes the screen for a full-screen ad and gives it back, keeping what the publisher hears and
 * what happens to the status bar and idle timer in matching pairs. presentation_ moves from None
 * through Presented and Relinquished to Dismissed and never backwards, and the steps test it
 * first, which makes repeated or re-entrant calls harmless. A refused presentation, the app's
 * return and a dismissal by others all end in relinquishScreen, and dismissalEnded then closes the
 * sequence. first_ decides whether the app-wide effects apply; state that subclasses share lives
 * in vars_.
 */
#include "sdk/ads/VZAViewController.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"
#include "sdk/ads/VZADelegateManager.h"
#include "sdk/ads/VZAIdentifierUtilities.h"
#include "sdk/ads/VZAMacros.h"
#include "sdk/ads/VZAObjectPrivate.h"
#include "sdk/ads/VZAPrivateUtilities.h"

namespace tidora {

namespace {

using platform::ui::Application;
using platform::ui::InterfaceOrientation;
using platform::ui::InterfaceOrientationMask;

// How long after presenting the controller tells itself that its view appeared, in case the
// platform's own call comes late (or not at all).
constexpr double kAppearanceFallbackSeconds = 0.6;

void postFullScreenNotification(const char* name, const VZAViewController* controller) {
  platform::NotificationCenter::defaultCenter().post(name, controller);
}

}  // namespace

VZAViewController::VZAViewController()
    : VZAViewController(std::make_shared<VZAViewControllerPrivate>()) {}

VZAViewController::VZAViewController(std::shared_ptr<VZAViewControllerPrivate> vars)
    : vars_(std::move(vars)) {
  // Registers the companion under this object's address. The destructor has to remove it, or a
  // later object at the same address could be matched with a stale companion.
  VZAPrivateUtilities::setPrivateObject(vars_, this);
  setModalTransitionStyle(platform::ui::ModalTransitionStyle::CoverVertical);
}

VZAViewController::~VZAViewController() {
  // The address of delayedToken_ identifies this controller's delayed calls, so they are cancelled
  // while that address still belongs to it.
  platform::cancelPerformRequests(&delayedToken_);
  VZAPrivateUtilities::removePrivateObjectForKey(this);
}

// The comparison is exact: "Portrait" gives 0, which setSupportedOrientations ignores, so an
// unknown text leaves the current orientation in place.
int VZAViewController::orientationFromString(std::string_view text) {
  if (text == "any") return 1;
  if (text == "portrait") return 2;
  if (text == "landscape") return 3;
  return 0;
}

void VZAViewController::loadView() {
  ViewController::loadView();
  auto view = this->view();
  view->setAutoresizingMask(platform::ui::kAutoresizingFlexibleWidth |
                            platform::ui::kAutoresizingFlexibleHeight);
  view->setOpaque(true);
  view->setBackgroundColor(platform::ui::Color::black());
  view->setClipsToBounds(true);
}

// ---- Taking the screen and giving it back ----

void VZAViewController::presentFromViewController(
    const std::shared_ptr<platform::ui::ViewController>& from) {
  if (!from) {
    VZAMacros::pubLog(kNoViewControllerMessage);
    return;
  }
  // This also rules out reuse: the state never returns to None, so a dismissed controller cannot
  // be presented again and a new ad needs a new one.
  if (presentation_ != Presentation::None) return;
  auto self = std::static_pointer_cast<VZAViewController>(shared_from_this());

  // Besides blocking touches during the transition, the disabled view marks that the appearance
  // has not been handled yet; viewDidAppear tests for it.
  view()->setUserInteractionEnabled(false);
  if (VZAIdentifierUtilities::isOSAtLeastMajor(4, 0, 0)) {
    // The observer holds a weak pointer, so listening for the app's return does not prolong the
    // controller's life.
    std::weak_ptr<VZAViewController> weak = self;
    foreground_ = platform::NotificationCenter::defaultCenter().addObserver(
        platform::ui::kApplicationWillEnterForegroundNotification, nullptr,
        [weak](const platform::Notification&) {
          if (auto controller = weak.lock()) controller->appDidEnterForeground();
        });
  }
  // A deliberate reference cycle: the controller owns itself until releaseHold breaks it.
  hold_ = self;
  // Set before anyone is notified, so an observer or delegate that calls back into this controller
  // already finds it presented.
  presentation_ = Presentation::Presented;
  postFullScreenNotification(kWillPresentFullScreenNotification, this);

  // Decided from the argument and stored, because parent() has nothing to return before presenting
  // or after the dismissal.
  first_ = dynamic_cast<VZAViewController*>(from.get()) == nullptr;
  presenter_ = from;
  bool presented = false;
  if (!first_) {
    vars_->interactingWithParent = false;
    presented = from->presentViewController(self, true);
  } else {
    vars_->interactingWithParent = true;
    delegateManager()->willPresentScreen();
    hideStatusBar();
    Application& app = Application::shared();
    // Read before the timer is switched off below; the other way round, the saved value would be
    // true and the app's own setting would be lost.
    vars_->publisherIdleTimerDisabled = app.isIdleTimerDisabled();
    app.setIdleTimerDisabled(true);
    presented = from->presentViewController(self, true);
    if (presented) presentSelfFrom(from);
  }
  // Nothing covers the app: give back what was taken, so the app is not left without its
  // status bar and the publisher hears the dismissal it is waiting for.
  if (!presented) relinquishScreen();
}

// The controller has already been presented when this runs; it just schedules the fallback. If the
// platform's call came first, the later one finds interaction enabled and merely sets the flag
// again.
void VZAViewController::presentSelfFrom(const std::shared_ptr<platform::ui::ViewController>&) {
  std::weak_ptr<ViewController> weak = weak_from_this();
  platform::performAfterDelay(&delayedToken_, kAppearanceFallbackSeconds, [weak] {
    auto self = std::static_pointer_cast<VZAViewController>(weak.lock());
    if (self && self->presentation_ == Presentation::Presented) self->viewDidAppear(false);
  });
}

void VZAViewController::relinquishScreen() {
  if (presentation_ != Presentation::Presented) return;
  auto self = std::static_pointer_cast<VZAViewController>(shared_from_this());
  // What this controller presents goes with it, and gives back what it took on its way.
  if (auto presented = std::dynamic_pointer_cast<VZAViewController>(presentedViewController())) {
    // Recursion gives the screen back from the top down: with A presenting B and B presenting C, C
    // goes first, then B, then A.
    presented->relinquishScreen();
  }
  // Set before the delegate is told, so a publisher that closes the ad again from
  // willDismissScreen returns at the check above.
  presentation_ = Presentation::Relinquished;
  // Drops the appearance fallback and also a relinquishing that appDidEnterForeground may have
  // queued under the same token.
  platform::cancelPerformRequests(&delayedToken_);

  if (isViewLoaded()) view()->setUserInteractionEnabled(false);
  releaseHold();
  if (first_) {
    vars_->interactingWithParent = true;
    delegateManager()->willDismissScreen();
    restoreStatusBar();
    // Puts back the value saved when presenting, so an app that had disabled the timer itself
    // keeps it disabled.
    Application::shared().setIdleTimerDisabled(vars_->publisherIdleTimerDisabled);
  } else {
    vars_->interactingWithParent = false;
  }

  std::weak_ptr<VZAViewController> weak = self;
  const auto onDismissed = [weak] {
    if (auto controller = weak.lock()) controller->dismissalEnded();
  };
  auto presenter = parent();
  // True only if the presenter still shows this controller and accepts the dismissal. After a
  // refused presentation or a dismissal by others it is false, no completion will come, and
  // dismissalEnded is called directly below.
  const bool dismissing = presenter && presenter->presentedViewController() == self &&
                          presenter->dismissViewControllerAnimated(true, onDismissed);
  postFullScreenNotification(kDidDismissFullScreenNotification, this);
  if (!dismissing) dismissalEnded();
}

void VZAViewController::dismissalEnded() {
  // Lets the ending through once, so the publisher cannot hear didDismissScreen twice.
  if (presentation_ != Presentation::Relinquished) return;
  presentation_ = Presentation::Dismissed;
  foreground_.remove();
  if (first_) delegateManager()->didDismissScreen();
}

void VZAViewController::releaseHold() {
  // Let go on the next pass: the caller (a button's action, a page's command) may still be
  // running on this controller.
  if (!hold_) return;
  // The empty call does its work by being destroyed: it owns the moved reference until it has run.
  // The null token keeps it out of reach of the cancellations made with delayedToken_.
  platform::performAfterDelay(nullptr, 0, [hold = std::move(hold_)] {});
  hold_.reset();
}

std::shared_ptr<platform::ui::ViewController> VZAViewController::parent() const {
  if (auto presenting = presentingViewController()) return presenting;
  return parentViewController();
}

// Looks at the parent as it is now, so a nested controller without a parent also answers true. The
// presentation code relies on the stored first_ for that reason.
bool VZAViewController::isFirstVZAViewController() const {
  return dynamic_cast<VZAViewController*>(parent().get()) == nullptr;
}

// ---- State ----

int VZAViewController::supportedOrientations() const {
  return vars_->supportedOrientations;
}

void VZAViewController::setSupportedOrientations(int value) {
  if (value != 0) vars_->supportedOrientations = value;
}

std::shared_ptr<VZADelegateManager> VZAViewController::delegateManager() {
  if (!vars_->delegateManager) vars_->delegateManager = VZADelegateManager::create();
  return vars_->delegateManager;
}

void VZAViewController::setDelegateManager(std::shared_ptr<VZADelegateManager> manager) {
  vars_->delegateManager = std::move(manager);
}

std::shared_ptr<VZAObjectPrivate> VZAViewController::adController() const {
  return vars_->adController;
}

void VZAViewController::setAdController(std::shared_ptr<VZAObjectPrivate> controller) {
  vars_->adController = std::move(controller);
}

bool VZAViewController::statusBarWasHidden() const {
  return vars_->statusBarWasHidden;
}

void VZAViewController::setStatusBarWasHidden(bool hidden) {
  vars_->statusBarWasHidden = hidden;
}

bool VZAViewController::viewDidAppear() const {
  return vars_->viewDidAppear;
}

bool VZAViewController::interactingWithParent() const {
  return vars_->interactingWithParent;
}

// ---- Status bar ----

void VZAViewController::hideStatusBar() {
  if (modalPresentationStyle() != platform::ui::ModalPresentationStyle::FullScreen) return;
  Application& app = Application::shared();
  vars_->statusBarWasHidden = app.isStatusBarHidden();
  if (!vars_->statusBarWasHidden) app.setStatusBarHidden(true);
}

void VZAViewController::restoreStatusBar() {
  if (modalPresentationStyle() != platform::ui::ModalPresentationStyle::FullScreen) return;
  if (!vars_->statusBarWasHidden) Application::shared().setStatusBarHidden(false);
}

void VZAViewController::ensureStatusBarHidden() {
  // hideStatusBar records the present state. If this controller had already hidden a visible bar,
  // that would turn the remembered false into true, and restoreStatusBar would then leave the bar
  // hidden.
  const bool wasHidden = vars_->statusBarWasHidden;
  hideStatusBar();
  vars_->statusBarWasHidden = wasHidden;
}

// ---- Return to the app ----

bool VZAViewController::shouldDismissOnAppClose() {
  return true;
}

void VZAViewController::appDidEnterForeground() {
  if (presentation_ != Presentation::Presented) return;
  if (!shouldDismissOnAppClose()) {
    ensureStatusBarHidden();
    return;
  }
  auto* parentController = dynamic_cast<VZAViewController*>(parent().get());
  if (parentController && parentController->shouldDismissOnAppClose()) {
    // The parent's relinquishing takes this controller with it.
    releaseHold();
    return;
  }
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Shares the token with the appearance fallback, so if the screen is given back before the next
  // pass, this call is cancelled.
  platform::performAfterDelay(&delayedToken_, 0, [weak] {
    if (auto self = std::static_pointer_cast<VZAViewController>(weak.lock())) {
      self->relinquishScreen();
    }
  });
}

// ---- ViewController ----

void VZAViewController::viewDidAppear(bool animated) {
  auto view = this->view();
  // The disabled view lets the first call through and no later one. The state check stops a late
  // call from enabling touches again after relinquishScreen has turned them off.
  if (!view->isUserInteractionEnabled() && presentation_ == Presentation::Presented) {
    ViewController::viewDidAppear(animated);
    view->setUserInteractionEnabled(true);
    if (first_) vars_->interactingWithParent = false;
  }
  vars_->viewDidAppear = true;
}

void VZAViewController::viewDidDisappear(bool animated) {
  ViewController::viewDidDisappear(animated);
  // A controller without a slot has no timings to end.
  if (vars_->adController) {
    VZASlotStatistics& statistics = vars_->adController->slotStatistics();
    statistics.endTimingNamed("plpd");
    statistics.endTimingNamed("pcl");
  }
  if (first_) vars_->interactingWithParent = false;
  vars_->viewDidAppear = false;
  // Dismissed by someone else (the app dismissed what it presented): give back what was taken,
  // and let go of the hold, which nothing else would end.
  if (presentation_ == Presentation::Presented && !parent()) endPresentationDismissedByOthers();
}

void VZAViewController::endPresentationDismissedByOthers() {
  // Only the top of a dismissed chain hears that it disappeared: the full-screen controllers
  // under it went with it.
  auto presenter = std::dynamic_pointer_cast<VZAViewController>(presenter_.lock());
  // The presenter is locked beforehand, which keeps it alive while this controller lets go.
  relinquishScreen();
  // Walks down the chain. If the app dismisses web app A with browser B on top, B hears it and
  // relinquishes, then does the same for A. The walk stops at a controller that still has a parent
  // or has already given the screen back.
  if (presenter && presenter->presentation_ == Presentation::Presented && !presenter->parent()) {
    presenter->endPresentationDismissedByOthers();
  }
}

bool VZAViewController::shouldAutorotateToInterfaceOrientation(
    InterfaceOrientation orientation) const {
  // Has to agree with supportedInterfaceOrientations below, which states the same rule as a mask.
  // The value 1 falls to the default.
  switch (vars_->supportedOrientations) {
    case 3:
      return orientation == InterfaceOrientation::LandscapeLeft ||
             orientation == InterfaceOrientation::LandscapeRight;
    case 2:
      return orientation == InterfaceOrientation::Portrait;
    default:
      return true;
  }
}

InterfaceOrientationMask VZAViewController::supportedInterfaceOrientations() const {
  switch (vars_->supportedOrientations) {
    case 2:
      return platform::ui::kInterfaceOrientationMaskPortrait;
    case 3:
      // The bit is 1 shifted by the orientation's number; the two landscapes give 8 and 16,
      // together 24.
      return (1u << static_cast<unsigned>(InterfaceOrientation::LandscapeLeft)) |
             (1u << static_cast<unsigned>(InterfaceOrientation::LandscapeRight));
    default:
      return platform::ui::kInterfaceOrientationMaskAll;
  }
}

}  // namespace tidora
