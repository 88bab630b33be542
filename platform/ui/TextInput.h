// Keyboard focus for the views that edit text (text fields and text views): at most one of them
// edits at a time, as on the phone where the one keyboard serves the first responder. A view that
// wants to edit asks the one editing now to resign first; if that one refuses, nothing changes.
//
// The keyboard comes up when an input starts editing while none did, and goes down when the last
// one stops; moving from one input to another leaves it up. Each time the default centre hears
// the will-change-frame and the will-show (will-hide) notifications at once, and the
// did-change-frame and did-show (did-hide) ones kKeyboardAnimationDuration later on the main
// run loop, in that order, all with the object null and a userInfo
// dictionary holding the keyboard's frame at the end (a dictionary of "x", "y", "width" and
// "height", read it with keyboardFrameEnd), the animation's duration and its curve.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/OnScreenKeyboard.h"

namespace platform::ui {

class View;

inline constexpr char kKeyboardWillShowNotification[] = "UIKeyboardWillShowNotification";
inline constexpr char kKeyboardDidShowNotification[] = "UIKeyboardDidShowNotification";
inline constexpr char kKeyboardWillHideNotification[] = "UIKeyboardWillHideNotification";
inline constexpr char kKeyboardDidHideNotification[] = "UIKeyboardDidHideNotification";
inline constexpr char kKeyboardWillChangeFrameNotification[] =
    "UIKeyboardWillChangeFrameNotification";
inline constexpr char kKeyboardDidChangeFrameNotification[] =
    "UIKeyboardDidChangeFrameNotification";
inline constexpr char kKeyboardFrameEndUserInfoKey[] = "UIKeyboardFrameEndUserInfoKey";
inline constexpr char kKeyboardAnimationDurationUserInfoKey[] =
    "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr char kKeyboardAnimationCurveUserInfoKey[] = "UIKeyboardAnimationCurveUserInfoKey";

inline constexpr double kKeyboardAnimationDuration = 0.25;
// The curve number the phone's keyboard animated with.
inline constexpr int kKeyboardAnimationCurve = 7;

// The end frame in a keyboard notification's userInfo, in screen coordinates; nullopt when it
// has none.
std::optional<Rect> keyboardFrameEnd(const Value& userInfo);
// Whether the keyboard is up (some input edits, or a page's field does).
bool isKeyboardShown();
// The keyboard's frame on the screen while it is up, for the status bar's orientation now;
// nullopt while it is down.
std::optional<Rect> shownKeyboardFrame();
// A field in a web page starts (`editing`) or stops editing: the page's engine edits it, not one
// of the inputs below, but the one keyboard comes up and goes down for it all the same, with the
// same notifications. Nothing when the page's field already is in that state.
void setPageFieldEditing(bool editing);

class TextInput {
 public:
  virtual ~TextInput();

  // Gives up editing (asking the delegate first). True when the input no longer edits.
  virtual bool resignFirstResponder() = 0;

  // The input that edits now, as a view; null when none does.
  static std::shared_ptr<View> focusedView();

 protected:
  // Ends the editing without asking the delegate whether it may (it still hears that it ended).
  virtual void forceResign() = 0;

  // Makes this input (shown by `view`) the focused one after the current one resigns. False,
  // and nothing changes, when the current one refuses.
  bool takeFocus(const std::shared_ptr<View>& view);
  // Clears the focus if this input holds it.
  void releaseFocus();
  bool hasFocus() const;

 private:
  friend bool endEditing(View& root, bool force);
};

// Ends the editing of the focused input if it is `root` or lies in its tree (the phone's
// endEditing on a view). `force` ends it even if its delegate refuses. True when nothing in the
// tree edits afterwards.
bool endEditing(View& root, bool force);

}  // namespace platform::ui
