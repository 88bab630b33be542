/*
 * Keeps one record of the focused input and turns changes to it into keyboard notifications.
 * takeFocus makes the current input resign, stores the new one and posts a show; releaseFocus
 * clears the record and posts a hide. A page's field can hold the keyboard up as well, so each
 * side checks the other before posting. Code that calls the focused input gets it through
 * liveFocusedInput, which forgets an input whose view is gone.
 */
#include "platform/ui/TextInput.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace platform::ui {
namespace {

// The focused input, valid only while its view lives.
struct Focus {
  TextInput* input = nullptr;
  std::weak_ptr<View> view;
};

Focus& focus() {
  static Focus current;
  return current;
}

// True while one input hands the focus to another: the keyboard stays up.
bool& switchingInputs() {
  static bool switching = false;
  return switching;
}

// True while a web page's field edits (setPageFieldEditing).
bool& pageFieldEditing() {
  static bool editing = false;
  return editing;
}

// The owner of the delayed did-show / did-hide posts.
const char kKeyboardPoster = 0;

// Posts the will-pair at once and queues the did-pair. The queued block keeps its own copy of
// `info`, so both pairs report the same frame even if the status bar turns in between.
void postKeyboard(bool show) {
  const Rect screen = Screen::main().bounds();
  const Rect end = keyboardFrame(Application::shared().statusBarOrientation(),
                                 Size{screen.width(), screen.height()}, show);
  Value::Dictionary frame{
      {"x", end.minX()}, {"y", end.minY()}, {"width", end.width()}, {"height", end.height()}};
  const Value info(
      Value::Dictionary{{kKeyboardFrameEndUserInfoKey, Value(std::move(frame))},
                        {kKeyboardAnimationDurationUserInfoKey, kKeyboardAnimationDuration},
                        {kKeyboardAnimationCurveUserInfoKey, int64_t{kKeyboardAnimationCurve}}});
  // A did-show still pending when the keyboard turns back never comes.
  cancelPerformRequests(&kKeyboardPoster);
  NotificationCenter& center = NotificationCenter::defaultCenter();
  center.post(kKeyboardWillChangeFrameNotification, nullptr, info);
  center.post(show ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, nullptr, info);
  performAfterDelay(&kKeyboardPoster, kKeyboardAnimationDuration, [show, info] {
    NotificationCenter& later = NotificationCenter::defaultCenter();
    later.post(kKeyboardDidChangeFrameNotification, nullptr, info);
    later.post(show ? kKeyboardDidShowNotification : kKeyboardDidHideNotification, nullptr, info);
  });
}

TextInput* liveFocusedInput() {
  Focus& f = focus();
  // Clears the whole record once the view has expired, so the raw pointer is not handed out after
  // that.
  if (f.input && f.view.expired()) f = Focus{};
  return f.input;
}

}  // namespace

// All four numbers must be present; a single missing one gives nullopt rather than a partly filled
// rectangle.
std::optional<Rect> keyboardFrameEnd(const Value& userInfo) {
  const Value& frame = userInfo[kKeyboardFrameEndUserInfoKey];
  const auto x = frame["x"].asReal();
  const auto y = frame["y"].asReal();
  const auto width = frame["width"].asReal();
  const auto height = frame["height"].asReal();
  if (!x || !y || !width || !height) return std::nullopt;
  return Rect::make(*x, *y, *width, *height);
}

bool isKeyboardShown() {
  return liveFocusedInput() != nullptr || pageFieldEditing();
}

std::optional<Rect> shownKeyboardFrame() {
  if (!isKeyboardShown()) return std::nullopt;
  const Rect screen = Screen::main().bounds();
  return keyboardFrame(Application::shared().statusBarOrientation(),
                       Size{screen.width(), screen.height()}, true);
}

void setPageFieldEditing(bool editing) {
  if (pageFieldEditing() == editing) return;
  // The keyboard moves only when no input of ours keeps it up.
  const bool inputEditing = liveFocusedInput() != nullptr;
  // Stored before posting, so an observer that asks isKeyboardShown during the notification gets
  // the new state.
  pageFieldEditing() = editing;
  if (!inputEditing) postKeyboard(editing);
}

// releaseFocus calls no virtual method on this object, which matters because the derived part is
// already gone here.
TextInput::~TextInput() {
  releaseFocus();
}

std::shared_ptr<View> TextInput::focusedView() {
  return liveFocusedInput() ? focus().view.lock() : nullptr;
}

bool TextInput::takeFocus(const std::shared_ptr<View>& view) {
  TextInput* current = liveFocusedInput();
  if (current == this) return true;
  if (current) {
    // Resigning leads to releaseFocus, which would post a hide; the flag holds that back for the
    // length of the handover.
    switchingInputs() = true;
    const bool resigned = current->resignFirstResponder();
    switchingInputs() = false;
    if (!resigned) return false;
  }
  focus() = Focus{this, view};
  // `current` was read before the handover, so null means that no input was holding the keyboard
  // up.
  if (!current && !pageFieldEditing()) postKeyboard(true);
  return true;
}

void TextInput::releaseFocus() {
  // An input without the focus changes nothing, so destroying an idle field leaves another one's
  // editing alone.
  if (focus().input != this) return;
  focus() = Focus{};
  if (!switchingInputs() && !pageFieldEditing()) postKeyboard(false);
}

bool TextInput::hasFocus() const {
  return focus().input == this;
}

bool endEditing(View& root, bool force) {
  TextInput* current = liveFocusedInput();
  if (!current) return true;
  // The strong pointer keeps the view alive through the delegate's callbacks, so `current` can
  // still be used for forceResign after a refusal.
  const std::shared_ptr<View> view = focus().view.lock();
  if (!view || !view->isDescendantOfView(&root)) return true;
  if (current->resignFirstResponder()) return true;
  if (!force) return false;
  current->forceResign();
  return true;
}

}  // namespace platform::ui
