/*
 * Carries a user's answer from a date panel, action sheet or alert to the caller's callback, then
 * detaches the delegate that carried it. The date panel answers late: a button starts a named
 * slide-out, and the end of that animation decides by name whether the date is reported. Sheets
 * and alerts answer at once, by mapping the button index to an item. In each case the release
 * comes after the callback, because it can destroy the delegate whose method is still running.
 */
#include "platform/ui/Geometry.h"
#include "publish/ZNCommon/UIView+ZNExtensionDelegates.h"

namespace tidora {
namespace {

using platform::ui::ActionSheet;
using platform::ui::AlertView;
using platform::ui::Rect;
using platform::ui::ViewAnimation;

// The name is the only link between starting a slide and handling its end. The slide-in must be
// started under exactly the first name, or the mask never gets its touch handler.
constexpr const char* kShowAnimation = "datePicker_show";
constexpr const char* kConfirmAnimation = "datePicker_hide";
constexpr const char* kCancelAnimation = "datePicker";

// Returns a null value for an index outside the list: with two items, 1 gives the second, while 2
// and -1 give null. The negative test comes first because the cast to size_t would turn -1 into a
// huge number.
platform::Value itemAt(const std::vector<platform::Value>& items, int index) {
  if (index < 0 || static_cast<size_t>(index) >= items.size()) return platform::Value();
  return items[index];
}

}  // namespace

// --- UIDatePickerAnimationDelegate ------------------------------------------------------------

std::shared_ptr<UIDatePickerAnimationDelegate> UIDatePickerAnimationDelegate::create(
    const std::shared_ptr<ActionSheetWithDateOicker>& datePicker,
    const std::shared_ptr<platform::ui::View>& view,
    const std::shared_ptr<platform::ui::Control>& mask, DatePickerCallback callback, std::any tag) {
  // Uses new because make_shared cannot reach the protected constructor. The object must be held
  // by a shared_ptr, since slideOut and finish call shared_from_this.
  return std::shared_ptr<UIDatePickerAnimationDelegate>(new UIDatePickerAnimationDelegate(
      datePicker, view, mask, std::move(callback), std::move(tag)));
}

UIDatePickerAnimationDelegate::UIDatePickerAnimationDelegate(
    const std::shared_ptr<ActionSheetWithDateOicker>& datePicker,
    const std::shared_ptr<platform::ui::View>& view,
    const std::shared_ptr<platform::ui::Control>& mask, DatePickerCallback callback, std::any tag)
    : datePicker_(datePicker),
      view_(view),
      mask_(mask),
      callback_(std::move(callback)),
      tag_(std::move(tag)) {}

void UIDatePickerAnimationDelegate::confirmButtonClicked() {
  slideOut(kConfirmAnimation);
}

void UIDatePickerAnimationDelegate::cancelButtonClicked() {
  removeMaskView();
}

void UIDatePickerAnimationDelegate::removeMaskView() {
  slideOut(kCancelAnimation);
}

void UIDatePickerAnimationDelegate::slideOut(const char* animationName) {
  auto picker = datePicker();
  // A second button press during a slide still passes here and starts a new slide; only finish
  // closes this gate.
  if (!picker || finished_) return;
  auto container = view();
  // Only the size is used below. In a container 568 high the panel's target is y = 568, just under
  // the bottom edge, and it takes the container's full size.
  const Rect bounds = container ? container->frame() : picker->frame();
  ViewAnimation::beginAnimations(animationName);
  // Has to sit between begin and commit, as do the alpha and frame changes, so that they belong to
  // this animation and its end is reported here.
  ViewAnimation::setAnimationDelegate(shared_from_this());
  if (auto shade = mask()) shade->setAlpha(0);
  picker->setFrame(Rect::make(0, bounds.size.height, bounds.size.width, bounds.size.height));
  ViewAnimation::commitAnimations();
}

void UIDatePickerAnimationDelegate::animationDidStop(const std::string& name, bool finished,
                                                     void* /*context*/) {
  // A slide cut short by another one leaves the decision to the one that replaced it.
  if (!finished) return;
  if (name == kShowAnimation) {
    auto shade = mask();
    if (!shade) return;
    // The handler holds only a weak reference, so a mask that lives on does not keep this object
    // alive.
    std::weak_ptr<UIDatePickerAnimationDelegate> weak = weak_from_this();
    shade->addTarget(
        this,
        [weak](platform::ui::Control&) {
          if (auto self = weak.lock()) self->confirmButtonClicked();
        },
        platform::ui::kControlEventTouchDown);
  } else if (name == kConfirmAnimation) {
    finish(true);
  } else if (name == kCancelAnimation) {
    finish(false);
  }
}

void UIDatePickerAnimationDelegate::finish(bool report) {
  if (finished_) return;
  // Set before the callback runs, so a callback that leads back here cannot cause a second report.
  finished_ = true;
  // The panel owns this object; letting go of it below must not end this call.
  const auto self = shared_from_this();
  auto picker = datePicker();
  if (auto shade = mask()) shade->removeFromSuperview();
  // With the panel gone there is no date to read, so the mask is still removed but nothing is
  // reported.
  if (!picker) return;
  picker->removeFromSuperview();
  if (report && callback_) {
    const auto& inner = picker->datePicker();
    callback_(inner, inner->date(), tag_);
  }
  // Last step, since it drops the panel's hold on this object; self keeps it alive until the
  // return.
  picker->setDelegate(nullptr);
}

// --- UIActionSheetDelegate --------------------------------------------------------------------

UIActionSheetDelegate::UIActionSheetDelegate(const std::shared_ptr<ActionSheet>& actionSheet,
                                             const std::shared_ptr<platform::ui::View>& view,
                                             std::vector<platform::Value> items,
                                             ActionSheetCallback callback, std::any tag)
    : actionSheet_(actionSheet),
      view_(view),
      items_(std::move(items)),
      callback_(std::move(callback)),
      tag_(std::move(tag)) {}

void UIActionSheetDelegate::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int buttonIndex) {
  // The cancel index is checked first. With items A and B and Cancel at 2, index 1 gives B and
  // index 2 gives null.
  answer(sheet, buttonIndex == sheet.cancelButtonIndex() ? platform::Value()
                                                         : itemAt(items_, buttonIndex));
}

