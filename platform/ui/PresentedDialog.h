// What alerts and action sheets share: a title, a tag and a list of buttons with a cancel index
// (and, for sheets, a destructive one), and the way a presented dialog lives. Showing one puts it
// in the process-wide list of visible dialogs, which keeps it alive until it is dismissed; the
// user (or a test, or the app driver) answers it by button index; while it is up it covers a
// window with its overlay (DialogOverlay.h). Dialogs appear and vanish without animation here,
// so every delegate callback arrives before the call that caused it returns.
//
// Each kind tells its own delegate through the hooks below; the delegate is read afresh before
// each callback, so a callback may hand the dialog to another delegate for the next one.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/DialogOverlay.h"

namespace platform::ui {

class View;

class PresentedDialog;

// What a dialog went through, for a watcher of the whole process's dialogs.
enum class DialogEvent {
  Shown,      // presented: it joined the visible list
  Answered,   // the user tapped a button (its index is given), before the owner hears of it
  Cancelled,  // the system cancelled it
  Dismissed,  // the app took it away itself with dismissWithClickedButtonIndex (index given)
};
// Told on the main thread as each event happens; the button index is -1 for Shown and Cancelled.
using DialogObserver =
    std::function<void(const PresentedDialog& dialog, DialogEvent event, int buttonIndex)>;

class PresentedDialog {
 public:
  virtual ~PresentedDialog();
  PresentedDialog(const PresentedDialog&) = delete;
  PresentedDialog& operator=(const PresentedDialog&) = delete;

  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }

  // Appends a button and answers its index. Buttons can be added while the dialog is visible.
  int addButtonWithTitle(std::string title);
  int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
  // The title of a button, or nullopt for an index out of range.
  std::optional<std::string> buttonTitleAtIndex(int buttonIndex) const;
  // -1 when the dialog has no cancel button. Any value may be stored; an index that names no
  // button simply matches no tap.
  int cancelButtonIndex() const { return cancelButtonIndex_; }
  void setCancelButtonIndex(int buttonIndex) { cancelButtonIndex_ = buttonIndex; }
  // The first button that is neither the cancel nor the destructive button, or -1.
  int firstOtherButtonIndex() const;

  DialogKind kind() const { return kind_; }
  // What the dialog shows: its title, message (alerts only), buttons and their roles.
  DialogContent content() const;

  // The dialogs of every kind on screen, in the order they were shown (the last one is on top).
  static std::vector<std::shared_ptr<PresentedDialog>> visible() { return visibleDialogs(); }
  // Installs the one process-wide watcher of dialogs (an empty function removes it). Main thread.
  static void setObserver(DialogObserver observer);

  // While the dialog is visible and there was a window to cover when it was shown: the view it
  // shows on top of that window (a dimming layer holding the dialog's buttons, which answer it
  // when tapped). Null otherwise.
  const std::shared_ptr<View>& overlayView() const { return overlay_; }

  // True from the presentation until the dismissal has taken the dialog off the screen (during
  // willDismiss it is still visible).
  bool isVisible() const { return state_ != State::Hidden; }

  // Dismisses a visible dialog as if button `buttonIndex` had been chosen, without a tap: the
  // delegate hears willDismiss and didDismiss with that index (any int is passed through), but
  // not clickedButtonAtIndex. Does nothing when the dialog is not visible or is being dismissed.
  void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

  // The user taps button `buttonIndex`: clickedButtonAtIndex, then (unless that callback
  // dismissed the dialog itself) the dismissal with the same index. Answers false, and nothing
  // happens, when the dialog is not visible (or already being dismissed), the index names no
  // button, or the kind refuses that button right now (mayAnswer).
  bool answer(int buttonIndex);

  // The system cancels a visible dialog: a delegate that takes cancellations hears it, then the
  // dismissal with cancelButtonIndex(); otherwise it counts as a tap on the cancel button
  // (clickedButtonAtIndex with cancelButtonIndex(), even when that is -1). False when the dialog
  // is not visible.
  bool cancel();

 protected:
  PresentedDialog(DialogKind kind, std::string title);

  // Shows the dialog: it joins the visible list (last), the delegate hears willPresent and
  // didPresent, and the overlay goes on overlayHost(). Does nothing when the dialog is visible
  // or is not owned by a std::shared_ptr.
  void present();
  // Rebuilds the overlay after a change to what it shows; nothing when there is none.
  void refreshOverlay();

  // The visible dialogs of one kind, in the order they were shown (the last one is on top).
  template <class Dialog>
  static std::vector<std::shared_ptr<Dialog>> visibleOfKind() {
    std::vector<std::shared_ptr<Dialog>> dialogs;
    for (const auto& shown : visibleDialogs()) {
      if (auto dialog = std::dynamic_pointer_cast<Dialog>(shown)) dialogs.push_back(dialog);
    }
    return dialogs;
  }

  int destructiveButtonIndex_ = -1;

 private:
  enum class State { Hidden, Visible, Dismissing };

  // This dialog, or null when no std::shared_ptr owns it.
  virtual std::shared_ptr<PresentedDialog> lockSelf() = 0;
  // Where the overlay goes now (it may be the one the current overlay is on), or null for none.
  virtual std::shared_ptr<View> overlayHost() const = 0;
  virtual std::string overlayMessage() const { return {}; }
  // False to refuse a tap on a button that exists (the kind's own enabling rule).
  virtual bool mayAnswer(int buttonIndex) { return true; }

  // The delegate callbacks, each a no-op when there is no delegate.
  virtual void tellWillPresent() = 0;
  virtual void tellDidPresent() = 0;
  virtual void tellClicked(int buttonIndex) = 0;
  virtual void tellWillDismiss(int buttonIndex) = 0;
  virtual void tellDidDismiss(int buttonIndex) = 0;
  // True when there is a delegate that takes cancellations itself (through tellCancel).
  virtual bool delegateTakesCancel() const = 0;
  virtual void tellCancel() = 0;

  static std::vector<std::shared_ptr<PresentedDialog>>& visibleDialogs();

  void dismiss(int buttonIndex);
  void showOverlay();

  const DialogKind kind_;
  std::string title_;
  int tag_ = 0;
  std::vector<std::string> buttons_;
  int cancelButtonIndex_ = -1;
  State state_ = State::Hidden;
  // While the owner hears of an answer or a cancellation.
  bool answering_ = false;
  std::shared_ptr<View> overlay_;
};

}  // namespace platform::ui
