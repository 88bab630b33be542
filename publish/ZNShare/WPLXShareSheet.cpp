/*
 * Keeps one shared sheet that is its own delegate and turns each click into a notification
 * carrying the button index and the sheet's identity. Listeners pass the userInfo to sheetIn to
 * get the sheet back.
 */
#include "publish/ZNShare/WPLXShareSheet.h"

#include <cstdint>
#include <string>

#include "platform/foundation/NotificationCenter.h"

namespace tidora {
namespace {

// A userInfo holds no objects: the sheet travels as its address, which sheetIn only compares.
int64_t identityOf(const void* sheet) {
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(sheet));
}

}  // namespace

WPLXShareSheet::WPLXShareSheet()
    : ActionSheet("分享给好友", {}, "取消", std::nullopt, {"丽拉微博", "鹏农微博"}) {}

const std::shared_ptr<WPLXShareSheet>& WPLXShareSheet::sharedInstance() {
  static const std::shared_ptr<WPLXShareSheet> sheet = [] {
    std::shared_ptr<WPLXShareSheet> made(new WPLXShareSheet());
    made->setDelegate(made);
    return made;
  }();
  return sheet;
}

std::shared_ptr<WPLXShareSheet> WPLXShareSheet::sheetIn(const platform::Value& userInfo) {
  const auto identity = userInfo[kActionSheetKey].asInteger();
  const auto& sheet = sharedInstance();
  // A missing, non-integer or different identity gives null; the number is never turned back into
  // a pointer.
  if (!identity || *identity != identityOf(sheet.get())) return nullptr;
  return sheet;
}

void WPLXShareSheet::actionSheetClickedButtonAtIndex(platform::ui::ActionSheet& /*sheet*/,
                                                     int buttonIndex) {
  platform::Value::Dictionary userInfo{
      {std::string(kButtonIndexKey), int64_t{buttonIndex}},
      {std::string(kActionSheetKey), identityOf(this)},
  };
  // The target's address goes out as the notification's object, so without a target the object is
  // null.
  platform::NotificationCenter::defaultCenter().post(std::string(kNotification),
                                                     notifyTarget_.get(), std::move(userInfo));
}

}  // namespace tidora
