// The state of a full-screen ad controller (VZAViewController), kept apart from the controller
// as the library keeps every public object's state: the controller's accessors read and write
// these fields. The browser and the web app keep theirs in subclasses of it. Main thread.
#pragma once

#include <memory>

namespace tidora {

class VZADelegateManager;
class VZAObjectPrivate;

class VZAViewControllerPrivate {
 public:
  VZAViewControllerPrivate() = default;
  virtual ~VZAViewControllerPrivate() = default;
  VZAViewControllerPrivate(const VZAViewControllerPrivate&) = delete;
  VZAViewControllerPrivate& operator=(const VZAViewControllerPrivate&) = delete;

  // 1 any, 2 portrait, 3 landscape.
  int supportedOrientations = 1;
  // Where the screen events go; the controller makes one on first use when none was given.
  std::shared_ptr<VZADelegateManager> delegateManager;
  // Whether the status bar was hidden before the controller hid it.
  bool statusBarWasHidden = false;
  // The app's idle-timer setting before the presentation.
  bool publisherIdleTimerDisabled = false;
  // A presentation or dismissal by the first full-screen controller over the app is under way.
  bool interactingWithParent = false;
  // The view has finished appearing (and not disappeared since).
  bool viewDidAppear = false;
  // The slot of the ad shown; retained.
  std::shared_ptr<VZAObjectPrivate> adController;
};

}  // namespace tidora
