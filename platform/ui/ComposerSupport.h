// What the system's composers (the short-message one and the mail one) have in common: the list
// of live composers that answers which are on screen, and the top of their screens (the bar's
// colour reaching up behind the status bar, the bar with the composer's item, the hairlines
// between the fields). Kept here so the two screens look and count alike.
//
// Main thread only, as the composers are.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

class NavigationBar;
class NavigationItem;
class View;

namespace composer {

inline constexpr double kStatusBarHeight = 20;
inline constexpr double kLineHeight = 44;
inline constexpr double kMargin = 8;

inline const Color kTint = Color::rgb(0, 122, 255);
inline const Color kHairline = Color::white(0.8);
inline const Color kBarColor = Color::white(0.97);

// Every composer of one kind made and not yet destroyed, in the order they were made.
template <class Composer>
class LiveList {
 public:
  void add(const std::shared_ptr<Composer>& composer) {
    std::erase_if(composers_, [](const auto& weak) { return weak.expired(); });
    composers_.push_back(composer);
  }

  // The ones presented and not yet finished, oldest first.
  std::vector<std::shared_ptr<Composer>> visible() const {
    std::vector<std::shared_ptr<Composer>> shown;
    for (const auto& weak : composers_) {
      auto composer = weak.lock();
      if (composer && !composer->isFinished() && composer->presentingViewController()) {
        shown.push_back(std::move(composer));
      }
    }
    return shown;
  }

 private:
  std::vector<std::weak_ptr<Composer>> composers_;
};

// A hairline across `width` at `y`, stretching with its parent.
std::shared_ptr<View> hairline(double y, double width);

// Puts the bar at the top of `root` under the status bar, showing `item`, with the bar's colour
// behind the status bar too; answers the bar. Its bottom is at kStatusBarHeight +
// NavigationBar::kHeight.
std::shared_ptr<NavigationBar> addBar(View& root, const std::shared_ptr<NavigationItem>& item);

}  // namespace composer
}  // namespace platform::ui
