// The icon-badge helpers the app uses instead of setting the application's badge number itself,
// so that the user's no-interrupt setting (CAppSetting::bNoInterrupt) keeps the icon clean.
//
// Main thread, as the application object.
#pragma once

#include "platform/ui/Application.h"

namespace tidora {

// Puts `number` on the icon, or 0 while the no-interrupt setting is on.
void setIconBadgeNumber(platform::ui::Application& application, int number);
// Takes the badge off whatever the setting.
void clearIconBadgeNumber(platform::ui::Application& application);
// setIconBadgeNumber with the current number plus, or minus, `amount`.
void increase(platform::ui::Application& application, int amount);
void decrease(platform::ui::Application& application, int amount);

}  // namespace tidora
