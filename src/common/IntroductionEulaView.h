// The user-agreement overlay: it covers the memory-boost screen on first use (while the storage-
// clean module is hidden) until the user taps the start button with the agreement box ticked.
// Under a thank-you bar and a picture it offers the box (ticked at first), a link that opens the
// agreement page over the window's root, and the start button, which accepts touches only while
// the box is ticked. Accepting removes the overlay and stores "user_accepted_eula", so it is never
// shown again.
//
// Laid out for the 320-point-wide screen; the controls sit 40 points lower on a 4-inch screen
// (common::isIphone5orTouch5). Make with create(). Main thread only.
#pragma once

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "publish/ZNCommon/UIUnderlinedButton.h"

namespace tidora {

class IntroductionEulaView final : public platform::ui::View {
 public:
  // User default (bool): the user agreement was accepted.
  static constexpr char kUserAcceptedEulaKey[] = "user_accepted_eula";
  static constexpr char kPageName[] = "/EulaPage";
  // Where the memory-boost screen puts the overlay over its navigation controller's view.
  static constexpr platform::ui::Rect kFrameOverMemoryBoost =
      platform::ui::Rect::make(0, 20, 320, 568);

  // The overlay with its controls, the box ticked; counts a page view of kPageName.
  static std::shared_ptr<IntroductionEulaView> create(const platform::ui::Rect& frame);

  // Whether the agreement was accepted, as the standard user defaults hold it now.
  static bool isUserAcceptedEula();

  // The controls' actions, also reached by tapping them.
  // Flips the box; the start button takes touches and shows its full colour only while ticked.
  void userSwitchEulaState();
  // Presents the agreement page over the root controller of the application delegate's window,
  // pushed in from the right. Nothing when there is no such window or root.
  void userPressedEulaLink();
  // Removes the overlay, stores the acceptance (written to disk at once) and counts it.
  void startRightNow();

  bool eulaSelectedFlag() const { return eulaSelectedFlag_; }
  const std::shared_ptr<platform::ui::Label>& topBar() const { return topBar_; }
  const std::shared_ptr<platform::ui::Button>& acceptEulaButton() const {
    return acceptEulaButton_;
  }
  const std::shared_ptr<UIUnderlinedButton>& eulaLinkButton() const { return eulaLinkButton_; }
  const std::shared_ptr<platform::ui::Button>& startButton() const { return startButton_; }

 private:
  struct Passkey {};

 public:
  IntroductionEulaView(Passkey, const platform::ui::Rect& frame);

 private:
  void configAcceptEulaCheckbox();
  void configEulaLinkButton();
  void configStartButton();
  // Runs `action` on this view when `control` is tapped, as long as the view lives.
  void onTap(platform::ui::Control& control, void (IntroductionEulaView::*action)());

  bool eulaSelectedFlag_ = true;
  std::shared_ptr<platform::ui::Label> topBar_;
  std::shared_ptr<platform::ui::ImageView> picture_;
  std::shared_ptr<platform::ui::Button> acceptEulaButton_;
  std::shared_ptr<UIUnderlinedButton> eulaLinkButton_;
  std::shared_ptr<platform::ui::Button> startButton_;
};

// What the memory-boost screen does each time it appears without the storage-clean module: adds
// an overlay at IntroductionEulaView::kFrameOverMemoryBoost to `navigationView` unless the
// agreement was accepted or `navigationView` already holds one. Returns the overlay it added, or
// null.
std::shared_ptr<IntroductionEulaView> configEulaView(platform::ui::View& navigationView);

}  // namespace tidora
