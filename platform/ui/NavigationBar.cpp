/*
 * Keeps a stack of navigation items and shows the top one, with its title and buttons, over a
 * background chosen from an image, a tint or the bar style. Changes to the stack, to a shown item
 * or to the tint end in updateContent(), which rebuilds left_ and right_, reuses the views already
 * shown, settles the back button and the title, then calls layoutSubviews() to place them. The
 * background's look goes through updateFill() instead. Items and button callbacks refer to the bar
 * weakly, so they do not keep it alive, and these links work only while a shared_ptr owns the bar.
 */
#include "platform/ui/NavigationBar.h"

#include <algorithm>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ControllerLayout.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"

namespace platform::ui {
namespace {

// Space between the bar's edge and its outermost item, and between neighbouring items.
// The appearance's background images, for portrait and landscape bars. Main thread only.
std::shared_ptr<Image>& appearanceImage(BarMetrics metrics) {
  // Answers a reference to the static slot, so the setter can assign through it while the
  // constructor copies the pointer out.
  static std::shared_ptr<Image> portrait;
  static std::shared_ptr<Image> landscape;
  return metrics == BarMetrics::Default ? portrait : landscape;
}

// In points: a first left item 55 wide spans 5 to 60, and its neighbour starts at 68.
constexpr double kEdgeMargin = 5;
constexpr double kItemSpacing = 8;
// A made button's height, and the room around its text or image.
constexpr double kButtonHeight = 30;
constexpr double kButtonPadding = 10;

// Puts the item's title or image, state and width on the bar's button for it.
void refreshButton(Button& button, const BarButtonItem& item, bool modern) {
  // An image takes the place of the title. The title is then cleared, so a button reused after its
  // item gained an image does not keep the old text.
  button.setTitle(item.image() ? std::nullopt : std::optional(item.title()), kControlStateNormal);
  button.setImage(item.image(), kControlStateNormal);
  button.titleLabel()->setFont(modern ? Font::systemFontOfSize(17)
                                      : Font::boldSystemFontOfSize(12));
  button.setEnabled(item.isEnabled());
  // Measured after the title, image and font are set, since the fitted size depends on them.
  const Size fits = button.sizeThatFits(Size{});
  // A positive item width wins; otherwise the padding goes on both sides, so content 34 wide gives
  // a button 54 wide.
  const double width = item.width() > 0 ? item.width() : fits.width + 2 * kButtonPadding;
  // Only the size changes here; layoutSubviews() chooses the origin.
  Rect frame = button.frame();
  frame.size = Size{width, kButtonHeight};
  button.setFrame(frame);
}

// A button for an item without a custom view: a tap sends the item's action.
std::shared_ptr<Button> makeButton(const std::shared_ptr<BarButtonItem>& item, bool modern) {
  auto button = std::make_shared<Button>();
  // Held weakly so that the button does not keep the item alive; a tap after the item has gone
  // does nothing.
  std::weak_ptr<BarButtonItem> weakItem = item;
  button->addTarget(
      nullptr,
      [weakItem](Control&) {
        if (auto item = weakItem.lock()) item->sendAction();
      },
      kControlEventTouchUpInside);
  refreshButton(*button, *item, modern);
  return button;
}

}  // namespace

// Takes the appearance's images as they are now, so a later change of appearance does not reach
// this bar. The order of the addSubview() calls fixes the indexes that screens rely on when they
// insert decorations. The bar has no items yet, and no shared_ptr owns it during construction, so
// nothing is linked to it here.
NavigationBar::NavigationBar(const Rect& frame)
    : View(frame),
      translucent_(systemLaysOutUnderStatusBar()),
      backgroundImage_(appearanceImage(BarMetrics::Default)),
      landscapeBackgroundImage_(appearanceImage(BarMetrics::LandscapePhone)) {
  setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleBottomMargin);
  const Rect area = bounds();
  background_ = std::make_shared<ImageView>(area);
  background_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  background_->setUserInteractionEnabled(false);
  addSubview(background_);
  statusBarFill_ = std::make_shared<View>();
  statusBarFill_->setBackgroundColor(Color::black());
  statusBarFill_->setHidden(true);
  background_->addSubview(statusBarFill_);
  if (systemLaysOutUnderStatusBar()) {
    backIndicator_ = std::make_shared<View>(Rect::make(8, 12, 13, 21));
    backIndicator_->setHidden(true);
    backIndicator_->setUserInteractionEnabled(false);
    addSubview(backIndicator_);
  }
  titleHolder_ = std::make_shared<View>(area);
  titleHolder_->setUserInteractionEnabled(false);
  addSubview(titleHolder_);
  titleLabel_ = std::make_shared<Label>(titleHolder_->bounds());
  titleLabel_->setTextAlignment(TextAlignment::Center);
  if (systemLaysOutUnderStatusBar()) {
    titleLabel_->setFont(Font::boldSystemFontOfSize(17));
    titleLabel_->setTextColor(Color::black());
  } else {
    titleLabel_->setFont(Font::boldSystemFontOfSize(20));
    titleLabel_->setTextColor(Color::white());
    titleLabel_->setShadowColor(Color::black().withAlpha(0.5));
    titleLabel_->setShadowOffset(Size{0, -1});
  }
  titleHolder_->addSubview(titleLabel_);
  updateFill();
}

