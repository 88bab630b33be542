// The one-shot delegate objects of the block dialogs (UIView+ZNExtension.h): each holds its
// dialog (weakly: the dialog owns it), the caller's callback and tag, turns the dialog's answer
// into one call of the callback, and then lets its dialog release it. The names are this
// library's own, not the platform's protocols.
//
// Main thread only.
#pragma once

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Control.h"
#include "publish/ZNCommon/ActionSheetWithDateOicker.h"
#include "publish/ZNCommon/UIView+ZNExtension.h"

namespace tidora {

// Serves the sliding date panel: the panel owns it (as its delegate) and the animation engine
// holds it while one of its slides runs. It acts on a slide only when the slide ran to its end.
class UIDatePickerAnimationDelegate
    : public ActionSheetWithDatePickerDelegate,
      public platform::ui::AnimationDelegate,
      public std::enable_shared_from_this<UIDatePickerAnimationDelegate> {
 public:
  static std::shared_ptr<UIDatePickerAnimationDelegate> create(
      const std::shared_ptr<ActionSheetWithDateOicker>& datePicker,
      const std::shared_ptr<platform::ui::View>& view,
      const std::shared_ptr<platform::ui::Control>& mask, DatePickerCallback callback,
      std::any tag);
  UIDatePickerAnimationDelegate(const UIDatePickerAnimationDelegate&) = delete;
  UIDatePickerAnimationDelegate& operator=(const UIDatePickerAnimationDelegate&) = delete;

  std::shared_ptr<ActionSheetWithDateOicker> datePicker() const { return datePicker_.lock(); }
  std::shared_ptr<platform::ui::View> view() const { return view_.lock(); }
  std::shared_ptr<platform::ui::Control> mask() const { return mask_.lock(); }
  const std::any& tag() const { return tag_; }

  // Slides the panel out ("datePicker_hide"); the callback hears the date once it is out.
  void confirmButtonClicked() override;
  // Slides the panel out without reporting.
  void cancelButtonClicked() override;
  // The cancel button's slide-out ("datePicker").
  void removeMaskView();

  // "datePicker_show" finished: the mask starts taking touches as a confirmation. A finished
  // slide-out removes panel and mask and, for "datePicker_hide", reports the date.
  void animationDidStop(const std::string& name, bool finished, void* context) override;

 protected:
  UIDatePickerAnimationDelegate(const std::shared_ptr<ActionSheetWithDateOicker>& datePicker,
                                const std::shared_ptr<platform::ui::View>& view,
                                const std::shared_ptr<platform::ui::Control>& mask,
                                DatePickerCallback callback, std::any tag);

 private:
  void slideOut(const char* animationName);
  void finish(bool report);

  std::weak_ptr<ActionSheetWithDateOicker> datePicker_;
  std::weak_ptr<platform::ui::View> view_;
  std::weak_ptr<platform::ui::Control> mask_;
  DatePickerCallback callback_;
  std::any tag_;
  bool finished_ = false;
};

// Serves a block action sheet.
class UIActionSheetDelegate : public platform::ui::ActionSheetDelegate {
 public:
  UIActionSheetDelegate(const std::shared_ptr<platform::ui::ActionSheet>& actionSheet,
                        const std::shared_ptr<platform::ui::View>& view,
                        std::vector<platform::Value> items, ActionSheetCallback callback,
                        std::any tag);

  std::shared_ptr<platform::ui::ActionSheet> actionSheet() const { return actionSheet_.lock(); }
  std::shared_ptr<platform::ui::View> view() const { return view_.lock(); }
  const std::vector<platform::Value>& items() const { return items_; }
  const std::any& tag() const { return tag_; }

  // The cancel index answers a null item, any other index the item at that index (null past the
  // end).
  void actionSheetClickedButtonAtIndex(platform::ui::ActionSheet& sheet, int buttonIndex) override;
  bool respondsToActionSheetCancel() const override { return true; }
  // Answers a null item.
  void actionSheetCancel(platform::ui::ActionSheet& sheet) override;

 private:
  void answer(platform::ui::ActionSheet& sheet, const platform::Value& item);

  std::weak_ptr<platform::ui::ActionSheet> actionSheet_;
  std::weak_ptr<platform::ui::View> view_;
  std::vector<platform::Value> items_;
  ActionSheetCallback callback_;
  std::any tag_;
};

// Serves a block alert.
class UIAlertDelegate : public platform::ui::AlertViewDelegate {
 public:
  UIAlertDelegate(const std::shared_ptr<platform::ui::AlertView>& alertView,
                  platform::Value cancelButtonItem, std::vector<platform::Value> otherButtonItems,
                  AlertCallback callback, std::any tag);

  std::shared_ptr<platform::ui::AlertView> alertView() const { return alertView_.lock(); }
  const platform::Value& cancelButtonItem() const { return cancelButtonItem_; }
  const std::vector<platform::Value>& otherButtonItems() const { return otherButtonItems_; }
  const std::any& tag() const { return tag_; }

  // The cancel index answers the cancel item, any other index the other item at that index (null
  // past the end).
  void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int buttonIndex) override;
  bool respondsToAlertViewCancel() const override { return true; }
  // The system's cancellation: released without a report.
  void alertViewCancel(platform::ui::AlertView& alert) override;

 private:
  std::weak_ptr<platform::ui::AlertView> alertView_;
  platform::Value cancelButtonItem_;
  std::vector<platform::Value> otherButtonItems_;
  AlertCallback callback_;
  std::any tag_;
};

// A sheet and an alert that own the delegate object answering them until it lets go, so that the
// object lives as long as the dialog is unanswered and never longer than the dialog.
class DelegateOwningActionSheet : public platform::ui::ActionSheet {
 public:
  void ownDelegate(std::shared_ptr<platform::ui::ActionSheetDelegate> delegate);
  // Clears the delegate and lets the owned object go.
  void releaseDelegate();
  bool ownsDelegate() const { return owned_ != nullptr; }

 private:
  std::shared_ptr<platform::ui::ActionSheetDelegate> owned_;
};

class DelegateOwningAlertView : public platform::ui::AlertView {
 public:
  void ownDelegate(std::shared_ptr<platform::ui::AlertViewDelegate> delegate);
  void releaseDelegate();
  bool ownsDelegate() const { return owned_ != nullptr; }

 private:
  std::shared_ptr<platform::ui::AlertViewDelegate> owned_;
};

}  // namespace tidora
