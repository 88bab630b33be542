#include "platform/ui/DialogOverlay.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/View.h"

namespace platform::ui {
namespace {

constexpr double kAlertWidth = 270;
constexpr double kButtonHeight = 44;
constexpr double kPadding = 16;
constexpr double kSheetMargin = 8;
// How close an alert's box comes to the window's top and bottom edges: the status bar's height.
constexpr double kScreenMargin = 20;

// The dimming layer; its own class so that windows can tell it from the screens' views.
class OverlayView : public View {
 public:
  using View::View;
};

const Color kPanelColor = Color::white(0.97);
const Color kTint = Color::rgb(0, 122, 255);
const Color kDestructive = Color::rgb(255, 59, 48);

// A centred label of `text` `width` wide at `y`, at most `maxHeight` high (a text that needs more
// is cut after its last whole line that fits, with an ellipsis); answers the y below it.
double addText(View& into, const std::string& text, const Font& font, const Color& color, double y,
               double width, double maxHeight = HUGE_VAL) {
  if (text.empty()) return y;
  auto label = std::make_shared<Label>();
  label->setText(text);
  label->setFont(font);
  label->setTextColor(color);
  label->setTextAlignment(TextAlignment::Center);
  label->setNumberOfLines(0);
  const double height = std::min(label->sizeThatFits(Size{width, 0}).height,
                                 std::max(maxHeight, std::ceil(lineHeight(font))));
  label->setFrame(Rect::make(kPadding, y, width, height));
  into.addSubview(label);
  return y + height + 4;
}

// addText for a text that may need more than `room`: such a text scrolls inside a frame of that
// height (of one line at least), its start shown, as the phone's alert shows a long message.
double addScrollingText(View& into, const std::string& text, const Font& font, double y,
                        double width, double room) {
  if (text.empty()) return y;
  auto label = std::make_shared<Label>();
  label->setText(text);
  label->setFont(font);
  label->setTextAlignment(TextAlignment::Center);
  label->setNumberOfLines(0);
  const double height = label->sizeThatFits(Size{width, 0}).height;
  room = std::max(room, std::ceil(lineHeight(font)));
  if (height <= room) return addText(into, text, font, Color::black(), y, width);
  auto scroll = std::make_shared<ScrollView>(Rect::make(kPadding, y, width, room));
  label->setFrame(Rect::make(0, 0, width, height));
  scroll->addSubview(label);
  scroll->setContentSize(Size{width, height});
  into.addSubview(scroll);
  return y + room + 4;
}

std::shared_ptr<Button> makeButton(const DialogContent& content, int index,
                                   const std::function<void(int)>& onTap) {
  auto button = std::make_shared<Button>();
  button->setTitle(content.buttons[index], kControlStateNormal);
  button->setTitleColor(index == content.destructiveButtonIndex ? kDestructive : kTint,
                        kControlStateNormal);
  button->titleLabel()->setFont(index == content.cancelButtonIndex ? Font::boldSystemFontOfSize(17)
                                                                   : Font::systemFontOfSize(17));
  button->setTag(index);
  button->addTarget(
      nullptr, [onTap, index](Control&) { onTap(index); }, kControlEventTouchUpInside);
  return button;
}

// The button indexes in the order they are laid out: the cancel button last.
std::vector<int> buttonOrder(const DialogContent& content, bool cancelLast) {
  std::vector<int> order;
  const int count = static_cast<int>(content.buttons.size());
  for (int i = 0; i < count; ++i) {
    if (!cancelLast || i != content.cancelButtonIndex) order.push_back(i);
  }
  if (cancelLast && content.cancelButtonIndex >= 0 && content.cancelButtonIndex < count) {
    order.push_back(content.cancelButtonIndex);
  }
  return order;
}

std::shared_ptr<View> makeAlertBox(const DialogContent& content, const Rect& bounds,
                                   const std::function<void(int)>& onTap) {
  auto box = std::make_shared<View>(Rect::make(0, 0, kAlertWidth, 0));
  box->setBackgroundColor(kPanelColor);
  box->layer().setCornerRadius(7);
  box->setClipsToBounds(true);
  // Two buttons sit side by side in index order; any other number is stacked, cancel last.
  const auto count = content.buttons.size();
  const double buttonsHeight = kButtonHeight * static_cast<double>(count == 2 ? 1 : count);

  // The box keeps within the window: the title takes a third of it at most, the message what
  // the title and the buttons leave, scrolling when it needs more.
  const double boxLimit = std::max(0.0, bounds.height() - 2 * kScreenMargin);
  const double textWidth = kAlertWidth - 2 * kPadding;
  double y = kPadding + 4;
  y = addText(*box, content.title, Font::boldSystemFontOfSize(17), Color::black(), y, textWidth,
              boxLimit / 3);
  y = addScrollingText(*box, content.message, Font::systemFontOfSize(14), y, textWidth,
                       boxLimit - y - 4 - (kPadding - 4) - buttonsHeight);
  y += kPadding - 4;

  if (count == 2) {
    for (int i = 0; i < 2; ++i) {
      auto button = makeButton(content, i, onTap);
      button->setFrame(Rect::make(i * kAlertWidth / 2, y, kAlertWidth / 2, kButtonHeight));
      box->addSubview(button);
    }
    y += kButtonHeight;
  } else {
    for (int index : buttonOrder(content, true)) {
      auto button = makeButton(content, index, onTap);
      button->setFrame(Rect::make(0, y, kAlertWidth, kButtonHeight));
      box->addSubview(button);
      y += kButtonHeight;
    }
  }
  box->setFrame(Rect::make(bounds.midX() - kAlertWidth / 2, bounds.midY() - y / 2, kAlertWidth, y));
  return box;
}

std::shared_ptr<View> makeSheetPanel(const DialogContent& content, const Rect& bounds,
                                     const std::function<void(int)>& onTap) {
  const double width = bounds.width() - 2 * kSheetMargin;
  auto panel = std::make_shared<View>(Rect::make(kSheetMargin, 0, width, 0));
  auto group = std::make_shared<View>(Rect::make(0, 0, width, 0));
  group->setBackgroundColor(kPanelColor);
  group->layer().setCornerRadius(4);
  group->setClipsToBounds(true);
  panel->addSubview(group);
  double y = 0;
  if (!content.title.empty()) {
    y = addText(*group, content.title, Font::systemFontOfSize(13), Color::gray(), kPadding,
                width - 2 * kPadding) +
        kPadding - 4;
  }
  for (int index : buttonOrder(content, true)) {
    if (index == content.cancelButtonIndex) continue;
    auto button = makeButton(content, index, onTap);
    button->setFrame(Rect::make(0, y, width, kButtonHeight));
    group->addSubview(button);
    y += kButtonHeight;
  }
  group->setFrame(Rect::make(0, 0, width, y));
  // The cancel button stands apart below the others.
  const int cancel = content.cancelButtonIndex;
  if (cancel >= 0 && cancel < static_cast<int>(content.buttons.size())) {
    y += kSheetMargin;
    auto button = makeButton(content, cancel, onTap);
    button->setBackgroundColor(kPanelColor);
    button->layer().setCornerRadius(4);
    button->setFrame(Rect::make(0, y, width, kButtonHeight));
    panel->addSubview(button);
    y += kButtonHeight;
  }
  y += kSheetMargin;
  panel->setFrame(Rect::make(kSheetMargin, bounds.maxY() - y, width, y));
  return panel;
}

}  // namespace

std::shared_ptr<View> makeDialogOverlay(DialogKind kind, const DialogContent& content,
                                        const Rect& bounds, std::function<void(int)> onTap) {
  auto overlay = std::make_shared<OverlayView>(bounds);
  overlay->setBackgroundColor(Color::black().withAlpha(0.4));
  overlay->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  const Rect area = Rect::make(0, 0, bounds.width(), bounds.height());
  overlay->addSubview(kind == DialogKind::Alert ? makeAlertBox(content, area, onTap)
                                                : makeSheetPanel(content, area, onTap));
  return overlay;
}

bool isDialogOverlay(const View& view) {
  return dynamic_cast<const OverlayView*>(&view);
}

bool addSubviewBelowDialogs(View& window, const std::shared_ptr<View>& view) {
  if (view && view->superview().get() == &window) view->removeFromSuperview();
  const auto& subviews = window.subviews();
  const auto firstDialog = std::find_if(subviews.begin(), subviews.end(),
                                        [](const auto& v) { return isDialogOverlay(*v); });
  return window.insertSubview(view, firstDialog - subviews.begin());
}

}  // namespace platform::ui
