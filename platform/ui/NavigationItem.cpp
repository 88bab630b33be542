/*
 * Stores a screen's navigation content and passes changes on to the bar showing it. Each setter
 * stores its value first and then calls changed(), so a bar that reads the item back from
 * itemDidChange finds the new state. The single-item setters go through the list setters, which
 * keeps the null filtering in one place.
 */
#include "platform/ui/NavigationItem.h"

#include <algorithm>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"

namespace platform::ui {
namespace {

std::vector<std::shared_ptr<BarButtonItem>> withoutNulls(
    std::vector<std::shared_ptr<BarButtonItem>> items) {
  // std::remove shifts the kept entries forward in their order and erase cuts the leftover tail:
  // {a, null, b} becomes {a, b}.
  items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
  return items;
}

}  // namespace

NavigationItem::NavigationItem(std::string title) : title_(std::move(title)) {}

void NavigationItem::setTitle(std::string title) {
  title_ = std::move(title);
  changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> view) {
  titleView_ = std::move(view);
  changed();
}

void NavigationItem::setPrompt(std::string prompt) {
  prompt_ = std::move(prompt);
  changed();
}

std::shared_ptr<BarButtonItem> NavigationItem::leftBarButtonItem() const {
  return left_.empty() ? nullptr : left_.front();
}

std::shared_ptr<BarButtonItem> NavigationItem::rightBarButtonItem() const {
  return right_.empty() ? nullptr : right_.front();
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated) {
  // A null item becomes a one-entry list that withoutNulls empties, which is how null clears the
  // side.
  setLeftBarButtonItems({std::move(item)}, animated);
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated) {
  setRightBarButtonItems({std::move(item)}, animated);
}

void NavigationItem::setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items,
                                           bool /*animated*/) {
  left_ = withoutNulls(std::move(items));
  changed();
}

void NavigationItem::setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items,
                                            bool /*animated*/) {
  right_ = withoutNulls(std::move(items));
  changed();
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) {
  backBarButtonItem_ = std::move(item);
  changed();
}

void NavigationItem::setHidesBackButton(bool hides, bool /*animated*/) {
  hidesBackButton_ = hides;
  changed();
}

void NavigationItem::changed() {
  // lock() gives null when no bar is set or the bar is gone; the new value is then just kept in
  // the item.
  if (auto bar = bar_.lock()) bar->itemDidChange(*this);
}

}  // namespace platform::ui
