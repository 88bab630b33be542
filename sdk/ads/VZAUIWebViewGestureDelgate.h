// The say over an ad web view's zig-zag recogniser: it always begins and always takes the
// touch, and it runs beside the web view's own recognisers (a page's scrolling and taps) rather
// than waiting on them, so the zig-zag is seen however the page handles the same finger. Two
// zig-zag recognisers never run together. Main thread.
#pragma once

#include "platform/ui/GestureRecognizer.h"

namespace tidora {

class VZAUIWebViewGestureDelgate : public platform::ui::GestureRecognizerDelegate {
 public:
  bool gestureRecognizerShouldBegin(platform::ui::GestureRecognizer& recognizer) override;
  bool shouldReceiveTouch(platform::ui::GestureRecognizer& recognizer,
                          const platform::ui::Touch& touch) override;
  // True unless `other` is a zig-zag recogniser too.
  bool shouldRecognizeSimultaneouslyWithGestureRecognizer(
      platform::ui::GestureRecognizer& recognizer,
      platform::ui::GestureRecognizer& other) override;
};

}  // namespace tidora
