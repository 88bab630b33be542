#include "platform/ui/NavigationBar.h"

#include <algorithm>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ControllerLayout.h"
#include "platform/ui/NavigationItem.h"

namespace platform::ui {
namespace {

// Space between the bar's edge and its outermost item, and between neighbouring items.
constexpr double kEdgeMargin = 5;
constexpr double kItemSpacing = 8;

bool contains(const std::vector<std::shared_ptr<View>>& views, const View* view) {
  return std::any_of(views.begin(), views.end(), [view](const auto& v) { return v.get() == view; });
}

}  // namespace

NavigationBar::NavigationBar(const Rect& frame)
    : View(frame), translucent_(systemLaysOutUnderStatusBar()) {
  setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleBottomMargin);
  updateFill();
}

NavigationBar::~NavigationBar() {
  for (const auto& item : items_) item->bar_.reset();
}

// ---- Look ----

void NavigationBar::setBarStyle(BarStyle style) {
  barStyle_ = style;
  updateFill();
}

void NavigationBar::setTintColor(std::optional<Color> color) {
  tintColor_ = std::move(color);
  updateFill();
}

void NavigationBar::setBarTintColor(std::optional<Color> color) {
  barTintColor_ = std::move(color);
  updateFill();
}

void NavigationBar::setTranslucent(bool translucent) {
  translucent_ = translucent;
  updateFill();
}

std::shared_ptr<Image> NavigationBar::backgroundImage(BarMetrics metrics) const {
  return metrics == BarMetrics::Default ? backgroundImage_ : landscapeBackgroundImage_;
}

void NavigationBar::setBackgroundImage(std::shared_ptr<Image> image, BarMetrics metrics) {
  (metrics == BarMetrics::Default ? backgroundImage_ : landscapeBackgroundImage_) =
      std::move(image);
  updateFill();
}

void NavigationBar::updateFill() {
  if (backgroundImage_) {
    setBackgroundColor(Color::pattern(backgroundImage_));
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
  const bool seeThrough = translucent_ || barStyle_ == BarStyle::BlackTranslucent;
  setBackgroundColor(seeThrough ? fill->withAlpha(fill->alpha() * 0.85) : *fill);
}

// ---- Items ----

std::shared_ptr<NavigationItem> NavigationBar::topItem() const {
  return items_.empty() ? nullptr : items_.back();
}

std::shared_ptr<NavigationItem> NavigationBar::backItem() const {
  return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

void NavigationBar::adopt(const std::shared_ptr<NavigationItem>& item) {
  item->bar_ = std::static_pointer_cast<NavigationBar>(shared_from_this());
}

void NavigationBar::release(const std::shared_ptr<NavigationItem>& item) {
  if (item->bar_.lock().get() == this) item->bar_.reset();
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items,
                             bool /*animated*/) {
  for (const auto& item : items_) release(item);
  items_.clear();
  for (auto& item : items) {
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
  auto top = items_.back();
  items_.pop_back();
  release(top);
  updateContent();
  return top;
}

void NavigationBar::itemDidChange(const NavigationItem& item) {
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
  return backItem() && !top->hidesBackButton() && top->leftBarButtonItems().empty();
}

std::string NavigationBar::backButtonTitle() const {
  if (!showsBackButton()) return {};
  auto back = backItem();
  if (const auto& custom = back->backBarButtonItem()) return custom->title();
  return back->title().empty() ? "Back" : back->title();
}

bool NavigationBar::tapBackButton() {
  if (!showsBackButton()) return false;
  if (backAction_) {
    auto action = backAction_;
    action();
  } else {
    popNavigationItemAnimated(true);
  }
  return true;
}

// ---- Content views ----

void NavigationBar::updateContent() {
  std::vector<std::shared_ptr<View>> wanted;
  for (const auto& item : shownLeftItems()) {
    if (item->customView()) wanted.push_back(item->customView());
  }
  for (const auto& item : shownRightItems()) {
    if (item->customView()) wanted.push_back(item->customView());
  }
  if (auto title = shownTitleView()) wanted.push_back(title);

  for (const auto& view : contentViews_) {
    if (!contains(wanted, view.get()) && view->superview().get() == this) {
      view->removeFromSuperview();
    }
  }
  // A view the bar already shows keeps its place among the screen's own decorations.
  for (const auto& view : wanted) {
    if (view->superview().get() != this) addSubview(view);
  }
  contentViews_ = std::move(wanted);
  layoutSubviews();
}

void NavigationBar::layoutSubviews() {
  const Rect area = bounds();
  auto centreY = [&](View& view) {
    Rect frame = view.frame();
    frame.origin.y = area.minY() + (area.height() - frame.height()) / 2;
    return frame;
  };
  double left = area.minX() + kEdgeMargin;
  for (const auto& item : shownLeftItems()) {
    if (!item->customView()) continue;
    View& view = *item->customView();
    Rect frame = centreY(view);
    frame.origin.x = left;
    view.setFrame(frame);
    left = frame.maxX() + kItemSpacing;
  }
  double right = area.maxX() - kEdgeMargin;
  for (const auto& item : shownRightItems()) {
    if (!item->customView()) continue;
    View& view = *item->customView();
    Rect frame = centreY(view);
    frame.origin.x = right - frame.width();
    view.setFrame(frame);
    right = frame.minX() - kItemSpacing;
  }
  if (auto title = shownTitleView()) {
    Rect frame = centreY(*title);
    frame.origin.x = area.midX() - frame.width() / 2;
    // Centred on the bar when it fits between the sides, else pushed clear of the longer one.
    if (frame.minX() < left) frame.origin.x = left;
    if (frame.maxX() > right) frame.origin.x = std::max(left, right - frame.width());
    title->setFrame(frame);
  }
}

}  // namespace platform::ui
