#include "app/ViewTaps.h"

#include <cxxabi.h>
#include <fmt/core.h>

#include <cstdlib>
#include <functional>
#include <typeinfo>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace tidora::app {
namespace {

using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::View;
using platform::ui::Window;

// What a view shows as text: a button's current title, a label's text, or nothing.
std::optional<std::string> shownText(const View& view) {
  if (const auto* button = dynamic_cast<const platform::ui::Button*>(&view)) {
    return button->currentTitle();
  }
  if (const auto* label = dynamic_cast<const platform::ui::Label*>(&view)) return label->text();
  return std::nullopt;
}

// True when `view` is, or lies in, a control or a table row: something a tap acts on.
bool inTappable(const View& view) {
  for (const View* v = &view; v; v = v->superview().get()) {
    if (dynamic_cast<const platform::ui::Control*>(v) ||
        dynamic_cast<const platform::ui::TableViewCell*>(v)) {
      return true;
    }
  }
  return false;
}

// The views under `root` in the order they are drawn (a superview before its subviews, siblings
// back to front), `root` left out.
void collectInDrawingOrder(const View& root, std::vector<std::shared_ptr<View>>& into) {
  for (const auto& subview : root.subviews()) {
    into.push_back(subview);
    collectInDrawingOrder(*subview, into);
  }
}

// The last view drawn, so the front-most, that matches and shows.
std::shared_ptr<View> frontMostShown(Window& window, const std::function<bool(const View&)>& match) {
  // Touches and drawings see the tree as laid out.
  window.layoutIfNeeded();
  std::vector<std::shared_ptr<View>> views;
  collectInDrawingOrder(window, views);
  for (auto it = views.rbegin(); it != views.rend(); ++it) {
    if (match(**it) && shownRect(**it, window)) return *it;
  }
  return nullptr;
}

}  // namespace

std::optional<Rect> shownRect(const View& view, const Window& window) {
  Rect shown = view.convertRect(view.bounds(), nullptr);
  // Each superview is held by the window's tree, which the caller holds.
  const View* ancestor = &view;
  for (; ancestor && ancestor != &window; ancestor = ancestor->superview().get()) {
    if (ancestor->isHidden() || ancestor->alpha() < 0.01) return std::nullopt;
    if (ancestor != &view && ancestor->clipsToBounds()) {
      shown = shown.intersection(ancestor->convertRect(ancestor->bounds(), nullptr));
    }
  }
  if (ancestor != &window || window.isHidden()) return std::nullopt;
  shown = shown.intersection(window.bounds());
  if (shown.isEmpty()) return std::nullopt;
  return shown;
}

std::shared_ptr<View> shownViewWithTag(Window& window, int tag) {
  return frontMostShown(window, [tag](const View& view) { return view.tag() == tag; });
}

std::shared_ptr<View> shownViewWithText(Window& window, const std::string& text) {
  const auto showsText = [&text](const View& view) { return shownText(view) == text; };
  if (auto tappable = frontMostShown(
          window, [&](const View& view) { return showsText(view) && inTappable(view); })) {
    return tappable;
  }
  return frontMostShown(window, showsText);
}

bool tapAt(Window& window, Point point) {
  return window.tap(point);
}

bool tap(Window& window, View& view) {
  const std::optional<Rect> shown = shownRect(view, window);
  return tapAt(window, shown ? shown->center() : view.convertPoint(view.bounds().center(), nullptr));
}

std::string describeView(const View& view) {
  const char* mangled = typeid(view).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  if (const size_t colons = name.rfind("::"); colons != std::string::npos) {
    name = name.substr(colons + 2);
  }
  if (const auto text = shownText(view); text && !text->empty()) {
    return fmt::format("{} \"{}\"", name, *text);
  }
  return name;
}

const char* dialogName(const platform::ui::PresentedDialog& dialog) {
  return dialog.kind() == platform::ui::DialogKind::Alert ? "alert" : "sheet";
}

std::string describeDialog(const platform::ui::PresentedDialog& dialog) {
  const platform::ui::DialogContent content = dialog.content();
  std::string text = dialogName(dialog);
  if (!content.title.empty()) text += fmt::format(" \"{}\"", content.title);
  if (!content.message.empty()) text += fmt::format(": \"{}\"", content.message);
  for (const std::string& button : content.buttons) text += " [" + button + "]";
  return text;
}

int dismissingButton(const platform::ui::PresentedDialog& dialog) {
  const int cancel = dialog.cancelButtonIndex();
  if (cancel >= 0 && cancel < dialog.numberOfButtons()) return cancel;
  return dialog.numberOfButtons() > 0 ? 0 : -1;
}

}  // namespace tidora::app
