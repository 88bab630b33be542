/*
 * Plays the system's part towards an application: launching it, moving it between foreground and
 * background, turning the device and delivering URLs, notifications and composer results. Each
 * action makes the application calls in the order the life cycle needs. Apart from
 * backgroundFetch, which waits for its own result, an action that goes through ends with settle,
 * so the main run loop has had its turn before the caller looks at the outcome.
 */
#include "platform/ui/AppDriver.h"

#include <memory>
#include <mutex>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Device.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform::ui {

AppDriver::AppDriver(Application& application) : app_(application) {}

// The condition never holds and the time limit is 0, so the run loop gets a turn without waiting
// for later work.
void AppDriver::settle() {
  RunLoop::main().runUntil([] { return false; }, 0);
}

// The clock moves first and the run loop is told next, so that settle works with the new time.
void AppDriver::advanceClock(OffsetClock& clock, double seconds) {
  clock.advance(seconds);
  RunLoop::main().clockMoved();
  settle();
}

bool AppDriver::finishMessageComposer(MessageComposeResult result) {
  const auto composers = MessageComposeViewController::visibleComposers();
  // The emptiness check must come first, as back() on an empty list is undefined. With several
  // composers visible the last in the list is the one finished.
  if (composers.empty() || !composers.back()->finish(result)) return false;
  settle();
  return true;
}

bool AppDriver::finishMailComposer(MailComposeResult result) {
  const auto composers = MailComposeViewController::visibleComposers();
  if (composers.empty() || !composers.back()->finish(result)) return false;
  settle();
  return true;
}

bool AppDriver::rotate(DeviceOrientation orientation) {
  bool turned = false;
  // An orientation with no matching interface orientation, or with the one already in use, turns
  // nothing.
  if (const auto interface = interfaceOrientationFor(orientation);
      interface && *interface != app_.statusBarOrientation()) {
    const auto window = app_.keyWindow();
    const std::shared_ptr<ViewController> root = window ? window->rootViewController() : nullptr;
    // Without a key window or a root controller nobody can refuse, so the interface turns.
    if (!root || root->shouldAutorotateToInterfaceOrientation(*interface)) {
      app_.setStatusBarOrientation(*interface);
      turned = true;
    }
  }
  // The device turns even when the interface does not. It is set last, so whoever reacts to it
  // finds the status bar orientation already updated.
  Device::currentDevice().setOrientation(orientation);
  settle();
  return turned;
}

bool AppDriver::launch(const LaunchOptions& options) {
  if (app_.isRunning()) return false;
  const bool launched = app_.finishLaunching(options);
  // The URL goes out after a successful launch and before the application becomes active;
  // activation follows even when finishLaunching returned false.
  if (launched && options.url) {
    app_.deliverURL(*options.url, options.sourceApplication, options.annotation);
  }
  app_.becomeActive();
  settle();
  return launched;
}

bool AppDriver::openURL(const std::string& url, const std::string& sourceApplication,
                        const Value& annotation) {
  // Does the launch steps itself instead of calling launch, which would drop the result of
  // deliverURL that is returned here.
  if (!app_.isRunning()) {
    LaunchOptions options;
    options.url = url;
    options.sourceApplication = sourceApplication;
    options.annotation = annotation;
    const bool launched = app_.finishLaunching(options);
    const bool handled = launched && app_.deliverURL(url, sourceApplication, annotation);
    app_.becomeActive();
    settle();
    return handled;
  }
  const bool wasInBackground = app_.enterForeground();
  const bool handled = app_.deliverURL(url, sourceApplication, annotation);
  // Only an application that came out of the background is activated; one that was in front but
  // inactive stays that way.
  if (wasInBackground) app_.becomeActive();
  settle();
  return handled;
}

bool AppDriver::resignActive() {
  const bool done = app_.resignActive();
  settle();
  return done;
}

bool AppDriver::becomeActive() {
  const bool done = app_.becomeActive();
  settle();
  return done;
}

bool AppDriver::enterBackground() {
  // The result is ignored, as the application may be inactive already; the caller learns only
  // whether it entered the background.
  app_.resignActive();
  const bool done = app_.enterBackground();
  settle();
  return done;
}

bool AppDriver::enterForeground() {
  if (!app_.enterForeground()) return false;
  app_.becomeActive();
  settle();
  return true;
}

bool AppDriver::terminate() {
  app_.resignActive();
  const bool done = app_.terminate();
  settle();
  return done;
}

std::optional<BackgroundFetchResult> AppDriver::backgroundFetch(double timeoutSeconds) {
  // The completion may be called on any thread, and after the wait has given up.
  struct Outcome {
    std::mutex mutex;
    std::optional<BackgroundFetchResult> result;
  };
  // Shared with the completion, so a late call still writes into live memory after this function
  // has returned.
  auto outcome = std::make_shared<Outcome>();
  auto completion = [outcome](BackgroundFetchResult result) {
    std::lock_guard lock(outcome->mutex);
    // The first result counts and later calls change nothing.
    if (!outcome->result) outcome->result = result;
  };
  // A refused fetch and one that runs out of time both give an empty result.
  if (!app_.performFetch(completion)) return std::nullopt;
  auto finished = [&] {
    // Locked only for the check, so the completion can take the mutex while the run loop goes on.
    std::lock_guard lock(outcome->mutex);
    return outcome->result.has_value();
  };
  RunLoop::main().runUntil(finished, timeoutSeconds);
  std::lock_guard lock(outcome->mutex);
  return outcome->result;
}

void AppDriver::receiveMemoryWarning() {
  app_.receiveMemoryWarning();
  settle();
}

bool AppDriver::significantTimeChange() {
  const bool told = app_.significantTimeChange();
  settle();
  return told;
}

void AppDriver::receiveRemoteNotification(const Value& payload) {
  app_.receiveRemoteNotification(payload);
  settle();
}

void AppDriver::tapRemoteNotification(Value payload) {
  if (!app_.isRunning()) {
    // Opened before the launch here but after entering the foreground below; the flag says whether
    // the application was already running.
    app_.openRemoteNotification(payload, false);
    LaunchOptions options;
    options.remoteNotification = payload;
    launch(options);
    return;
  }
  const bool wasInBackground = app_.enterForeground();
  app_.openRemoteNotification(payload, true);
  if (wasInBackground) app_.becomeActive();
  settle();
}

void AppDriver::tapLocalNotification(LocalNotification notification) {
  if (!app_.isRunning()) {
    app_.openLocalNotification(notification, false);
    LaunchOptions options;
    options.localNotification = notification;
    // Activates and settles as well, so nothing is left to do before returning.
    launch(options);
    return;
  }
  const bool wasInBackground = app_.enterForeground();
  app_.openLocalNotification(notification, true);
  if (wasInBackground) app_.becomeActive();
  settle();
}

}  // namespace platform::ui
