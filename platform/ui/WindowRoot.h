// The controller side of a window's root: installing a controller as the window's content.
// Window::setRootViewController calls it. Main thread only.
#pragma once

#include <memory>

namespace platform::ui {

class ViewController;
class Window;

// Makes `controller` the window's root: its view (loaded if needed) fills the window (the whole
// window, or the application frame when the controller does not want a full-screen layout) and
// takes the place of the previous root's view among the window's subviews (without a previous
// root it goes on top, but under any alert or sheet). The previous root hears viewWillDisappear,
// the new one viewWillAppear, then viewDidDisappear and viewDidAppear, all before this returns. A
// root appears when it is installed, whether or not the window is shown yet. A root that presents
// another controller leaves, and comes back, as the presented controller it shows: that one hears
// the callbacks and its view leaves or enters the window; the presentation stays.
//
// Null removes the root. Installing the current root again does nothing. False, and nothing
// changes, for a controller that has a parent, is presented, or is on screen elsewhere.
bool setWindowRootViewController(Window& window, std::shared_ptr<ViewController> controller);

}  // namespace platform::ui
