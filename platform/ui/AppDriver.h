// Plays the system's side of the application's life, in the order the original toolkit used,
// for the `tidora` command line and for tests: launching, URLs, activation, the background and
// back, termination, background fetch, memory warnings and the user opening notifications.
// After each event the driver runs the main loop for the work that is due at that moment (a
// delayed call waits for the test to move the clock). Main thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Application.h"
#include "platform/ui/LocalNotification.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/MessageComposeViewController.h"
#include "platform/ui/Orientation.h"

namespace platform::ui {

class AppDriver {
 public:
  explicit AppDriver(Application& application = Application::shared());
  AppDriver(const AppDriver&) = delete;
  AppDriver& operator=(const AppDriver&) = delete;

  // Launches the app: didFinishLaunchingWithOptions, then, for a launch by URL that the
  // delegate accepted, openURL with it, then become active. Answers what
  // didFinishLaunchingWithOptions answered; false without any event when already running.
  bool launch(const LaunchOptions& options = {});

  // Another app (or the home screen) opens `url` for this app. Not running: launches with it.
  // In the background: enter foreground, openURL, become active. Active or inactive: openURL
  // only. Answers the delegate's openURL (false when the launch refused the URL).
  bool openURL(const std::string& url, const std::string& sourceApplication = "",
               const Value& annotation = {});

  // An interruption (an incoming call, a system alert) comes and goes: inactive <-> active.
  // Each answers false and does nothing unless the app is in the state it leaves.
  bool resignActive();
  bool becomeActive();

  // The user leaves the app: resign active (when active), then enter background. False when
  // the app is not running or already in the background.
  bool enterBackground();
  // The user comes back: enter foreground, then become active. False unless in the background.
  bool enterForeground();

  // The system ends the app: an active app resigns active first, then willTerminate. False
  // when not running.
  bool terminate();

  // The system wakes the app in the background to fetch, and waits up to `timeoutSeconds` on
  // the run-loop clock (running the loop) for the delegate's completion. Answers the result the
  // completion gave; nullopt when it never came, when the app is not running in the
  // background, or when its minimum fetch interval is still "never" (the system then never
  // fetches).
  std::optional<BackgroundFetchResult> backgroundFetch(double timeoutSeconds = 30);

  // The system warns that memory is low: didReceiveMemoryWarning and its notification.
  void receiveMemoryWarning();
  // The system tells of a significant time change (a new day, another time zone, a clock set).
  // False when the app is not running.
  bool significantTimeChange();

  // A push payload arrives: an active app gets didReceiveRemoteNotification; otherwise it is
  // shown to the user (Application::shownRemoteNotifications) and its "aps"."badge" number is
  // put on the icon.
  void receiveRemoteNotification(const Value& payload);

  // The user opens a push payload from the notification centre. Not running: launches with it
  // in the options. In the background: enter foreground, didReceiveRemoteNotification (the
  // state is inactive), become active. Active: didReceiveRemoteNotification.
  // (Taken by value: the caller may pass an entry of the shown list, which this empties.)
  void tapRemoteNotification(Value payload);

  // The user opens a shown local notification, as tapRemoteNotification does for a push.
  void tapLocalNotification(LocalNotification notification);

  // The user turns the device to `orientation`. The status bar turns with it to the matching
  // interface orientation unless the key window's root controller refuses that orientation
  // (ViewController::shouldAutorotateToInterfaceOrientation) or the device lies flat or its
  // orientation is unknown; without a key window or a root nothing refuses. The status bar turns
  // first and the device posts its change after, so observers of the device's notification read
  // the interface orientation that resulted. Answers whether the status bar turned.
  bool rotate(DeviceOrientation orientation);

  // Time jumps `seconds` ahead on `clock`, the installed clock, and the main loop runs what
  // became due in the order of its due times: timers (a repeating one once, however many of
  // its ticks were passed), delayed calls, the local notifications that come due (shown, or
  // handed to an active app), and the significant time change when the jump crossed the app's
  // midnight. A jump of 0 or less only settles.
  void advanceClock(OffsetClock& clock, double seconds);

  // The system finishes the message composer on top (the newest of MessageComposeViewController::visibleComposers()) with
  // `result`, as its user would by Cancel or Send, or as the system does when sending failed;
  // then the main loop runs for the work due now. False, and nothing happens, when no composer is
  // on screen.
  bool finishMessageComposer(MessageComposeResult result);
  // The same for the mail composer on top (the newest of
  // MailComposeViewController::visibleComposers()): as its user would by Cancel, Save Draft or
  // Send, or as the system does when the mail could not be queued.
  bool finishMailComposer(MailComposeResult result);

  // Runs the main loop for the work due now.
  void settle();

 private:
  Application& app_;
};

}  // namespace platform::ui
