// The whole app as `tidora launch` runs it: the application delegate with the real main screens
// and the real services behind every hook of its Screens, and the main screens' widgets wired to
// the app (MainScreenHooks: the storage switch, tracking and the delegate's switch requests).
#pragma once

#include <memory>

#include "src/common/AppDelegate.h"

namespace tidora::app {

// The delegate's screens and services, each hook filled with what the app uses: the memory-boost
// and storage-clean screens, the quick-boost screen and its tip, the fill file and the boost
// engine, the framework object and the statistics, the remote switches, the blacklist and
// device-table checks, the chat app, the activation ping, the app lists, the reminder plans,
// the ad configuration, the low-memory reminder and the memory figures. Callers may replace
// any of them (the quick-boost screen, to watch it) before makeAppDelegate.
AppDelegate::Screens appScreens();

// A delegate made with `screens`, set as the shared application's delegate, with the main
// screens' hooks pointing at the app: the storage module follows the remote switch "i.s.c",
// uses are recorded in the statistics, the bottom tabs' switch requests go to this delegate
// while it lives, and the settings button opens the settings screen (SettingViewController)
// with its hooks installed. Main thread.
std::shared_ptr<AppDelegate> makeAppDelegate(AppDelegate::Screens screens);

// Points the settings screen's hooks at the cleaning screens' pieces: the quick-boost shortcut
// guide, the low-memory alert row (its switch the stored "lowMemAlertSwitch") and the bottom
// tab panel. Main thread.
void installSettingScreenHooks();

}  // namespace tidora::app
