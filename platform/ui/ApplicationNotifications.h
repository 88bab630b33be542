// Names of the notifications the application posts on the default centre as its state
// changes, in the order the application object uses: resign active, then enter background;
// enter foreground, then become active. Each is posted right after the delegate's matching
// method has returned (Application.h), with the application object as the object.
#pragma once

namespace platform::ui {

inline constexpr char kApplicationDidFinishLaunchingNotification[] =
    "UIApplicationDidFinishLaunchingNotification";
inline constexpr char kApplicationWillResignActiveNotification[] =
    "UIApplicationWillResignActiveNotification";
inline constexpr char kApplicationDidEnterBackgroundNotification[] =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr char kApplicationWillEnterForegroundNotification[] =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr char kApplicationDidBecomeActiveNotification[] =
    "UIApplicationDidBecomeActiveNotification";
inline constexpr char kApplicationWillTerminateNotification[] =
    "UIApplicationWillTerminateNotification";
inline constexpr char kApplicationDidReceiveMemoryWarningNotification[] =
    "UIApplicationDidReceiveMemoryWarningNotification";
// Local midnight passed, the time zone changed, or the clock was set to another day.
inline constexpr char kApplicationSignificantTimeChangeNotification[] =
    "UIApplicationSignificantTimeChangeNotification";

// Keys of the launch options dictionary, the user info of DidFinishLaunching. The app looked
// some of them up by name at run time, so they keep the original's names.
inline constexpr char kApplicationLaunchOptionsURLKey[] = "UIApplicationLaunchOptionsURLKey";
inline constexpr char kApplicationLaunchOptionsSourceApplicationKey[] =
    "UIApplicationLaunchOptionsSourceApplicationKey";
inline constexpr char kApplicationLaunchOptionsAnnotationKey[] =
    "UIApplicationLaunchOptionsAnnotationKey";
inline constexpr char kApplicationLaunchOptionsLocalNotificationKey[] =
    "UIApplicationLaunchOptionsLocalNotificationKey";
inline constexpr char kApplicationLaunchOptionsRemoteNotificationKey[] =
    "UIApplicationLaunchOptionsRemoteNotificationKey";

}  // namespace platform::ui
