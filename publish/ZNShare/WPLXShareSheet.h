// A two-channel share sheet, "分享给好友" with the Lirra and Pennon microblogs and a cancel
// button, which does no sharing itself: each click is posted as "wiplexa_sheet_notification"
// for whoever showed it to act on. One shared sheet lives from first use to the end of the
// process; the notify target rides along as the notification's object.
//
// Main thread only.
#pragma once

#include <memory>
#include <string_view>

#include "platform/foundation/Value.h"
#include "platform/ui/ActionSheet.h"

namespace tidora {

class WPLXShareSheet : public platform::ui::ActionSheet, public platform::ui::ActionSheetDelegate {
 public:
  static constexpr std::string_view kNotification = "wiplexa_sheet_notification";
  // userInfo: the clicked button's index, an integer.
  static constexpr std::string_view kButtonIndexKey = "wiplexa_sheet_press_button_index";
  // userInfo: the sheet, as an identity (see sheetIn).
  static constexpr std::string_view kActionSheetKey = "wiplexa_sheet_press_action_sheet";

  // The sheet, made on first use: title "分享给好友", buttons "丽拉微博" (0) and "鹏农微博" (1),
  // cancel "取消" (2), its own delegate.
  static const std::shared_ptr<WPLXShareSheet>& sharedInstance();

  // The sheet a click notification's userInfo names: the shared sheet when kActionSheetKey holds
  // its identity, else null (another kind of value, or a userInfo of something else).
  static std::shared_ptr<WPLXShareSheet> sheetIn(const platform::Value& userInfo);

  // Who the clicks are posted for (retained; null for nobody): the notification's object.
  const std::shared_ptr<void>& notifyTarget() const { return notifyTarget_; }
  void setNotifyTarget(std::shared_ptr<void> target) { notifyTarget_ = std::move(target); }

  // Posts kNotification on the default centre with notifyTarget() as the object and
  // {kButtonIndexKey: buttonIndex, kActionSheetKey: this sheet}. Any index is passed on.
  void actionSheetClickedButtonAtIndex(platform::ui::ActionSheet& sheet, int buttonIndex) override;

 protected:
  WPLXShareSheet();

 private:
  std::shared_ptr<void> notifyTarget_;
};

}  // namespace tidora
