// What the main screens' shared widgets (the action button, the bottom tabs and the alarm entry
// button) ask of the app shell: the remote switch that shows the storage-clean module, the
// device model, usage tracking and the window's switch between the two main screens. The shell
// fills these in at start; the widgets read them at the moment they need them, so a changed
// answer takes effect on the next call. Where a hook is empty the widgets use the defaults below:
// the storage-clean module shown, the device model ZNApp reads, nothing tracked, no switching.
//
// Main thread only: set before the screens are built, or from tests.
#pragma once

#include <functional>
#include <string>

namespace tidora {

struct MainScreenHooks {
  // The remote switch "i.s.c": whether the storage-clean module is offered at all.
  std::function<bool()> isShowClearModule;
  // The device's model string ("iPhone4,1"); an empty or unknown one counts as capable. Empty
  // hook: ZNApp's deviceModel.
  std::function<std::string()> deviceModel;
  // Records one use of a feature (`funcName`) with the kind of use (`action`).
  std::function<void(const std::string& funcName, const std::string& action)> trackFuncUsing;
  // The application delegate's switches of the window's root.
  std::function<void()> switchToStorageClean;
  std::function<void()> switchToMemBoost;

  // The hooks the widgets use. Replace them whole or field by field.
  static MainScreenHooks& shared();
  // Back to the defaults (tests).
  static void reset();

  // The answers with the defaults applied where a hook is empty.
  bool showClearModule() const { return isShowClearModule ? isShowClearModule() : true; }
  std::string model() const;
  void track(const std::string& funcName, const std::string& action) const {
    if (trackFuncUsing) trackFuncUsing(funcName, action);
  }
};

}  // namespace tidora
