// Pieces the pop-up and the panel pickers build alike: the dimming mask, an item's title label,
// the named animation blocks and the turning light.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Animation.h"
#include "platform/ui/Control.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {
class Label;
class View;
}  // namespace platform::ui

namespace tidora::sharepicker {

inline constexpr char kShowAnimation[] = "showShareView";
inline constexpr char kHideAnimation[] = "hideShareView";
inline constexpr double kMaskAlpha = 0.5;

// The main screen's bounds (W x H).
platform::ui::Rect screenBounds();
// True on a 4-inch (568-point) screen.
bool isTallScreen();
// The bundle's localized text for `key`.
std::string localized(const char* key);

// A black, transparent control of `host`'s size at (0, 0), added to `host`; a touch down calls
// `onTouchDown`.
std::shared_ptr<platform::ui::Control> addMask(const std::shared_ptr<platform::ui::View>& host,
                                               platform::ui::Control::Action onTouchDown);

// A centred white title of `fontSize` with a black shadow offset (1, 1) on a clear background
// that takes touches. It clips to its bounds: the full-width touch button laid inside it carries
// the item's picture, which must not draw over the neighbouring items.
std::shared_ptr<platform::ui::Label> itemTitleLabel(const platform::ui::Rect& frame,
                                                    const std::string& title, double fontSize);

// Opens a named block with `delegate`, the ease-in curve and `seconds` (negative: the toolkit's
// default); the caller changes the properties and commits.
void beginNamedBlock(const char* name, std::shared_ptr<platform::ui::AnimationDelegate> delegate,
                     double seconds);

// Starts the light turning: 6 pi about z in 15 s, cumulative, without end, under "cycleImage".
void startTurning(platform::ui::View& light);

}  // namespace tidora::sharepicker
