#include "platform/ui/BarButtonItem.h"

namespace platform::ui {
namespace {

std::string stockTitle(BarButtonSystemItem item) {
  switch (item) {
    case BarButtonSystemItem::Done:
      return "Done";
    case BarButtonSystemItem::Cancel:
      return "Cancel";
    case BarButtonSystemItem::Edit:
      return "Edit";
    case BarButtonSystemItem::Save:
      return "Save";
    default:
      return "";
  }
}

}  // namespace

BarButtonItem::BarButtonItem() = default;

BarButtonItem::BarButtonItem(std::string title, BarButtonItemStyle style, Action action)
    : title_(std::move(title)), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(std::shared_ptr<Image> image, BarButtonItemStyle style, Action action)
    : image_(std::move(image)), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(BarButtonSystemItem systemItem, Action action)
    : title_(stockTitle(systemItem)),
      style_(systemItem == BarButtonSystemItem::Done ? BarButtonItemStyle::Done
                                                     : BarButtonItemStyle::Bordered),
      systemItem_(systemItem),
      action_(std::move(action)) {}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView)
    : customView_(std::move(customView)) {}

bool BarButtonItem::sendAction() {
  if (!enabled_ || !action_) return false;
  // Copied so that an action that replaces itself finishes on the callable it started with.
  Action action = action_;
  action(*this);
  return true;
}

}  // namespace platform::ui
