// The bar along the bottom of a screen: a row of bar button items over a background drawn from
// the bar style. Items are laid out left to right between the bar's margins: a fixed space item
// takes its width, flexible space items share the width left over equally, and every other item
// shows as a button made for it (its title or image, a tap sending its action) or as its custom
// view. Two items side by side that are not spaces keep kItemSpacing between them. Without
// flexible space the items pack to the left.
//
// Main thread only. Identities held by std::shared_ptr; the toolbar retains its items.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/View.h"

namespace platform::ui {

class Toolbar : public View {
 public:
  static constexpr double kHeight = 44;
  // The room between the bar's ends and its first and last items.
  static constexpr double kEdgeMargin = 12;
  static constexpr double kItemSpacing = 8;
  // The height of a made button, and the room around its title or image.
  static constexpr double kButtonHeight = 30;
  static constexpr double kButtonPadding = 10;

  explicit Toolbar(const Rect& frame = Rect::make(0, 0, 320, kHeight));
  ~Toolbar() override;

  BarStyle barStyle() const { return barStyle_; }
  void setBarStyle(BarStyle style);
  // The colour of the made buttons' titles; nullopt for the style's own.
  const std::optional<Color>& tintColor() const { return tintColor_; }
  void setTintColor(std::optional<Color> color);
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool translucent);

  const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
  // Replaces the items and the views shown for them, and lays them out. Null items are skipped.
  // `animated` is accepted; the new items show at once.
  void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);

  // The view shown for the item (its made button or its custom view); null for a space item or
  // an item that is not on the bar.
  std::shared_ptr<View> viewForItem(const BarButtonItem& item) const;

  // Driver: a tap on the item at `index`. A made button sends the item's action; a custom view
  // takes its own touches, so this answers false for it, for spaces, for disabled items and for
  // an index out of range.
  bool tapItemAtIndex(size_t index);

  void layoutSubviews() override;

 private:
  std::shared_ptr<View> makeItemView(const std::shared_ptr<BarButtonItem>& item) const;
  void remakeItemView(const BarButtonItem& item);
  Color titleColor() const;
  void updateLook();

  BarStyle barStyle_ = BarStyle::Default;
  std::optional<Color> tintColor_;
  bool translucent_ = false;
  std::vector<std::shared_ptr<BarButtonItem>> items_;
  // The view of each item, null for spaces; parallel to items_.
  std::vector<std::shared_ptr<View>> itemViews_;
};

}  // namespace platform::ui