// Items are shared with the screens and may outlive the bar, so it takes its back link and its
// change handlers off them.
NavigationBar::~NavigationBar() {
  for (const auto& item : items_) item->bar_.reset();
  for (const auto* side : {&left_, &right_}) {
    for (const ShownItem& shown : *side) shown.item->setChangeHandler(nullptr);
  }
}

// ---- Look ----

void NavigationBar::setBarStyle(BarStyle style) {
  barStyle_ = style;
  updateFill();
}

// Both refreshes are needed: before version 7 the tint is the bar's fill, and from version 7 it is
// the colour of the button titles.
void NavigationBar::setTintColor(std::optional<Color> color) {
  tintColor_ = std::move(color);
  updateFill();
  updateContent();
}

void NavigationBar::setBarTintColor(std::optional<Color> color) {
  barTintColor_ = std::move(color);
  updateFill();
}

void NavigationBar::setTranslucent(bool translucent) {
  translucent_ = translucent;
  updateFill();
}

std::shared_ptr<Image> NavigationBar::appearanceBackgroundImage(BarMetrics metrics) {
  return appearanceImage(metrics);
}

void NavigationBar::setAppearanceBackgroundImage(std::shared_ptr<Image> image,
                                                 BarMetrics metrics) {
  appearanceImage(metrics) = std::move(image);
}

std::shared_ptr<Image> NavigationBar::backgroundImage(BarMetrics metrics) const {
  return metrics == BarMetrics::Default ? backgroundImage_ : landscapeBackgroundImage_;
}

void NavigationBar::setBackgroundImage(std::shared_ptr<Image> image, BarMetrics metrics) {
  (metrics == BarMetrics::Default ? backgroundImage_ : landscapeBackgroundImage_) =
      std::move(image);
  updateFill();
  // The image's height decides how far the background reaches, so a new image needs a new layout
  // as well as a new fill.
  setNeedsLayout();
}

// Picks the fill in order of precedence: the image, then the tint that applies to this system
// version, then the bar style. It touches only background_, so the setters can call it without
// rebuilding the items.
void NavigationBar::updateFill() {
  background_->setImage(backgroundImage_);
  if (backgroundImage_) {
    // A colour left from an earlier call would otherwise show through the transparent parts of the
    // image.
    background_->setBackgroundColor(Color::clear());
    return;
  }
  const bool modern = systemLaysOutUnderStatusBar();
  // From version 7 the tint colours the buttons only; before it coloured the whole bar.
  std::optional<Color> fill = modern ? barTintColor_ : tintColor_;
  if (!fill) {
    if (barStyle_ == BarStyle::Default) {
      fill = modern ? Color::white(0.97) : Color::rgb(109, 132, 162);
    } else {
      fill = Color::black();
    }
  }
  // The style BlackTranslucent is see-through even when translucent_ is false. The factor scales
  // the colour's own alpha, so 1 becomes 0.85 and 0.5 becomes 0.425.
  const bool seeThrough = translucent_ || barStyle_ == BarStyle::BlackTranslucent;
  background_->setBackgroundColor(seeThrough ? fill->withAlpha(fill->alpha() * 0.85) : *fill);
}

// ---- Items ----

std::shared_ptr<NavigationItem> NavigationBar::topItem() const {
  return items_.empty() ? nullptr : items_.back();
}

