#include "platform/ui/Toolbar.h"

#include <algorithm>

#include "platform/ui/Button.h"

namespace platform::ui {
namespace {

bool isSpace(const BarButtonItem& item) {
  const auto system = item.systemItem();
  return system == BarButtonSystemItem::FlexibleSpace || system == BarButtonSystemItem::FixedSpace;
}

}  // namespace

Toolbar::Toolbar(const Rect& frame) : View(frame) {
  setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleTopMargin);
  updateLook();
}

Toolbar::~Toolbar() = default;

void Toolbar::setBarStyle(BarStyle style) {
  barStyle_ = style;
  updateLook();
}

void Toolbar::setTintColor(std::optional<Color> color) {
  tintColor_ = color;
  updateLook();
}

void Toolbar::setTranslucent(bool translucent) {
  translucent_ = translucent;
  updateLook();
}

Color Toolbar::titleColor() const {
  if (tintColor_) return *tintColor_;
  return barStyle_ == BarStyle::Default ? Color::rgb(0, 122, 255) : Color::white();
}

void Toolbar::updateLook() {
  const bool dark = barStyle_ != BarStyle::Default;
  const bool seeThrough = translucent_ || barStyle_ == BarStyle::BlackTranslucent;
  const Color fill = dark ? Color::black() : Color::rgb(247, 247, 247);
  setBackgroundColor(seeThrough ? fill.withAlpha(0.85) : fill);
  for (const auto& view : itemViews_) {
    if (auto* button = dynamic_cast<Button*>(view.get())) {
      button->setTitleColor(titleColor(), kControlStateNormal);
    }
  }
}

std::shared_ptr<View> Toolbar::makeItemView(const std::shared_ptr<BarButtonItem>& item) const {
  if (isSpace(*item)) return nullptr;
  if (item->customView()) return item->customView();
  auto button = std::make_shared<Button>();
  if (item->image()) {
    button->setImage(item->image(), kControlStateNormal);
  } else {
    button->setTitle(item->title(), kControlStateNormal);
  }
  button->titleLabel()->setFont(Font::systemFontOfSize(17));
  button->setTitleColor(titleColor(), kControlStateNormal);
  button->setEnabled(item->isEnabled());
  std::weak_ptr<BarButtonItem> weakItem = item;
  button->addTarget(
      nullptr,
      [weakItem](Control&) {
        if (auto shown = weakItem.lock()) shown->sendAction();
      },
      kControlEventTouchUpInside);
  const double width =
      item->width() > 0 ? item->width() : button->sizeThatFits(Size{}).width + 2 * kButtonPadding;
  button->setFrame(Rect::make(0, 0, width, kButtonHeight));
  return button;
}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated) {
  for (const auto& view : itemViews_) {
    if (view && view->superview().get() == this) view->removeFromSuperview();
  }
  items_.clear();
  itemViews_.clear();
  for (auto& item : items) {
    if (!item) continue;
    auto view = makeItemView(item);
    if (view) addSubview(view);
    items_.push_back(std::move(item));
    itemViews_.push_back(std::move(view));
  }
  setNeedsLayout();
  layoutIfNeeded();
}

std::shared_ptr<View> Toolbar::viewForItem(const BarButtonItem& item) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() == &item) return itemViews_[i];
  }
  return nullptr;
}

void Toolbar::layoutSubviews() {
  const Rect b = bounds();
  // First pass: what the items take without the flexible spaces.
  double used = 0;
  int flexible = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    const BarButtonItem& item = *items_[i];
    if (item.systemItem() == BarButtonSystemItem::FlexibleSpace) {
      ++flexible;
    } else if (isSpace(item)) {
      used += std::max(0.0, item.width());
    } else {
      used += item.width() > 0 ? item.width() : itemViews_[i]->frame().width();
      if (i > 0 && !isSpace(*items_[i - 1])) used += kItemSpacing;
    }
  }
  const double slack = std::max(0.0, b.width() - 2 * kEdgeMargin - used);
  const double share = flexible > 0 ? slack / flexible : 0;

  double x = kEdgeMargin;
  for (size_t i = 0; i < items_.size(); ++i) {
    const BarButtonItem& item = *items_[i];
    if (item.systemItem() == BarButtonSystemItem::FlexibleSpace) {
      x += share;
      continue;
    }
    if (isSpace(item)) {
      x += std::max(0.0, item.width());
      continue;
    }
    if (i > 0 && !isSpace(*items_[i - 1])) x += kItemSpacing;
    const std::shared_ptr<View>& view = itemViews_[i];
    const Rect f = view->frame();
    const double width = item.width() > 0 ? item.width() : f.width();
    view->setFrame(Rect::make(x, (b.height() - f.height()) / 2, width, f.height()));
    x += width;
  }
}

bool Toolbar::tapItemAtIndex(size_t index) {
  if (index >= items_.size()) return false;
  auto* button = dynamic_cast<Button*>(itemViews_[index].get());
  if (!button || !button->isEnabled() || !items_[index]->isEnabled()) return false;
  const auto keep = items_[index];
  return keep->sendAction();
}

}  // namespace platform::ui
