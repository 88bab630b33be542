/*
 * Turns bar button items into views and sets them out along the bar. setItems makes a view for
 * each item through makeItemView and hooks the item's change handler, which leads back to
 * remakeItemView when the item changes. items_ and itemViews_ must keep the same length and order,
 * because layout, lookup and taps pair them by index, with null standing for a space. The style,
 * tint and translucency setters meet in updateLook, which recolours without rebuilding views.
 */
#include "platform/ui/Toolbar.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RenderContext.h"
#include "platform/ui/Renderer.h"

namespace platform::ui {
namespace {

// How much of its colour a disabled item keeps, as the phone greyed them.
constexpr double kToolbarDisabledAlpha = 0.35;
constexpr double kToolbarGlyphSide = 22;

// An item without a system item gives an empty optional, which equals neither value, so titled and
// custom items do not count as spaces.
bool isSpace(const BarButtonItem& item) {
  const auto system = item.systemItem();
  return system == BarButtonSystemItem::FlexibleSpace || system == BarButtonSystemItem::FixedSpace;
}

// The phone drew its icon items (refresh, action, stop) as glyphs in the bar's item colour;
// null for an item that is a title or nothing.
std::shared_ptr<Image> toolbarGlyph(BarButtonSystemItem item, const Color& color) {
  const double side = kToolbarGlyphSide;
  std::function<void(RenderContext&)> draw;
  switch (item) {
    case BarButtonSystemItem::Refresh:
      // An open circle with an arrowhead at its end.
      draw = [side](RenderContext& context) {
        // With a side of 22 the centre is (11, 12) and the radius 7, so the arrowhead spans x 10
        // to 15 and y 1 to 9, inside the image.
        const Point centre{side / 2, side / 2 + 1};
        const double radius = side / 2 - 4;
        context.setLineWidth(2);
        context.beginPath();
        context.addArc(centre, radius, -std::numbers::pi / 2, std::numbers::pi * 1.2, true);
        context.strokePath();
        context.beginPath();
        context.moveTo({centre.x - 1, centre.y - radius - 4});
        context.lineTo({centre.x + 4, centre.y - radius});
        context.lineTo({centre.x - 1, centre.y - radius + 4});
        context.closePath();
        context.fillPath();
      };
      break;
    case BarButtonSystemItem::Action:
      // A box open at the top with an arrow rising out of it.
      draw = [side](RenderContext& context) {
        context.setLineWidth(1.6);
        context.beginPath();
        context.moveTo({side / 2 - 3, 8});
        context.lineTo({4, 8});
        context.lineTo({4, side - 2});
        context.lineTo({side - 4, side - 2});
        context.lineTo({side - 4, 8});
        context.lineTo({side / 2 + 3, 8});
        context.moveTo({side / 2, 2});
        context.lineTo({side / 2, 14});
        context.strokePath();
        context.beginPath();
        context.moveTo({side / 2 - 4, 6});
        context.lineTo({side / 2, 1});
        context.lineTo({side / 2 + 4, 6});
        context.closePath();
        context.fillPath();
      };
      break;
    case BarButtonSystemItem::Stop:
      draw = [side](RenderContext& context) {
        context.setLineWidth(2);
        context.beginPath();
        context.moveTo({5, 5});
        context.lineTo({side - 5, side - 5});
        context.moveTo({side - 5, 5});
        context.lineTo({5, side - 5});
        context.strokePath();
      };
      break;
    default:
      // Returning here keeps an empty `draw` from being called below, and the null makes
      // makeItemView fall back to the item's title.
      return nullptr;
  }
  return Renderer::imageWithDrawing(Size{side, side}, Renderer::kScreenScale, false,
                                    [&](RenderContext& context) {
                                      context.setFillColor(color);
                                      context.setStrokeColor(color);
                                      context.setLineCap(LineCap::Round);
                                      context.setLineJoin(LineJoin::Round);
                                      draw(context);
                                    });
}

// `image` with only kToolbarDisabledAlpha of its opacity.
std::shared_ptr<Image> toolbarDimmed(const Image& image) {
  return Renderer::imageWithDrawing(
      image.size(), image.scale(), false, [&](RenderContext& context) {
        context.drawImage(image, Rect{Point{}, image.size()}, kToolbarDisabledAlpha);
      });
}

}  // namespace

Toolbar::Toolbar(const Rect& frame) : View(frame) {
  setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleTopMargin);
  updateLook();
}

Toolbar::~Toolbar() {
  for (const auto& item : items_) item->setChangeHandler(nullptr);
}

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

// BlackTranslucent is see-through even when translucent_ is false. Null entries for spaces stay
// null through the cast and are skipped.
void Toolbar::updateLook() {
  const bool dark = barStyle_ != BarStyle::Default;
  const bool seeThrough = translucent_ || barStyle_ == BarStyle::BlackTranslucent;
  const Color fill = dark ? Color::black() : Color::rgb(247, 247, 247);
  setBackgroundColor(seeThrough ? fill.withAlpha(0.85) : fill);
  for (const auto& view : itemViews_) {
    if (auto* button = dynamic_cast<Button*>(view.get())) {
      button->setTitleColor(titleColor(), kControlStateNormal);
      button->setTitleColor(titleColor().withAlpha(kToolbarDisabledAlpha), kControlStateDisabled);
    }
  }
}