std::shared_ptr<NavigationItem> NavigationBar::backItem() const {
  // With items A, B, C this answers B. The size is checked first because the unsigned subtraction
  // would wrap round for fewer than two items.
  return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

// Needs a bar owned by a shared_ptr, since shared_from_this() throws otherwise; callers test
// weak_from_this() first.
void NavigationBar::adopt(const std::shared_ptr<NavigationItem>& item) {
  item->bar_ = std::static_pointer_cast<NavigationBar>(shared_from_this());
}

void NavigationBar::release(const std::shared_ptr<NavigationItem>& item) {
  // An item that has since been adopted by another bar keeps its newer link.
  if (item->bar_.lock().get() == this) item->bar_.reset();
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items,
                             bool /*animated*/) {
  // The old items are released before the new ones are adopted. An item in both lists therefore
  // ends up linked; the other way round it would lose its link.
  for (const auto& item : items_) release(item);
  items_.clear();
  for (auto& item : items) {
    // Searching the list built so far drops repeats and keeps the first: A, null, A, B becomes A,
    // B.
    if (!item || std::find(items_.begin(), items_.end(), item) != items_.end()) continue;
    items_.push_back(std::move(item));
  }
  if (!weak_from_this().expired()) {
    for (const auto& item : items_) adopt(item);
  }
  updateContent();
}

bool NavigationBar::pushNavigationItem(const std::shared_ptr<NavigationItem>& item,
                                       bool /*animated*/) {
  if (!item || std::find(items_.begin(), items_.end(), item) != items_.end()) return false;
  items_.push_back(item);
  if (!weak_from_this().expired()) adopt(item);
  updateContent();
  return true;
}

std::shared_ptr<NavigationItem> NavigationBar::popNavigationItemAnimated(bool /*animated*/) {
  if (items_.empty()) return nullptr;
  // Copied before pop_back(), which destroys the bar's own reference to the item.
  auto top = items_.back();
  items_.pop_back();
  release(top);
  updateContent();
  return top;
}

void NavigationBar::itemDidChange(const NavigationItem& item) {
  // The back item counts too, because its title feeds the back button. Items deeper in the stack
  // show nothing, so their changes need no refresh.
  if (topItem().get() == &item || backItem().get() == &item) updateContent();
}

// ---- What the bar shows ----

std::string NavigationBar::titleText() const {
  auto top = topItem();
  return top && !top->titleView() ? top->title() : std::string();
}

std::shared_ptr<View> NavigationBar::shownTitleView() const {
  auto top = topItem();
  return top ? top->titleView() : nullptr;
}

std::vector<std::shared_ptr<BarButtonItem>> NavigationBar::shownLeftItems() const {
  auto top = topItem();
  return top ? top->leftBarButtonItems() : std::vector<std::shared_ptr<BarButtonItem>>{};
}

std::vector<std::shared_ptr<BarButtonItem>> NavigationBar::shownRightItems() const {
  auto top = topItem();
  return top ? top->rightBarButtonItems() : std::vector<std::shared_ptr<BarButtonItem>>{};
}

bool NavigationBar::showsBackButton() const {
  auto top = topItem();
  // backItem() is tested first: when it is not null there are at least two items, so top is not
  // null either.
  return backItem() && !top->hidesBackButton() && top->leftBarButtonItems().empty();
}

std::string NavigationBar::backButtonTitle() const {
  if (!showsBackButton()) return {};
  auto back = backItem();
  // A custom back item's title is used as it is, even when empty; "Back" stands in only for an
  // empty title of the back item itself.
  if (const auto& custom = back->backBarButtonItem()) return custom->title();
  return back->title().empty() ? "Back" : back->title();
}

bool NavigationBar::tapBackButton() {
  if (!showsBackButton()) return false;
  if (backAction_) {
    // Runs a copy, so the action may set another back action without destroying the function that
    // is still running.
    auto action = backAction_;
    action();
  } else {
    popNavigationItemAnimated(true);
  }
  return true;
}

// ---- Content views ----

std::shared_ptr<View> NavigationBar::viewForItem(const BarButtonItem& item) const {
  for (const auto* side : {&left_, &right_}) {
    for (const ShownItem& shown : *side) {
      if (shown.item.get() == &item) return shown.view;
    }
  }
  return nullptr;
}

// Answers the entry for an item without placing its view. It searches both left_ and right_, so an
// item that moves to the other side also keeps its button.
NavigationBar::ShownItem NavigationBar::show(const std::shared_ptr<BarButtonItem>& item) {
  if (item->customView()) return {item, item->customView(), false};
  // A button already made for this item is kept, so that it keeps its place.
  for (const auto* side : {&left_, &right_}) {
    for (const ShownItem& shown : *side) {
      // The made flag also guards the cast below: an entry from a custom view need not hold a
      // Button, so an item that has lost its custom view gets a new button.
      if (shown.item != item || !shown.made) continue;
      refreshButton(static_cast<Button&>(*shown.view), *item, systemLaysOutUnderStatusBar());
      return shown;
    }
  }
  return {item, makeButton(item, systemLaysOutUnderStatusBar()), true};
}

// Brings the views in line with the top and back items. It can run again at any time, since views
// that are still wanted are left in place.
void NavigationBar::updateContent() {
  // Built aside while left_ and right_ still hold the previous entries, because show() looks there
  // for buttons to reuse.
  std::vector<ShownItem> left;
  std::vector<ShownItem> right;
  for (const auto& item : shownLeftItems()) left.push_back(show(item));
  for (const auto& item : shownRightItems()) right.push_back(show(item));

  std::vector<std::shared_ptr<View>> wanted;
  for (const auto& shown : left) wanted.push_back(shown.view);
  for (const auto& shown : right) wanted.push_back(shown.view);
  for (const auto* side : {&left_, &right_}) {
    for (const ShownItem& shown : *side) {
      const bool kept = std::find(wanted.begin(), wanted.end(), shown.view) != wanted.end();
      // A custom view may have moved to another parent in the meantime; it is taken out only while
      // it is still in this bar.
      if (!kept && shown.view->superview().get() == this) shown.view->removeFromSuperview();
    }
  }
  // The old handlers go before the new ones are set. An item shown before and after is in both
  // lists, so clearing later would silence it.
  for (const auto* side : {&left_, &right_}) {
    for (const ShownItem& shown : *side) shown.item->setChangeHandler(nullptr);
  }
  left_ = std::move(left);
  right_ = std::move(right);
  // The handlers live in items that may outlive the bar; a weak pointer avoids an ownership cycle
  // and makes a late call do nothing.
  std::weak_ptr<View> weakBar = weak_from_this();
  for (const auto* side : {&left_, &right_}) {
    for (const ShownItem& shown : *side) {
      shown.item->setChangeHandler([weakBar] {
        if (auto bar = weakBar.lock()) static_cast<NavigationBar&>(*bar).updateContent();
      });
    }
  }
  // A view the bar already shows keeps its place among the screen's own decorations.
  for (const auto& view : wanted) {
    if (view->superview().get() != this) addSubview(view);
  }

  // The back button.
  if (showsBackButton()) {
    if (!backButton_) {
      backButton_ = std::make_shared<Button>();
      backButton_->addTarget(
          this,
          [weakBar](Control&) {
            if (auto bar = weakBar.lock()) static_cast<NavigationBar&>(*bar).tapBackButton();
          },
          kControlEventTouchUpInside);
    }
    // Set on every pass, since the title comes from the back item and may have changed while the
    // button stayed.
    backButton_->setTitle(backButtonTitle(), kControlStateNormal);
    const Size fits = backButton_->sizeThatFits(Size{});
    backButton_->setFrame(Rect::make(0, 0, fits.width + 2 * kButtonPadding, kButtonHeight));
    if (backButton_->superview().get() != this) addSubview(backButton_);
  } else if (backButton_) {
    backButton_->removeFromSuperview();
    // Dropped and not just hidden, so backButton() answers null and layoutSubviews() reserves no
    // room for it.
    backButton_.reset();
  }
  // Null before version 7, where the constructor makes no indicator.
  if (backIndicator_) backIndicator_->setHidden(!showsBackButton());

  // From version 7 the tint colours the buttons' titles; before, the titles were white.
  const Color titleColour =
      systemLaysOutUnderStatusBar() ? tintColor_.value_or(Color::rgb(0, 122, 255)) : Color::white();
  if (backButton_) backButton_->setTitleColor(titleColour, kControlStateNormal);
  for (const auto* side : {&left_, &right_}) {
    for (const ShownItem& shown : *side) {
      // A custom view that happens to be a button keeps the screen's colours.
      if (shown.made) {
        static_cast<Button&>(*shown.view).setTitleColor(titleColour, kControlStateNormal);
      }
    }
  }

  // The title: a custom title view in place of the label.
  auto titleView = shownTitleView();
  // Walks a copy of the list, because removeFromSuperview() changes the original. The label stays
  // in the holder and is only hidden behind a title view.
  for (const auto& view : std::vector<std::shared_ptr<View>>(titleHolder_->subviews())) {
    if (view != titleLabel_ && view != titleView) view->removeFromSuperview();
  }
  if (titleView && titleView->superview() != titleHolder_) titleHolder_->addSubview(titleView);
  titleLabel_->setText(titleText());
  titleLabel_->setHidden(titleView != nullptr);
  // Called directly, not left to a later layout pass, so the frames are right as soon as the
  // change returns.
  layoutSubviews();
}

// Places the background first, then works inwards from both edges and gives the title what is left
// between them. It moves existing views only and adds or removes none.
void NavigationBar::layoutSubviews() {
  const Rect area = bounds();
  // From version 7 a bar right under the status bar reaches up behind it with its background.
  double above = 0;
  if (systemLaysOutUnderStatusBar()) {
    // Measured in window coordinates when the bar has a parent. If the application frame starts at
    // 20, a bar at 20 gets above = 20, while a bar at 0 or at 100 gets 0.
    const double top = superview() ? convertRect(area, nullptr).minY() : frame().minY();
    if (top > 0 && top <= layoutApplicationFrame().minY()) above = top;
  }
  // For a bar 44 high with above = 20, an image 44 high is too short and one 64 high reaches up.
  const bool imageTooShort =
      backgroundImage_ && backgroundImage_->size().height < area.height() + above;
  if (imageTooShort) {
    background_->setFrame(area);
    statusBarFill_->setFrame(Rect::make(0, -above, area.width(), above));
  } else {
    background_->setFrame(
        Rect::make(area.minX(), area.minY() - above, area.width(), area.height() + above));
  }
  // Also hidden when above is 0: a short image in a bar away from the status bar leaves nothing to
  // cover.
  statusBarFill_->setHidden(!imageTooShort || above <= 0);
  // Answers the centred frame without setting it, so the caller can still fill in x. A view 30
  // high in a bar 44 high gets y = 7.
  auto centredY = [&](View& view) {
    Rect frame = view.frame();
    frame.origin.y = area.minY() + (area.height() - frame.height()) / 2;
    return frame;
  };
  double left = area.minX() + kEdgeMargin;
  auto placeLeft = [&](View& view) {
    Rect frame = centredY(view);
    frame.origin.x = left;
    view.setFrame(frame);
    left = frame.maxX() + kItemSpacing;
  };
  if (backButton_) placeLeft(*backButton_);
  for (const ShownItem& shown : left_) placeLeft(*shown.view);
  double right = area.maxX() - kEdgeMargin;
  // The first right item is the outermost. In a bar 320 wide an item 55 wide starts at 260, and
  // the next one must end at 252.
  for (const ShownItem& shown : right_) {
    Rect frame = centredY(*shown.view);
    frame.origin.x = right - frame.width();
    shown.view->setFrame(frame);
    right = frame.minX() - kItemSpacing;
  }

  // The title is centred on the bar when it fits between the sides, else pushed clear of the
  // longer one.
  auto titleView = shownTitleView();
  // A title view keeps its own size, however wide; only the label is cut to the room between the
  // sides. The max() keeps that room from going negative when the sides overlap.
  Rect title =
      titleView ? titleView->frame() : Rect::make(0, 0, std::max(0.0, right - left), area.height());
  if (!titleView) {
    const double textWidth = titleLabel_->sizeThatFits(Size{area.width(), area.height()}).width;
    title.size.width = std::min(textWidth, std::max(0.0, right - left));
  }
  title.origin.y = area.minY() + (area.height() - title.height()) / 2;
  title.origin.x = area.midX() - title.width() / 2;
  // With left = 120 and right = 315 in a bar 320 wide, a title 100 wide would be centred at x =
  // 110, so it moves to 120.
  if (title.minX() < left) title.origin.x = left;
  // A title wider than the gap starts at left and runs over on the right, not over the left items.
  if (title.maxX() > right) title.origin.x = std::max(left, right - title.width());
  // The holder takes the title's place in the bar and its content fills it from 0, 0. The title
  // view's size is written back unchanged, so repeated layouts give the same result.
  titleHolder_->setFrame(title);
  const Rect inHolder = Rect::make(0, 0, title.width(), title.height());
  if (titleView) {
    titleView->setFrame(inHolder);
  } else {
    titleLabel_->setFrame(inHolder);
  }
}

}  // namespace platform::ui
