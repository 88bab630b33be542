/*
 * Builds bar items from a title, an image, a stock item or a custom view, and carries news both
 * ways between an item and its bar. A setter here stores the new value first and then calls
 * changed(), so the bar's handler reads the item as it now is. Taps come the other way, through
 * sendAction().
 */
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
    // Stock items without a text title get an empty one; systemItem() still tells which item it
    // is.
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

// Of the stock items, only Done takes the Done style; the others are Bordered.
BarButtonItem::BarButtonItem(BarButtonSystemItem systemItem, Action action)
    : title_(stockTitle(systemItem)),
      style_(systemItem == BarButtonSystemItem::Done ? BarButtonItemStyle::Done
                                                     : BarButtonItemStyle::Bordered),
      systemItem_(systemItem),
      action_(std::move(action)) {}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView)
    : customView_(std::move(customView)) {}

void BarButtonItem::setTitle(std::string title) {
  title_ = std::move(title);
  changed();
}

void BarButtonItem::setImage(std::shared_ptr<Image> image) {
  image_ = std::move(image);
  changed();
}

void BarButtonItem::setCustomView(std::shared_ptr<View> view) {
  customView_ = std::move(view);
  changed();
}

void BarButtonItem::setEnabled(bool enabled) {
  enabled_ = enabled;
  changed();
}

void BarButtonItem::setWidth(double width) {
  width_ = width;
  changed();
}

void BarButtonItem::changed() {
  // An item that no bar shows has no handler, so its setters just store the value.
  if (!changeHandler_) return;
  auto handler = changeHandler_;  // the handler may replace itself
  handler();
}

bool BarButtonItem::sendAction() {
  if (!enabled_ || !action_) return false;
  // Copied so that an action that replaces itself finishes on the callable it started with.
  Action action = action_;
  action(*this);
  return true;
}

}  // namespace platform::ui