// Gives null for a space, the item's own custom view, or a new button. A button prefers the item's
// image, then a glyph if the title is empty, then the title, which is also what a system item
// without a glyph gets.
std::shared_ptr<View> Toolbar::makeItemView(const std::shared_ptr<BarButtonItem>& item) const {
  if (isSpace(*item)) return nullptr;
  if (item->customView()) return item->customView();
  auto button = std::make_shared<Button>();
  auto image = item->image();
  if (!image && item->title().empty() && item->systemItem()) {
    image = toolbarGlyph(*item->systemItem(), titleColor());
  }
  if (image) {
    button->setImage(image, kControlStateNormal);
    if (auto dimmed = toolbarDimmed(*image)) button->setImage(dimmed, kControlStateDisabled);
  } else {
    button->setTitle(item->title(), kControlStateNormal);
  }
  button->titleLabel()->setFont(Font::systemFontOfSize(17));
  button->setTitleColor(titleColor(), kControlStateNormal);
  button->setTitleColor(titleColor().withAlpha(kToolbarDisabledAlpha), kControlStateDisabled);
  button->setEnabled(item->isEnabled());
  // Held weakly so that a button kept elsewhere does not prolong the item's life; the lock then
  // holds the item while its action runs.
  std::weak_ptr<BarButtonItem> weakItem = item;
  button->addTarget(
      nullptr,
      [weakItem](Control&) {
        if (auto shown = weakItem.lock()) shown->sendAction();
      },
      kControlEventTouchUpInside);
  // A width set on the item wins. Otherwise content that fits in 40 gets 60, with the padding on
  // both sides.
  const double width =
      item->width() > 0 ? item->width() : button->sizeThatFits(Size{}).width + 2 * kButtonPadding;
  button->setFrame(Rect::make(0, 0, width, kButtonHeight));
  return button;
}

// `items` is taken by value, so a list copied from items() survives the clear below. The bar must
// already be held by a shared_ptr: otherwise weak_from_this gives an empty pointer and later item
// changes do nothing.
void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated) {
  for (const auto& view : itemViews_) {
    // A custom view may have been moved to another parent since, so only views still on this bar
    // are taken off.
    if (view && view->superview().get() == this) view->removeFromSuperview();
  }
  for (const auto& item : items_) item->setChangeHandler(nullptr);
  items_.clear();
  itemViews_.clear();
  std::weak_ptr<View> weakBar = weak_from_this();
  for (auto& item : items) {
    if (!item) continue;
    auto view = makeItemView(item);
    if (view) addSubview(view);
    // A change of what the item shows (enabled, title, image, width) makes its button again.
    item->setChangeHandler([weakBar, weakItem = std::weak_ptr<BarButtonItem>(item)] {
      auto bar = std::static_pointer_cast<Toolbar>(weakBar.lock());
      auto changed = weakItem.lock();
      if (bar && changed) bar->remakeItemView(*changed);
    });
    // The moves come last because the steps above still use both pointers. A null view is stored
    // too, to keep the indexes in step.
    items_.push_back(std::move(item));
    itemViews_.push_back(std::move(view));
  }
  setNeedsLayout();
  layoutIfNeeded();
}

// Runs from inside the item's change handler, so it leaves that handler in place and swaps only
// the view. `view` is a reference into itemViews_, so assigning to it updates the slot.
void Toolbar::remakeItemView(const BarButtonItem& item) {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() != &item) continue;
    // The same item may stand more than once (a space); only views made for it change.
    auto& view = itemViews_[i];
    if (view && view->superview().get() == this) view->removeFromSuperview();
    view = makeItemView(items_[i]);
    if (view) addSubview(view);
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

// Measures first, then places. On a bar 320 wide, an item of 60 between two flexible spaces leaves
// 320 - 24 - 60 = 236, so each space gets 118 and the item starts at 12 + 118 = 130.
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
  // Without the clamp, items too wide for the bar would give a negative share and overlap.
  const double slack = std::max(0.0, b.width() - 2 * kEdgeMargin - used);
  const double share = flexible > 0 ? slack / flexible : 0;

  double x = kEdgeMargin;
  for (size_t i = 0; i < items_.size(); ++i) {
    const BarButtonItem& item = *items_[i];
    // Tested before isSpace, which is true for a flexible space as well and would add its width
    // instead.
    if (item.systemItem() == BarButtonSystemItem::FlexibleSpace) {
      x += share;
      continue;
    }
    if (isSpace(item)) {
      x += std::max(0.0, item.width());
      continue;
    }
    // Must match the spacing rule of the first pass, or the shares would not bring the last item
    // to the right margin.
    if (i > 0 && !isSpace(*items_[i - 1])) x += kItemSpacing;
    const std::shared_ptr<View>& view = itemViews_[i];
    const Rect f = view->frame();
    const double width = item.width() > 0 ? item.width() : f.width();
    // The height is kept and centred: 30 in a bar of 44 gives a y of 7.
    view->setFrame(Rect::make(x, (b.height() - f.height()) / 2, width, f.height()));
    x += width;
  }
}

bool Toolbar::tapItemAtIndex(size_t index) {
  if (index >= items_.size()) return false;
  auto* button = dynamic_cast<Button*>(itemViews_[index].get());
  if (!button || !button->isEnabled() || !items_[index]->isEnabled()) return false;
  // The action may replace the bar's items, so this copy keeps the item alive until the call
  // returns.
  const auto keep = items_[index];
  return keep->sendAction();
}

}  // namespace platform::ui