void UIActionSheetDelegate::actionSheetCancel(ActionSheet& sheet) {
  answer(sheet, platform::Value());
}

void UIActionSheetDelegate::answer(ActionSheet& sheet, const platform::Value& item) {
  // The callback gets references to item and tag_, so it must run before the release, which may
  // destroy this object. Nothing after the release touches a member.
  if (callback_) callback_(sheet, item, tag_);
  if (auto* owning = dynamic_cast<DelegateOwningActionSheet*>(&sheet)) {
    owning->releaseDelegate();
  } else {
    sheet.setDelegate({});
  }
}

// --- UIAlertDelegate --------------------------------------------------------------------------

UIAlertDelegate::UIAlertDelegate(const std::shared_ptr<AlertView>& alertView,
                                 platform::Value cancelButtonItem,
                                 std::vector<platform::Value> otherButtonItems,
                                 AlertCallback callback, std::any tag)
    : alertView_(alertView),
      cancelButtonItem_(std::move(cancelButtonItem)),
      otherButtonItems_(std::move(otherButtonItems)),
      callback_(std::move(callback)),
      tag_(std::move(tag)) {}

void UIAlertDelegate::alertViewClickedButtonAtIndex(AlertView& alert, int buttonIndex) {
  // Holds a copy, so the item stays valid whatever the callback does to the alert.
  const platform::Value item = buttonIndex == alert.cancelButtonIndex()
                                   ? cancelButtonItem_
                                   : itemAt(otherButtonItems_, buttonIndex);
  if (callback_) callback_(alert, item, buttonIndex, tag_);
  if (auto* owning = dynamic_cast<DelegateOwningAlertView*>(&alert)) {
    owning->releaseDelegate();
  } else {
    alert.setDelegate({});
  }
}

void UIAlertDelegate::alertViewCancel(AlertView& alert) {
  if (auto* owning = dynamic_cast<DelegateOwningAlertView*>(&alert)) owning->releaseDelegate();
}

// --- Dialogs that own their delegate ----------------------------------------------------------

void DelegateOwningActionSheet::ownDelegate(
    std::shared_ptr<platform::ui::ActionSheetDelegate> delegate) {
  owned_ = std::move(delegate);
  setDelegate(owned_);
}

void DelegateOwningActionSheet::releaseDelegate() {
  // The dialog's pointer is cleared before the object goes, so it never refers to a destroyed
  // delegate.
  setDelegate({});
  owned_.reset();
}

void DelegateOwningAlertView::ownDelegate(
    std::shared_ptr<platform::ui::AlertViewDelegate> delegate) {
  owned_ = std::move(delegate);
  setDelegate(owned_);
}

void DelegateOwningAlertView::releaseDelegate() {
  setDelegate({});
  owned_.reset();
}

}  // namespace tidora
