// The bar at the top of a navigation controller's view: it shows the top navigation item (its
// title or title view, its left and right bar button items, and a back button to the item below
// it) over a background drawn from the bar style, the tint or a background image.
//
// Screens decorate the bar with their own views: they insert colour strips just above the bar's
// own bottom views and add their own title bars on top. So the bar keeps the phone's layout of
// its subviews: at the bottom, the background (index 0), then from system version 7 the back
// indicator (index 1), then the title holder with the title label or title view; above them, in
// the order they were made, the buttons of the top item's bar button items, the custom views of
// those items and the back button. Views the bar already shows keep their place when the items
// change, so decorations stay where the screen put them. From system version 7 the background
// reaches up behind the status bar when the bar sits right under it, and the tint colours the
// buttons' titles. A background image reaches up only when it is tall enough to cover the status
// bar too (64 points); a shorter one stays in the bar and the status bar shows black above it, as
// on the phone, rather than a stretched copy of the bar that the screen's decorations do not
// follow.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

namespace platform::ui {

class BarButtonItem;
class Button;
class Image;
class ImageView;
class Label;
class NavigationItem;

enum class BarStyle { Default = 0, Black = 1, BlackTranslucent = 2 };
inline constexpr BarStyle kBarStyleBlackOpaque = BarStyle::Black;

enum class BarMetrics { Default = 0, LandscapePhone = 1 };

class NavigationBar : public View {
 public:
  static constexpr double kHeight = 44;

  explicit NavigationBar(const Rect& frame = Rect::make(0, 0, 320, kHeight));
  ~NavigationBar() override;

  // ---- Look: each setter redraws the background view ----

  BarStyle barStyle() const { return barStyle_; }
  void setBarStyle(BarStyle style);
  // The tint of the bar's buttons (and, before system version 7, of the bar itself); nullopt for
  // the default.
  const std::optional<Color>& tintColor() const { return tintColor_; }
  void setTintColor(std::optional<Color> color);
  // The fill of the bar from system version 7; nullopt for the style's colour.
  const std::optional<Color>& barTintColor() const { return barTintColor_; }
  void setBarTintColor(std::optional<Color> color);
  // Translucent by default from system version 7, opaque before. Controllers extend their views
  // under a translucent bar when they allow it (ViewController::edgesForExtendedLayout).
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool translucent);
  // An image that fills the bar in place of the colour (null removes it).
  std::shared_ptr<Image> backgroundImage(BarMetrics metrics = BarMetrics::Default) const;
  void setBackgroundImage(std::shared_ptr<Image> image, BarMetrics metrics = BarMetrics::Default);
  // The background image every bar made from now on starts with (the appearance of all bars of
  // the process), null for none. Bars already made keep theirs, and a bar's own
  // setBackgroundImage() wins. Whoever sets it for a screen of its own puts the earlier one back
  // when that screen goes, or every later bar keeps the look.
  static std::shared_ptr<Image> appearanceBackgroundImage(BarMetrics metrics = BarMetrics::Default);
  static void setAppearanceBackgroundImage(std::shared_ptr<Image> image,
                                           BarMetrics metrics = BarMetrics::Default);
  // The line under the bar; an empty image removes it.
  const std::shared_ptr<Image>& shadowImage() const { return shadowImage_; }
  void setShadowImage(std::shared_ptr<Image> image) { shadowImage_ = std::move(image); }

  // ---- Items ----

  // Bottom to top; the top item is the one shown.
  const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
  std::shared_ptr<NavigationItem> topItem() const;
  // The item below the top one (the back button's target), or null.
  std::shared_ptr<NavigationItem> backItem() const;
  // Replaces the items (null entries and repeats are dropped).
  void setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool animated = false);
  // Puts `item` on top; false for null or an item already in the bar.
  bool pushNavigationItem(const std::shared_ptr<NavigationItem>& item, bool animated = false);
  // Takes the top item off and answers it; null when the bar is empty.
  std::shared_ptr<NavigationItem> popNavigationItemAnimated(bool animated = false);

  // ---- What the bar shows ----

  // The title text in the middle (empty when the top item has a title view or there is none).
  std::string titleText() const;
  // The view shown in the middle: the top item's title view, or null.
  std::shared_ptr<View> shownTitleView() const;
  // The top item's left and right items as shown. The left side is empty while the back button
  // shows.
  std::vector<std::shared_ptr<BarButtonItem>> shownLeftItems() const;
  std::vector<std::shared_ptr<BarButtonItem>> shownRightItems() const;
  // True when the back button shows: there is a back item, and the top item neither hides the
  // back button nor has left items.
  bool showsBackButton() const;
  // The back button's title: the back item's backBarButtonItem title, else the back item's
  // title, else "Back". Empty when no back button shows.
  std::string backButtonTitle() const;

  // The user taps the back button: the back action runs (a navigation controller pops its top
  // screen), or without one the bar pops its top item. False when no back button shows.
  bool tapBackButton();
  // What a back tap does instead of popping an item; the navigation controller sets it.
  void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }

  // The view that shows `item` while it is shown: its custom view, or the button the bar made
  // for it. Null when the item is not shown.
  std::shared_ptr<View> viewForItem(const BarButtonItem& item) const;
  // The back button while it shows, else null.
  const std::shared_ptr<Button>& backButton() const { return backButton_; }
  // The label that shows titleText().
  const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
  // The bar's own bottom views: the background fill, and what holds the title.
  const std::shared_ptr<ImageView>& backgroundView() const { return background_; }
  const std::shared_ptr<View>& titleHolder() const { return titleHolder_; }

  // Called by a shown item when it changes.
  void itemDidChange(const NavigationItem& item);

  void layoutSubviews() override;

 private:
  struct ShownItem {
    std::shared_ptr<BarButtonItem> item;
    std::shared_ptr<View> view;  // the custom view, or the bar's button for the item
    bool made = false;           // the view is the bar's button
  };

  void updateFill();
  // Puts the views of the top item in the bar and takes out the ones it no longer shows.
  void updateContent();
  ShownItem show(const std::shared_ptr<BarButtonItem>& item);
  void adopt(const std::shared_ptr<NavigationItem>& item);
  void release(const std::shared_ptr<NavigationItem>& item);

  BarStyle barStyle_ = BarStyle::Default;
  std::optional<Color> tintColor_;
  std::optional<Color> barTintColor_;
  bool translucent_;
  std::shared_ptr<Image> backgroundImage_;
  std::shared_ptr<Image> landscapeBackgroundImage_;
  std::shared_ptr<Image> shadowImage_;
  std::vector<std::shared_ptr<NavigationItem>> items_;
  std::function<void()> backAction_;
  std::shared_ptr<ImageView> background_;
  // Inside background_, so the bar's own subviews keep the phone's order.
  std::shared_ptr<View> statusBarFill_;
  std::shared_ptr<View> backIndicator_;  // from system version 7 only
  std::shared_ptr<View> titleHolder_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<Button> backButton_;
  std::vector<ShownItem> left_;
  std::vector<ShownItem> right_;
};

}  // namespace platform::ui
