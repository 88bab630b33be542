// The requests a screen sends to change which main screen the window shows. The application
// delegate answers them; a screen reaches it only as the shared application's delegate and keeps
// no reference to it, so a screen never names the delegate's class.
//
// Requests are sent on the main thread, take effect at once without animation and answer
// nothing.
#pragma once

#include <memory>

namespace tidora {

class ScreenSwitching {
 public:
  virtual ~ScreenSwitching() = default;

  // The window's root becomes the storage-clean screen's navigation controller. Sent only while
  // the storage module is shown.
  virtual void switchToStorageClean() = 0;
  // The window's root becomes the memory-boost screen's navigation controller; nothing visible
  // changes when it already is.
  virtual void switchToMemBoost() = 0;
  // Ends the quick-boost mode: the normal main screens come back.
  virtual void switchToOldViewController() = 0;

  // The shared application's delegate when it answers these requests; null when there is no
  // delegate or it does not. Main thread.
  static std::shared_ptr<ScreenSwitching> ofSharedApplication();
};

}  // namespace tidora
