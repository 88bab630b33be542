// The date panel that the block-based date-picker dialog slides in from the bottom: a date picker
// over a confirm ("ok") and a cancel ("cancel") button, both of which go to the panel's delegate.
//
// The buttons' artwork follows the system look: on iOS 7 (7 <= version < 8, common::isIos7) blue
// titles on the stretchable "confirmback_ios7.png" / "confirmback_ios7_selected.png"; on every
// other version black titles (white when highlighted) on "confirmback.png" /
// "confirmback_selected.png". The version is read when the panel is built.
//
// The panel also answers a system action sheet as its delegate (button 0 confirms, 1 cancels,
// the sheet's own cancel cancels), and cancels when the tab bar is about to switch screens.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/Date.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/View.h"

namespace tidora {

// Who hears the panel's two buttons.
class ActionSheetWithDatePickerDelegate {
 public:
  virtual ~ActionSheetWithDatePickerDelegate() = default;
  virtual void confirmButtonClicked() = 0;
  virtual void cancelButtonClicked() = 0;
};

class ActionSheetWithDateOicker : public platform::ui::View,
                                  public platform::ui::ActionSheetDelegate {
 public:
  // A panel with a clear background, built at once by initViewWithMode(mode, date).
  ActionSheetWithDateOicker(const platform::ui::Rect& frame, platform::ui::DatePickerMode mode,
                            std::optional<platform::Date> date);
  ~ActionSheetWithDateOicker() override;

  // Adds the picker at (0, 0, 320, 60) in `mode` (showing `date` when given), the confirm button
  // at (20, 220, 280, 43) and the cancel button at (20, 270, 280, 43), titled with the localized
  // "ok" and "cancel" in the system font of 19 on a clear background. Called by the constructor.
  void initViewWithMode(platform::ui::DatePickerMode mode, std::optional<platform::Date> date);

  const std::shared_ptr<platform::ui::DatePicker>& datePicker() const { return datePicker_; }
  const std::shared_ptr<platform::ui::Button>& confirmButton() const { return confirmButton_; }
  const std::shared_ptr<platform::ui::Button>& cancelButton() const { return cancelButton_; }

  // The delegate is retained by the panel (it must not hold the panel strongly in turn, or
  // neither is ever freed). Null (the default) means nobody hears the buttons.
  const std::shared_ptr<ActionSheetWithDatePickerDelegate>& delegate() const { return delegate_; }
  void setDelegate(std::shared_ptr<ActionSheetWithDatePickerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  // The buttons' actions: the delegate's confirmButtonClicked / cancelButtonClicked, nothing
  // without a delegate.
  void confirmButtonWasClicked();
  void cancelButtonWasClicked();
  // The tab bar is about to show another screen: the same as cancel.
  void onTabBarControllerWillJumpToViewController();

  // As a system action sheet's delegate: 0 confirms, 1 cancels, other indexes do nothing; the
  // sheet's cancel cancels.
  void actionSheetClickedButtonAtIndex(platform::ui::ActionSheet& sheet, int buttonIndex) override;
  bool respondsToActionSheetCancel() const override { return true; }
  void actionSheetCancel(platform::ui::ActionSheet& sheet) override;

 private:
  std::shared_ptr<platform::ui::Button> makeButton(const platform::ui::Rect& frame,
                                                   const char* titleKey);

  std::shared_ptr<platform::ui::DatePicker> datePicker_;
  std::shared_ptr<platform::ui::Button> confirmButton_;
  std::shared_ptr<platform::ui::Button> cancelButton_;
  std::shared_ptr<ActionSheetWithDatePickerDelegate> delegate_;
};

}  // namespace tidora
