#include "app/ViewTaps.h"

#include <cxxabi.h>
#include <fmt/core.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <typeinfo>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayerAnimation.h"
#include "platform/ui/TableViewCell.h"

namespace tidora::app {
namespace {

using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::View;
using platform::ui::Window;

// Below this alpha a view is as good as transparent: it shows nothing and takes no touch.
constexpr double kShownAlpha = 0.01;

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

// When the animations under way on `view`'s layer that will end began (the earliest of them);
// nullopt when none runs. An endless one (a light that turns for as long as it shows) is part of
// the look, not a change under way.
std::optional<double> motionStart(const View& view) {
  const platform::ui::Layer& layer = view.layer();
  std::optional<double> start;
  for (const std::string& key : layer.animationKeys()) {
    const auto animation = layer.animationForKey(key);
    if (!animation || animation->isEndless() || !platform::ui::isAnimationRunning(layer, key)) {
      continue;
    }
    const double began =
        platform::ui::animationBeginTime(layer, key).value_or(platform::ui::currentMediaTime());
    start = std::min(start.value_or(began), began);
  }
  return start;
}

// True when `view` moves over `area` (window points): neither it nor a superview is hidden, an
// animation that will end runs on it, and it was drawn over the area as that began, is drawn over
// it now, or comes to rest there, visibly each time. A page sliding off the screen still passes
// over what it uncovered first.
bool movesOver(const View& view, const Window& window, const Rect& area) {
  const std::optional<double> start = motionStart(view);
  if (!start) return false;
  for (const View* v = &view; v && v != &window; v = v->superview().get()) {
    if (v->isHidden()) return false;
  }
  const auto superview = view.superview();
  if (!superview) return false;
  const auto drawnOver = [&](double time) {
    return platform::ui::presentationAlpha(view, time) >= kShownAlpha &&
           superview->convertRect(platform::ui::presentationFrame(view, time), nullptr)
               .intersects(area);
  };
  const bool restsOver =
      view.alpha() >= kShownAlpha && view.convertRect(view.bounds(), nullptr).intersects(area);
  return restsOver || drawnOver(*start) || drawnOver(platform::ui::currentMediaTime());
}

}  // namespace

bool reachable(Window& window, const View& view) {
  window.layoutIfNeeded();
  const std::optional<Rect> shown = shownRect(view, window);
  if (!shown) return false;
  const auto hit = window.hitTest(shown->center());
  if (!hit || !(hit.get() == &view || view.isDescendantOfView(hit.get()) ||
                hit->isDescendantOfView(&view))) {
    return false;
  }
  std::vector<std::shared_ptr<View>> views;
  collectInDrawingOrder(window, views);
  const auto self =
      std::find_if(views.begin(), views.end(), [&view](const auto& v) { return v.get() == &view; });
  if (self == views.end()) return false;
  // What follows it in drawing order is its subviews, then what is drawn in front of it.
  return std::none_of(self + 1, views.end(), [&](const std::shared_ptr<View>& other) {
    return !other->isDescendantOfView(&view) && movesOver(*other, window, *shown);
  });
}

bool waitUntilStill(const View& view, double limitSeconds) {
  const auto still = [&view] {
    for (const View* v = &view; v; v = v->superview().get()) {
      if (platform::ui::ViewAnimation::blocksUserInteraction(*v)) return false;
    }
    return true;
  };
  return still() || platform::RunLoop::main().runUntil(still, limitSeconds);
}

std::optional<Rect> shownRect(const View& view, const Window& window) {
  Rect shown = view.convertRect(view.bounds(), nullptr);
  // Each superview is held by the window's tree, which the caller holds.
  const View* ancestor = &view;
  for (; ancestor && ancestor != &window; ancestor = ancestor->superview().get()) {
    if (ancestor->isHidden() || ancestor->alpha() < kShownAlpha) return std::nullopt;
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
