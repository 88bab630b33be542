/*
 * Lays out a date picker over two buttons and turns taps, action-sheet answers and tab bar
 * switches into two delegate calls. The constructor builds it all through initViewWithMode(),
 * which gets both buttons from makeButton() and then dresses them for the system version. Every
 * way in ends in confirmButtonWasClicked() or cancelButtonWasClicked(), the only places that call
 * the delegate. The buttons' actions hold a plain pointer to the panel, so the destructor has to
 * unhook them.
 */
#include "publish/ZNCommon/ActionSheetWithDateOicker.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "publish/ZNCommon/common.h"

namespace tidora {

using platform::ui::Button;
using platform::ui::Color;
using platform::ui::Image;
using platform::ui::Rect;

ActionSheetWithDateOicker::ActionSheetWithDateOicker(const Rect& frame,
                                                     platform::ui::DatePickerMode mode,
                                                     std::optional<platform::Date> date)
    : View(frame) {
  setBackgroundColor(Color::clear());
  initViewWithMode(mode, date);
}

// The buttons are shared objects and the accessors hand out further owners, so a button can live
// on after the panel.
ActionSheetWithDateOicker::~ActionSheetWithDateOicker() {
  // The buttons' actions point back at this panel: a button that outlives it must not call them.
  if (confirmButton_) confirmButton_->removeTarget(this);
  if (cancelButton_) cancelButton_->removeTarget(this);
  datePicker_.reset();
  delegate_.reset();
}

// Sets up what both buttons have in common. The faces and the title colours for each state depend
// on the system version and are left to initViewWithMode().
std::shared_ptr<Button> ActionSheetWithDateOicker::makeButton(const Rect& frame,
                                                              const char* titleKey) {
  auto button = std::make_shared<Button>(frame, platform::ui::ButtonType::Custom);
  button->setTitle(platform::Bundle::main().localizedString(titleKey, ""),
                   platform::ui::kControlStateNormal);
  button->titleLabel()->setFont(platform::ui::Font::systemFontOfSize(19));
  button->titleLabel()->setTextColor(Color::black());
  button->setBackgroundColor(Color::clear());
  return button;
}

void ActionSheetWithDateOicker::initViewWithMode(platform::ui::DatePickerMode mode,
                                                 std::optional<platform::Date> date) {
  datePicker_ = std::make_shared<platform::ui::DatePicker>(Rect::make(0, 0, 320, 60));
  datePicker_->setDatePickerMode(mode);
  // Without a date the picker keeps whatever it shows by default.
  if (date) datePicker_->setDate(*date);
  addSubview(datePicker_);

  confirmButton_ = makeButton(Rect::make(20, 220, 280, 43), "ok");
  // The first argument is the key under which the destructor later removes the action, so it must
  // stay the same pointer there. The function captures the panel without owning it; a strong
  // reference would form a cycle, as the panel owns the button.
  confirmButton_->addTarget(
      this, [this](platform::ui::Control&) { confirmButtonWasClicked(); },
      platform::ui::kControlEventTouchUpInside);
  addSubview(confirmButton_);
  cancelButton_ = makeButton(Rect::make(20, 270, 280, 43), "cancel");
  cancelButton_->addTarget(
      this, [this](platform::ui::Control&) { cancelButtonWasClicked(); },
      platform::ui::kControlEventTouchUpInside);
  addSubview(cancelButton_);

  // Read once before the loop, so both buttons get the same look.
  const bool ios7 = common::isIos7();
  for (const auto& button : {confirmButton_, cancelButton_}) {
    if (ios7) {
      // The iOS 7 faces are a flat strip: only their rounded ends and the band under the top
      // row keep their size.
      const platform::ui::EdgeInsets caps{0, 4, 45, 4};
      button->setTitleColor(Color::rgb(0, 122, 255), platform::ui::kControlStateNormal);
      // The face is dereferenced to make it stretchable, so a missing picture has to be skipped;
      // the button then keeps its title and colour. The other branch passes its pictures on
      // without touching them.
      if (auto face = Image::named("confirmback_ios7.png")) {
        button->setBackgroundImage(face->resizableImage(caps), platform::ui::kControlStateNormal);
      }
      if (auto face = Image::named("confirmback_ios7_selected.png")) {
        button->setBackgroundImage(face->resizableImage(caps),
                                   platform::ui::kControlStateHighlighted);
      }
    } else {
      button->setTitleColor(Color::black(), platform::ui::kControlStateNormal);
      button->setTitleColor(Color::white(), platform::ui::kControlStateHighlighted);
      button->setBackgroundImage(Image::named("confirmback.png"),
                                 platform::ui::kControlStateNormal);
      button->setBackgroundImage(Image::named("confirmback_selected.png"),
                                 platform::ui::kControlStateHighlighted);
    }
  }
}

void ActionSheetWithDateOicker::confirmButtonWasClicked() {
  // The panel does not close itself here; it only reports the tap.
  if (delegate_) delegate_->confirmButtonClicked();
}

void ActionSheetWithDateOicker::cancelButtonWasClicked() {
  if (delegate_) delegate_->cancelButtonClicked();
}

void ActionSheetWithDateOicker::onTabBarControllerWillJumpToViewController() {
  // Leaving the screen counts as an answer, so the delegate is not left waiting for a tap that can
  // no longer come.
  cancelButtonWasClicked();
}

void ActionSheetWithDateOicker::actionSheetClickedButtonAtIndex(platform::ui::ActionSheet&,
                                                                int buttonIndex) {
  // Both values are named outright, with no catch-all branch, so an index such as 2 or -1 reaches
  // neither call.
  if (buttonIndex == 0) {
    confirmButtonWasClicked();
  } else if (buttonIndex == 1) {
    cancelButtonWasClicked();
  }
}

void ActionSheetWithDateOicker::actionSheetCancel(platform::ui::ActionSheet&) {
  cancelButtonWasClicked();
}

}  // namespace tidora
