// What the settings screen asks of the layers above the device module: the quick-boost shortcut
// guide, the low-memory alert row with its stored switch, and the bottom tab panel all live with
// the cleaning screens, which the device module cannot see. The app shell fills these in at
// start, as it fills MainScreenHooks for the main screens. An empty hook means the screen goes
// without: no guide opens, no low-memory row is listed, no panel is added.
//
// Main thread only: set before a settings screen is built, or from tests (reset() afterwards).
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Geometry.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"

namespace tidora {

struct SettingScreenHooks {
  // Shows the quick-boost shortcut guide over `view` (the navigation controller's view).
  std::function<void(const std::shared_ptr<platform::ui::View>& view)> showBoostNowGuide;
  // A new low-memory alert row: its title and subtitle, its switch showing the stored
  // low-memory switch, and a change of that switch stored at once.
  std::function<std::shared_ptr<platform::ui::TableViewCell>()> makeLowMemoryAlertRow;
  // A new bottom tab panel of `frame` with the storage tab enabled and the memory tab not.
  std::function<std::shared_ptr<platform::ui::View>(const platform::ui::Rect& frame)>
      makeBottomTabPanel;

  // The hooks the settings screens use. Replace them whole or field by field.
  static SettingScreenHooks& shared() {
    static SettingScreenHooks hooks;
    return hooks;
  }
  // Back to no hooks at all (tests).
  static void reset() { shared() = SettingScreenHooks(); }
};

}  // namespace tidora
