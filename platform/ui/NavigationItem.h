// What a navigation bar shows for one screen: the title (or a custom title view), the bar button
// items on each side, and the back button that the next screen's bar shows to return here. Each
// controller has one (ViewController::navigationItem); the navigation bar that shows an item
// redraws its content when the item changes.
//
// Identities held by std::shared_ptr (std::make_shared). Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class BarButtonItem;
class NavigationBar;
class View;

class NavigationItem {
 public:
  explicit NavigationItem(std::string title = {});
  NavigationItem(const NavigationItem&) = delete;
  NavigationItem& operator=(const NavigationItem&) = delete;

  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  // Shown in place of the title when set; retained.
  const std::shared_ptr<View>& titleView() const { return titleView_; }
  void setTitleView(std::shared_ptr<View> view);
  const std::string& prompt() const { return prompt_; }
  void setPrompt(std::string prompt);

  // The first of the left (right) items, or null.
  std::shared_ptr<BarButtonItem> leftBarButtonItem() const;
  std::shared_ptr<BarButtonItem> rightBarButtonItem() const;
  // Replace all the left (right) items with this one (null clears them).
  void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
  void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
  // Left items from the outside edge inwards, right items from the outside edge inwards, as the
  // toolkit ordered them. Null entries are dropped.
  const std::vector<std::shared_ptr<BarButtonItem>>& leftBarButtonItems() const { return left_; }
  const std::vector<std::shared_ptr<BarButtonItem>>& rightBarButtonItems() const { return right_; }
  void setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items,
                             bool animated = false);
  void setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items,
                              bool animated = false);

  // The item the next screen's back button shows (its title), or null for the default: a back
  // button with this item's title, or "Back" when that is empty.
  const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return backBarButtonItem_; }
  void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item);
  bool hidesBackButton() const { return hidesBackButton_; }
  void setHidesBackButton(bool hides, bool animated = false);

 private:
  friend class NavigationBar;
  void changed();

  std::string title_;
  std::shared_ptr<View> titleView_;
  std::string prompt_;
  std::vector<std::shared_ptr<BarButtonItem>> left_;
  std::vector<std::shared_ptr<BarButtonItem>> right_;
  std::shared_ptr<BarButtonItem> backBarButtonItem_;
  bool hidesBackButton_ = false;
  // The bar that shows this item, told about changes; the bar sets and clears it.
  std::weak_ptr<NavigationBar> bar_;
};

}  // namespace platform::ui
