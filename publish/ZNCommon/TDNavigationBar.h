// The content the app puts in a navigation bar in place of the toolkit's own items: a centred
// white title with one image button on each side. The main screens use the variant with the
// device-information button on the left and the settings button on the right; inner screens use
// the variant with a back button on the left.
//
// The bar is 320 x 44; the title sits at (40, 0, 240, 44), the buttons at (0, 0, 55, 44) and
// (264, 0, 55, 44). A button without an action keeps its frame and still takes taps, it just
// does nothing with them.
//
// Identities held by std::shared_ptr. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace tidora {

class TDNavigationBar : public platform::ui::View {
 public:
  // What a button sends to its target when tapped; empty means no action.
  using Selector = std::function<void()>;

  // A bar covering `frame` with the title label and the two buttons laid out by configView().
  explicit TDNavigationBar(const platform::ui::Rect& frame);

  // The two-button bar, 320 x 44, showing `title`. With a left selector the left button shows
  // "navDeviceInfo.png" (normal) and "navDeviceInfo_Pressed.png" (highlighted and disabled) and
  // sends the selector on touch-up-inside; without one it shows no image and does nothing. The
  // right button does the same with "navSettings.png", "navSettings_Pressed.png" and the right
  // selector. `target` names the buttons' action registrations (Control::removeTarget); it is not
  // retained and may be null. Never null.
  static std::shared_ptr<TDNavigationBar> configNavigationBar(const void* target,
                                                              Selector leftSelector,
                                                              Selector rightSelector,
                                                              const std::string& title);
  // The back-button bar, 320 x 44, showing `title`: the left button shows "navigationbarback.png"
  // (normal) and "navigationbarback_Pressed.png" (highlighted) and sends `selector` on
  // touch-up-inside; without a selector it has neither images nor an action. The right button
  // has no image. Never null.
  static std::shared_ptr<TDNavigationBar> configNavigationBar(const void* target, Selector selector,
                                                              const std::string& title);

  // Enables or disables both buttons.
  void setEnabled(bool enabled);

  const std::shared_ptr<platform::ui::Label>& textLabel() const { return textLabel_; }
  const std::shared_ptr<platform::ui::Button>& leftButton() const { return leftButton_; }
  const std::shared_ptr<platform::ui::Button>& rightButton() const { return rightButton_; }

  // Joining a navigation bar takes the line under that bar away (from system version 6), as
  // every bar of the app shows none, and (from version 7) tints the bar's own buttons white.
  void didMoveToSuperview() override;

 private:
  // Builds the title label and the two buttons.
  void configView();

  std::shared_ptr<platform::ui::Label> textLabel_;
  std::shared_ptr<platform::ui::Button> leftButton_;
  std::shared_ptr<platform::ui::Button> rightButton_;
};

// The image that stands for "no line under the bar": transparent and one point square. The same
// object on every call. Any thread.
std::shared_ptr<platform::ui::Image> emptyShadowImage();

}  // namespace tidora
