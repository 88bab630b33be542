// The bottom tab bar of the main screens: a storage-clean tab on the left, a memory-boost tab on
// the right, each switching the window to its screen, and the red badges on them that follow
// the app-wide notifications "memory_showBadge" (user info "percentage", a decimal text),
// "memory_hideBadge", "storage_showBadge" and "storage_hideBadge". Every panel alive reacts, so
// both screens' bars show the same badges.
//
// The tabs are built only when the storage-clean module is on (MainScreenHooks) at the panel's
// creation; otherwise the panel is an empty view that only listens, and the tab operations do
// nothing.
//
// Create with BottomTabPanel::create; the screen holds it. Main thread only; a badge
// notification posted on another thread is carried over to the main thread first.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"
#include "src/clean/BottomTabButton.h"

namespace tidora {

class BottomTabPanel : public platform::ui::View {
 public:
  // A panel of `frame` whose storage and memory tabs are enabled by the flags (the current
  // screen's tab is the disabled one).
  static std::shared_ptr<BottomTabPanel> create(const platform::ui::Rect& frame,
                                                bool storageCleanEnabled, bool memBoostEnabled);

 private:
  struct Token {};

 public:
  BottomTabPanel(Token, const platform::ui::Rect& frame);

  // Null while the module is off.
  const std::shared_ptr<BottomTabButton>& switchToStorageTabButton() const { return storageTab_; }
  const std::shared_ptr<BottomTabButton>& switchToMemTabButton() const { return memTab_; }

  // Badge handlers: record the badge's showing and show it, or fade it out.
  void showStorageBadgeView();
  void showMemoryBadgeView(const platform::Notification& notification);
  void hideStorageBadgeView();
  void hideMemoryBadgeView();

  // Tab actions: click sound, usage record, and the app delegate's switch of the window's root.
  void switchToStorageView();
  void switchToMemView();

  // A tab's enabled state, then its normal look (a screen locks the other tab while it works).
  void setStorageEnabled(bool enabled);
  void setMemBoostEnabled(bool enabled);

  // Forwarded to the memory tab.
  void turnYellow(bool yellow, double seconds);
  void turnRed(bool red, double seconds);

 private:
  void build(bool storageCleanEnabled, bool memBoostEnabled);
  void observe(const char* name,
               std::function<void(BottomTabPanel&, const platform::Notification&)> handler);

  std::shared_ptr<BottomTabButton> storageTab_;
  std::shared_ptr<BottomTabButton> memTab_;
  std::vector<platform::ObserverToken> observers_;
};

}  // namespace tidora
