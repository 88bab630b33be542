// Keyboard focus for the views that edit text (text fields and text views): at most one of them
// edits at a time, as on the phone where the one keyboard serves the first responder. A view that
// wants to edit asks the one editing now to resign first; if that one refuses, nothing changes.
//
// Main thread only.
#pragma once

#include <memory>

namespace platform::ui {

class View;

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
