// A button that lives in a bar (a navigation bar's left or right side, a toolbar): a title, an
// image, one of the system's stock items, or any custom view, with a target-action for taps.
// The bar that shows an item makes the button for it; a custom view is shown as it is, and takes
// its own touches.
//
// Identities held by std::shared_ptr (std::make_shared). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {

class BarButtonItem;
class Image;
class View;

enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

enum class BarButtonSystemItem {
  Done,
  Cancel,
  Edit,
  Save,
  Add,
  FlexibleSpace,
  FixedSpace,
  Compose,
  Reply,
  Action,
  Organize,
  Bookmarks,
  Search,
  Refresh,
  Stop,
  Camera,
  Trash,
  Play,
  Pause,
  Rewind,
  FastForward,
  Undo,
  Redo,
  PageCurl,
};

class BarButtonItem {
 public:
  // What a tap calls, with the tapped item.
  using Action = std::function<void(BarButtonItem& item)>;

  // An empty plain item.
  BarButtonItem();
  BarButtonItem(std::string title, BarButtonItemStyle style, Action action = {});
  BarButtonItem(std::shared_ptr<Image> image, BarButtonItemStyle style, Action action = {});
  // A stock item; the text ones (Done, Cancel, Edit, Save) take their English title.
  BarButtonItem(BarButtonSystemItem systemItem, Action action = {});
  // An item shown as `customView` (null gives an empty item).
  explicit BarButtonItem(std::shared_ptr<View> customView);
  BarButtonItem(const BarButtonItem&) = delete;
  BarButtonItem& operator=(const BarButtonItem&) = delete;

  // The setters of what a bar shows (title, image, custom view, enabled, width) tell the bar that
  // shows the item, which updates its button.
  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> image);
  BarButtonItemStyle style() const { return style_; }
  void setStyle(BarButtonItemStyle style) { style_ = style; }
  // The stock item this was made as, or nullopt.
  std::optional<BarButtonSystemItem> systemItem() const { return systemItem_; }
  // The view shown in place of a button; retained. Null for a button item.
  const std::shared_ptr<View>& customView() const { return customView_; }
  void setCustomView(std::shared_ptr<View> view);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  // 0 means "as wide as the content".
  double width() const { return width_; }
  void setWidth(double width);
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  // What a screen reader says for the item; "" for none.
  const std::string& accessibilityLabel() const { return accessibilityLabel_; }
  void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }

  const Action& action() const { return action_; }
  void setAction(Action action) { action_ = std::move(action); }

  // A tap on the item's button: calls the action and answers true; false (and nothing happens)
  // when the item is disabled or has no action.
  bool sendAction();

  // Called after each change of what a bar shows; the bar that shows the item sets it while it
  // does (one bar at a time), and clears it when it stops.
  void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }

 private:
  std::string title_;
  std::shared_ptr<Image> image_;
  BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
  std::optional<BarButtonSystemItem> systemItem_;
  std::shared_ptr<View> customView_;
  bool enabled_ = true;
  double width_ = 0;
  int tag_ = 0;
  std::string accessibilityLabel_;
  Action action_;
  std::function<void()> changeHandler_;

  void changed();
};

}  // namespace platform::ui
