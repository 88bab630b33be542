// How the commands that play the app as a user touch it: a tap at a view's centre, delivered
// through the window as a finger's, the views a script names by their tag or by the text they
// show, looked for among what the window shows, and the alerts and sheets shown over it, as a
// printed line tells them. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/PresentedDialog.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tidora::app {

// The part of `view` that `window` shows, in window points: its bounds less what its clipping
// superviews and the window cut away. nullopt when nothing of it shows: it is not in `window`'s
// tree, it or a superview is hidden or nearly transparent (alpha below 0.01), or nothing is left
// of it after the cuts.
std::optional<platform::ui::Rect> shownRect(const platform::ui::View& view,
                                            const platform::ui::Window& window);

// True when a finger can reach `view` in `window` now: it shows (shownRect), the window's hit test
// at the middle of what shows of it lands on it (or on a view inside it, or on one it lies in),
// and nothing moves over it: no view drawn in front of it, other than its own superviews and
// subviews, runs an animation that will end (a page sliding away, a card fading out, a screen
// coming in) while it is drawn over what shows of `view` or comes to rest there. A view that goes
// away under such an animation no longer takes touches, yet the screen still shows it.
bool reachable(platform::ui::Window& window, const platform::ui::View& view);

// Waits, turning the main run loop, as a user waits for what moves to stand still before touching
// it: until neither `view` nor a superview runs an animation that keeps touches from it (a dialog
// bouncing in, a screen sliding in), however late a loaded machine ends it. The animations end on
// their own; `limitSeconds` bounds only one that never does. False when one still runs then.
bool waitUntilStill(const platform::ui::View& view, double limitSeconds);
// The limit the commands give it: what moves a view ends well within a second on an idle machine.
inline constexpr double kStillLimitSeconds = 30;

// The front-most view under `window` (the window itself left out) with `tag` that shows, or null.
std::shared_ptr<platform::ui::View> shownViewWithTag(platform::ui::Window& window, int tag);
// The front-most view under `window` that shows exactly `text`, as a label's text or a button's
// current title, and shows itself; null when none does. Text a finger can act on (in a control
// or a table row) comes before text that only informs, such as a bar's title, wherever it lies.
// A table row is found by its labels.
std::shared_ptr<platform::ui::View> shownViewWithText(platform::ui::Window& window,
                                                      const std::string& text);

// A finger's tap at `point` (window points): touch down, then up, through `window`, so controls,
// gesture recognizers and table rows react as to a finger. True when the window took both; false
// when no view there takes touches or the app ignores touches now.
bool tapAt(platform::ui::Window& window, platform::ui::Point point);
// A tap at the centre of the part of `view` that `window` shows (at its centre when none shows).
bool tap(platform::ui::Window& window, platform::ui::View& view);

// What a view is, for a printed line: its class, and its text when it shows one ("Button
// \"Clean\"", "Label \"64 GB\"", "View").
std::string describeView(const platform::ui::View& view);

// "alert" or "sheet".
const char* dialogName(const platform::ui::PresentedDialog& dialog);
// What a dialog shows, for a printed line: `alert "Title": "Message" [Cancel] [OK]`, the parts
// it has.
std::string describeDialog(const platform::ui::PresentedDialog& dialog);
// The button a user taps to put a notice away: its cancel button, else its only or first
// button; -1 when it has none.
int dismissingButton(const platform::ui::PresentedDialog& dialog);

}  // namespace tidora::app
