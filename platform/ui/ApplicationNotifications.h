// Names of the notifications the application posts on the default centre as its state
// changes, in the order the application object uses: resign active, then enter background;
// enter foreground, then become active.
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

}  // namespace platform::ui
