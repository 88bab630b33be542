/*
 * Walks view trees to find, remove and quiet views, and builds modal dialogs on top of them. The
 * searches all end in searchBelow and share its order; the 24-hour test is such a search of the
 * status bar, followed by a reading of the found view's text. Loops over subviews run on a copy of
 * the list. Each dialog is filled, given a delegate that carries the callback and tag, and only
 * then shown. The confirm and simple alerts wrap their callback and go through showAlertWithTitle.
 */
#include <algorithm>

#include "platform/foundation/ValueDescription.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/NamedFields.h"
#include "platform/ui/StatusBar.h"
#include "publish/ZNCommon/ActionSheetWithDateOicker.h"
#include "publish/ZNCommon/Extensions/NSString+ZNExtension.h"
#include "publish/ZNCommon/UIView+ZNExtension.h"
#include "publish/ZNCommon/UIView+ZNExtensionDelegates.h"
#include "publish/ZNCommon/common.h"

namespace tidora {
namespace {

using platform::ui::ActionSheet;
using platform::ui::AlertView;
using platform::ui::Color;
using platform::ui::Control;
using platform::ui::Rect;
using platform::ui::View;
using platform::ui::ViewAnimation;

// Serves twice: to pick the clock view by its field, then to read that field's text.
constexpr std::string_view kTimeStringField = "_timeString";

std::shared_ptr<View> searchBelow(View& view, const ViewCondition& condition) {
  // A copy: the condition may change the tree it is shown.
  const std::vector<std::shared_ptr<View>> subviews = view.subviews();
  // The copied pointers also keep each subview alive if the condition takes it out of the tree.
  for (const auto& subview : subviews) {
    if (condition(*subview)) return subview;
    if (auto found = searchBelow(*subview, condition)) return found;
  }
  return nullptr;
}

std::shared_ptr<Control> makeMask(View& view, double alpha) {
  // Uses the bounds, not the frame: subviews are placed in the view's own coordinates, so where
  // the view sits in its parent must not count.
  auto mask = std::make_shared<Control>(Rect{{0, 0}, view.bounds().size});
  mask->setBackgroundColor(Color::black());
  mask->setAlpha(alpha);
  return mask;
}

// A button's title for a dialog item: its description, "" for no item.
std::string itemTitle(const platform::Value& item) {
  return item.isNull() ? std::string() : platform::description(item);
}

}  // namespace

// --- Search -----------------------------------------------------------------------------------

std::shared_ptr<View> findSubViewWithCondition(View& view, const ViewCondition& condition) {
  // Calling an empty std::function throws, so it is turned away once here and searchBelow can rely
  // on a callable condition.
  if (!condition) return nullptr;
  return searchBelow(view, condition);
}

std::shared_ptr<View> getUIViewWithFieldName(View& view, std::string_view fieldName) {
  // The captured string_view does not own its characters. That is enough because the search ends
  // before this function returns.
  return findSubViewWithCondition(view, [fieldName](View& candidate) {
    return platform::ui::viewHasField(candidate, fieldName);
  });
}

std::shared_ptr<View> getStatusBar() {
  return platform::ui::StatusBar::shared();
}

std::shared_ptr<View> getUIViewFromStatusBarWithFieldName(std::string_view name) {
  auto statusBar = getStatusBar();
  return statusBar ? getUIViewWithFieldName(*statusBar, name) : nullptr;
}

bool fetchIs24HDisplayFromStatusBar() {
  auto clock = getUIViewFromStatusBarWithFieldName(kTimeStringField);
  if (!clock) return false;
  const std::optional<std::string> text = platform::ui::viewFieldText(*clock, kTimeStringField);
  if (!text) return false;
  // ':' comes directly after '9' in the character codes, so one range covers digits and colon.
  // "18:05" passes, while "6:05 PM" fails at the P.
  return charactersAll(*text,
                       [](char16_t unit) { return (unit >= '0' && unit <= ':') || unit == ' '; });
}

// --- Removal ----------------------------------------------------------------------------------

unsigned removeViews(View& view, const ViewCondition& condition) {
  if (!condition) return 0;
  unsigned removed = 0;
  // Removal changes the view's own list, which would upset a loop running over it. Only direct
  // subviews are tested; one that goes takes its subtree along.
  const std::vector<std::shared_ptr<View>> subviews = view.subviews();
  for (const auto& subview : subviews) {
    if (!condition(*subview)) continue;
    subview->removeFromSuperview();
    ++removed;
  }
  return removed;
}

void removeAllSubviews(View& view) {
  const std::vector<std::shared_ptr<View>> subviews = view.subviews();
  for (const auto& subview : subviews) subview->removeFromSuperview();
}

// --- Masks, responders, root ------------------------------------------------------------------

std::shared_ptr<Control> addMask(View& view, double alpha) {
  auto mask = makeMask(view, alpha);
  view.addSubview(mask);
  return mask;
}

std::shared_ptr<Control> addMaskBelow(View& view, const std::shared_ptr<View>& below,
                                      double alpha) {
  auto mask = makeMask(view, alpha);
  if (!view.insertSubviewBelowSubview(mask, below)) view.addSubview(mask);
  return mask;
}

void resignAllFirstResponder(View& view) {
  // The answer is ignored and the walk goes on, so no view in the subtree is skipped, whichever
  // one had the focus.
  view.resignFirstResponder();
  const std::vector<std::shared_ptr<View>> subviews = view.subviews();
  for (const auto& subview : subviews) resignAllFirstResponder(*subview);
}

std::shared_ptr<platform::ui::Window> root() {
  auto& application = platform::ui::Application::shared();
  if (auto key = application.keyWindow()) return key;
  auto windows = application.windows();
  return windows.empty() ? nullptr : windows.front();
}

// --- Dialogs ----------------------------------------------------------------------------------

std::shared_ptr<ActionSheetWithDateOicker> showDatePickerWithInitDate(
    std::optional<platform::Date> date, const std::shared_ptr<View>& view,
    platform::ui::DatePickerMode mode, DatePickerCallback callback, std::any tag) {
  std::shared_ptr<View> container = view ? view : root();
  if (!container) return nullptr;
  // Starts fully transparent so that the animation has something to darken, and is added before
  // the picker so that it lies beneath it.
  auto mask = addMask(*container, 0);
  const double width = container->frame().size.width;
  const double height = container->frame().size.height;
  const bool fourInch = common::isIphone5orTouch5();
  // With the final y used below, the panel ends at the bottom edge of a full screen: on 568
  // points, 284 + 36 = 320 and 248 + 320 = 568; on 480 points, 240 + 80 = 320 and 160 + 320 = 480.
  // Change these offsets and the final y together.
  const double panelHeight = height * 0.5 + (fourInch ? 36 : 80);

  // Starts at y = height, just below the container's visible part, ready to slide up.
  auto picker = std::make_shared<ActionSheetWithDateOicker>(
      Rect::make(0, height, width, panelHeight), mode, date);
  picker->setBackgroundColor(common::isIos7() ? Color::rgb(239, 239, 244) : Color::rgb(40, 42, 57));
  container->addSubview(picker);

  // One object serves as delegate of both the picker and the animation, so it must exist before
  // the animation is set up.
  auto delegate = UIDatePickerAnimationDelegate::create(picker, container, mask,
                                                        std::move(callback), std::move(tag));
  picker->setDelegate(delegate);

  ViewAnimation::beginAnimations("datePicker_show");
  ViewAnimation::setAnimationDelegate(delegate);
  // Changes made between begin and commit are animated; made earlier, the mask and panel would
  // jump to their final state.
  mask->setAlpha(0.5);
  picker->setFrame(Rect::make(0, fourInch ? 248 : 160, width, panelHeight));
  ViewAnimation::commitAnimations();
  return picker;
}

std::shared_ptr<ActionSheet> showActionSheetWithTitle(std::string title,
                                                      std::vector<platform::Value> items,
                                                      std::optional<std::string> cancelText,
                                                      const std::shared_ptr<View>& view,
                                                      ActionSheetCallback callback, std::any tag) {
  std::shared_ptr<View> host = view ? view : root();
  if (!host) return nullptr;
  auto sheet = std::make_shared<DelegateOwningActionSheet>();
  sheet->setTitle(std::move(title));
  for (const auto& item : items) sheet->addButtonWithTitle(itemTitle(item));
  // Added after the items so that item i stays button i: with two items the cancel button has
  // index 2.
  if (cancelText) sheet->setCancelButtonIndex(sheet->addButtonWithTitle(std::move(*cancelText)));
  // The items are moved away here, so the loop that reads their titles has to come first. The
  // delegate is in place before the sheet appears, so a tap finds it.
  sheet->ownDelegate(std::make_shared<UIActionSheetDelegate>(sheet, host, std::move(items),
                                                             std::move(callback), std::move(tag)));
  sheet->showInView(host);
  return sheet;
}

std::shared_ptr<AlertView> showAlertWithTitle(std::string title, std::string message,
                                              const platform::Value& cancelButtonItem,
                                              std::vector<platform::Value> otherButtonItems,
                                              AlertCallback callback, std::any tag) {
  auto alert = std::make_shared<DelegateOwningAlertView>();
  alert->setTitle(std::move(title));
  alert->setMessage(std::move(message));
  for (const auto& item : otherButtonItems) alert->addButtonWithTitle(itemTitle(item));
  if (!cancelButtonItem.isNull()) {
    // The cancel button comes last for the same reason as in the action sheet: the other items
    // keep their own indexes.
    alert->setCancelButtonIndex(alert->addButtonWithTitle(itemTitle(cancelButtonItem)));
  }
  alert->ownDelegate(std::make_shared<UIAlertDelegate>(
      alert, cancelButtonItem, std::move(otherButtonItems), std::move(callback), std::move(tag)));
  alert->show();
  return alert;
}

std::shared_ptr<AlertView> showConfirmAlertWithTitle(std::string title, std::string message,
                                                     const platform::Value& cancelButtonItem,
                                                     const platform::Value& okButtonItem,
                                                     ConfirmAlertCallback callback, std::any tag) {
  AlertCallback answer;
  // An empty callback leaves the answer empty too. Wrapping it would give a callable that looks
  // usable and throws on the first tap.
  if (callback) {
    answer = [callback = std::move(callback)](AlertView& alert, const platform::Value&, int index,
                                              const std::any& tag) {
      // OK is the only other item and so button 0, with cancel as button 1: index 0 reports true
      // and index 1 false.
      callback(alert, index != alert.cancelButtonIndex(), tag);
    };
  }
  return showAlertWithTitle(std::move(title), std::move(message), cancelButtonItem, {okButtonItem},
                            std::move(answer), std::move(tag));
}

std::shared_ptr<AlertView> showSimpleAlertWithTitle(std::string title, std::string message,
                                                    const platform::Value& buttonItem,
                                                    SimpleAlertCallback callback, std::any tag) {
  AlertCallback answer;
  if (callback) {
    answer = [callback = std::move(callback)](AlertView& alert, const platform::Value&, int,
                                              const std::any& tag) { callback(alert, tag); };
  }
  // The null cancel item means that no cancel button is added, so the one button is an ordinary
  // item at index 0.
  return showAlertWithTitle(std::move(title), std::move(message), platform::Value(), {buttonItem},
                            std::move(answer), std::move(tag));
}

std::shared_ptr<AlertView> showSimpleAlertWithTitle(std::string title, std::string message) {
  // The third argument selects the overload with a callback, whose callback and tag default to
  // empty, so this does not call itself.
  return showSimpleAlertWithTitle(std::move(title), std::move(message), platform::Value("OK"));
}

std::shared_ptr<AlertView> showSimpleAlertWithMessage(std::string message) {
  return showSimpleAlertWithTitle("", std::move(message));
}

}  // namespace tidora
