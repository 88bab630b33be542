// The views an alert or an action sheet shows while it is up: a dimming layer over the whole
// window with the alert's box in the middle, or the sheet's panel at the bottom, holding the
// title, the message and one button per button index. A tap on a button reports its index. The
// alert and the sheet put this overlay on top of the key window when they are shown and take it
// away when they are dismissed, so screenshots show them and taps through the window answer them.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform::ui {

class View;

enum class DialogKind { Alert, Sheet };

struct DialogContent {
  std::string title;
  std::string message;
  std::vector<std::string> buttons;
  int cancelButtonIndex = -1;
  int destructiveButtonIndex = -1;
};

// Builds the overlay for a window of `bounds`. `onTap` is called with the button index of each
// tapped button (the overlay does not dismiss itself).
std::shared_ptr<View> makeDialogOverlay(DialogKind kind, const DialogContent& content,
                                        const Rect& bounds, std::function<void(int)> onTap);

// True for a view made by makeDialogOverlay.
bool isDialogOverlay(const View& view);

// Adds `view` to `window` on top of its other subviews but below any dialog overlay, since alerts
// and sheets stay above the screens that come and go under them. Same refusals as addSubview.
bool addSubviewBelowDialogs(View& window, const std::shared_ptr<View>& view);

}  // namespace platform::ui
