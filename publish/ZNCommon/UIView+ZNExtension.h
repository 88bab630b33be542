// View helpers for the screens (search and removal by a test, masks, resigning the keyboard, the
// root window), the status-bar reading that tells whether the device shows 24-hour time, and three
// kinds of modal dialog that report through a callback with an opaque tag: a date picker sliding
// up over a dimming mask, an action sheet, and alerts (general, confirm, simple). Each dialog is
// answered by a one-shot delegate object (UIView+ZNExtensionDelegates.h) that its dialog owns
// until it has been answered.
//
// Every callback may be empty: the dialog still works and reports nothing.
//
// Main thread only.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Control.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tidora {

class ActionSheetWithDateOicker;

using ViewCondition = std::function<bool(platform::ui::View& view)>;

// --- Search -----------------------------------------------------------------------------------

// The first view below `view` that passes `condition`, depth first in subview order: each subview
// is tested, and when it fails its own subtree is searched before its next sibling. `view` itself
// is not tested. Null when none passes or the condition is empty.
std::shared_ptr<platform::ui::View> findSubViewWithCondition(platform::ui::View& view,
                                                             const ViewCondition& condition);

// The first view below `view` (as findSubViewWithCondition) whose kind carries the named field
// (platform/ui/NamedFields.h), or null.
std::shared_ptr<platform::ui::View> getUIViewWithFieldName(platform::ui::View& view,
                                                           std::string_view fieldName);

// The application's status bar (platform/ui/StatusBar.h).
std::shared_ptr<platform::ui::View> getStatusBar();
// getUIViewWithFieldName on the status bar; null without one.
std::shared_ptr<platform::ui::View> getUIViewFromStatusBarWithFieldName(std::string_view name);

// True when the status bar's clock text ("_timeString") holds only digits, ':' and spaces, as a
// 24-hour clock shows it; false when it holds anything else (an AM/PM marker) and when the clock
// view, its field or its text is missing.
bool fetchIs24HDisplayFromStatusBar();

// --- Removal ----------------------------------------------------------------------------------

// Removes every direct subview of `view` that passes `condition` and answers how many went; 0 for
// an empty condition.
unsigned removeViews(platform::ui::View& view, const ViewCondition& condition);

// removeViews with a test of kind: the direct subviews that are a T or derive from one.
template <class T>
unsigned removeViewsWithType(platform::ui::View& view) {
  return removeViews(
      view, [](platform::ui::View& subview) { return dynamic_cast<T*>(&subview) != nullptr; });
}

// Removes every direct subview of `view`.
void removeAllSubviews(platform::ui::View& view);

// --- Masks, responders, root ------------------------------------------------------------------

// Adds on top of `view`'s subviews a new black control at (0, 0) with the size of `view`'s bounds
// and the given alpha, and answers it (`view` owns it).
std::shared_ptr<platform::ui::Control> addMask(platform::ui::View& view, double alpha);
// The same mask inserted just below `below`; when `below` is not a subview of `view`, the mask
// goes on top.
std::shared_ptr<platform::ui::Control> addMaskBelow(
    platform::ui::View& view, const std::shared_ptr<platform::ui::View>& below, double alpha);

// Asks `view` and every view of its subtree to resign first responder (hiding the keyboard).
void resignAllFirstResponder(platform::ui::View& view);

// The key window, else the first of the application's windows, else null.
std::shared_ptr<platform::ui::Window> root();

// --- Dialogs ----------------------------------------------------------------------------------

// The picker view inside the panel, the date chosen, the caller's tag.
using DatePickerCallback =
    std::function<void(const std::shared_ptr<platform::ui::DatePicker>& picker, platform::Date date,
                       const std::any& tag)>;
// The sheet, the chosen item (null for the cancel button), the caller's tag.
using ActionSheetCallback = std::function<void(platform::ui::ActionSheet& sheet,
                                               const platform::Value& item, const std::any& tag)>;
// The alert, the chosen item (null when the index names none), the button index, the tag.
using AlertCallback =
    std::function<void(platform::ui::AlertView& alert, const platform::Value& item, int buttonIndex,
                       const std::any& tag)>;
// The alert, whether the user confirmed (any button but the cancel one), the tag.
using ConfirmAlertCallback =
    std::function<void(platform::ui::AlertView& alert, bool confirmed, const std::any& tag)>;
// The alert, the tag.
using SimpleAlertCallback =
    std::function<void(platform::ui::AlertView& alert, const std::any& tag)>;

// Slides a date panel (ActionSheetWithDateOicker) up from the bottom of `view`, or of root() when
// `view` is null, over a black mask that darkens to alpha 0.5, in the animation "datePicker_show".
// With W and H the container's width and height and F a 4-inch screen, the panel is W wide and
// H / 2 + (F ? 36 : 80) high, rises from y = H to y = (F ? 248 : 160), and has the light system
// grey (239, 239, 244) on system version 7 and a dark slate (40, 42, 57) on the others.
//
// The confirm button, or a touch on the mask once the panel is up, slides it out again
// ("datePicker_hide"); when that has finished, panel and mask are gone and `callback` gets the
// picker, its date and `tag`. The cancel button slides it out ("datePicker") and reports nothing.
// Answers the panel (its delegate is the dialog's UIDatePickerAnimationDelegate), or null, with
// nothing shown, when there is neither a view nor a window.
std::shared_ptr<ActionSheetWithDateOicker> showDatePickerWithInitDate(
    std::optional<platform::Date> date, const std::shared_ptr<platform::ui::View>& view,
    platform::ui::DatePickerMode mode, DatePickerCallback callback, std::any tag = {});

// Shows an action sheet in `view` (root() when null) titled `title`, with one button per item
// titled with the item's description ("" for a null item), in order, then the cancel text when
// given, as the cancel button. A tap answers `callback` once with the item of the button, or null
// for the cancel button and for the system's cancellation. Answers the sheet, or null, with
// nothing shown, when there is neither a view nor a window.
std::shared_ptr<platform::ui::ActionSheet> showActionSheetWithTitle(
    std::string title, std::vector<platform::Value> items, std::optional<std::string> cancelText,
    const std::shared_ptr<platform::ui::View>& view, ActionSheetCallback callback,
    std::any tag = {});

// Shows an alert with one button per other item (item i is button i), titled with the item's
// description ("" for a null item), and, when `cancelButtonItem` is not null, its description as
// the last button, the cancel button. A tap answers `callback` once with the cancel item for the
// cancel button and otherwise the other item at that index. The system's cancellation reports
// nothing. Answers the alert.
std::shared_ptr<platform::ui::AlertView> showAlertWithTitle(
    std::string title, std::string message, const platform::Value& cancelButtonItem,
    std::vector<platform::Value> otherButtonItems, AlertCallback callback, std::any tag = {});

// An alert of the cancel item and the OK item; the callback hears whether OK was chosen.
std::shared_ptr<platform::ui::AlertView> showConfirmAlertWithTitle(
    std::string title, std::string message, const platform::Value& cancelButtonItem,
    const platform::Value& okButtonItem, ConfirmAlertCallback callback, std::any tag = {});

// An alert with the one button `buttonItem` (no cancel button); the callback hears the tap.
std::shared_ptr<platform::ui::AlertView> showSimpleAlertWithTitle(std::string title,
                                                                  std::string message,
                                                                  const platform::Value& buttonItem,
                                                                  SimpleAlertCallback callback = {},
                                                                  std::any tag = {});
// The same with the button "OK".
std::shared_ptr<platform::ui::AlertView> showSimpleAlertWithTitle(std::string title,
                                                                  std::string message);
// The same with an empty title.
std::shared_ptr<platform::ui::AlertView> showSimpleAlertWithMessage(std::string message);

}  // namespace tidora
