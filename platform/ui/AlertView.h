// A modal alert: a title, a message, a row of buttons and, by style, up to two text fields. An
// alert is a presented object rather than a view in a screen's tree: `show` puts it in the
// process-wide list of visible alerts (which keeps it alive until it is dismissed), and the user
// (or a test, or the app driver) answers it by button index through `answer`. While it is up it
// also covers the key window with its overlay (DialogOverlay.h), so a drawing of the window shows
// it and a tap on one of its buttons answers it.
//
// The delegate hears, in this order: willPresentAlertView and didPresentAlertView on `show`;
// on a tap, alertViewClickedButtonAtIndex, alertViewWillDismissWithButtonIndex, then
// alertViewDidDismissWithButtonIndex. Alerts appear and vanish without animation here, so all of
// them arrive before `show` or `answer` returns. The delegate is read afresh before each
// callback, so a callback may hand the alert to another delegate for the next one.
//
// The toolkit never cancels an alert on its own: on a multitasking phone an alert stays up while
// the app is in the background and is still there when it returns. `cancel` is the system's
// cancellation for a driver that wants one.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

class AlertView;
class View;

enum class AlertViewStyle {
  Default,                // no text field
  SecureTextInput,        // one hidden-text field
  PlainTextInput,         // one plain field
  LoginAndPasswordInput,  // a login field, then a hidden password field
};

// What an alert tells its owner. Every method is optional; alertViewCancel is called only when
// respondsToAlertViewCancel answers true, because without it a cancellation counts as a tap on the
// cancel button.
class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;

  virtual void alertViewClickedButtonAtIndex(AlertView& alert, int buttonIndex) {}
  virtual void willPresentAlertView(AlertView& alert) {}
  virtual void didPresentAlertView(AlertView& alert) {}
  virtual void alertViewWillDismissWithButtonIndex(AlertView& alert, int buttonIndex) {}
  virtual void alertViewDidDismissWithButtonIndex(AlertView& alert, int buttonIndex) {}

  virtual bool respondsToAlertViewCancel() const { return false; }
  virtual void alertViewCancel(AlertView& alert) {}

  // Asked whenever the enabled state of the first other button matters (before a tap on it, and
  // by isFirstOtherButtonEnabled); true, the default, leaves it enabled.
  virtual bool alertViewShouldEnableFirstOtherButton(AlertView& alert) { return true; }
};

class AlertView : public std::enable_shared_from_this<AlertView> {
 public:
  // An alert with no title, no message, no buttons and no delegate.
  AlertView();
  // The cancel button, when given, is button 0; the other titles follow in order. The delegate
  // is not retained.
  AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
            std::optional<std::string> cancelButtonTitle,
            std::vector<std::string> otherButtonTitles = {});
  virtual ~AlertView();
  AlertView(const AlertView&) = delete;
  AlertView& operator=(const AlertView&) = delete;

  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  const std::string& message() const { return message_; }
  void setMessage(std::string message);
  // The delegate, or null when none is set or it is gone. Not retained.
  std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { delegate_ = std::move(delegate); }
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }

  // Appends a button and answers its index. Buttons can be added while the alert is visible.
  int addButtonWithTitle(std::string title);
  int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
  // The title of a button, or nullopt for an index out of range.
  std::optional<std::string> buttonTitleAtIndex(int buttonIndex) const;
  // -1 when the alert has no cancel button. Any value may be stored; an index that names no
  // button simply matches no tap.
  int cancelButtonIndex() const { return cancelButtonIndex_; }
  void setCancelButtonIndex(int buttonIndex) { cancelButtonIndex_ = buttonIndex; }
  // The first button that is not the cancel button, or -1 when there is none.
  int firstOtherButtonIndex() const;

  AlertViewStyle alertViewStyle() const { return style_; }
  // Changing the style makes fresh, empty text fields.
  void setAlertViewStyle(AlertViewStyle style);
  // How many text fields the style shows: 0, 1 or 2.
  int numberOfTextFields() const { return static_cast<int>(texts_.size()); }
  // The text typed in field `index`, or nullopt for a field the style does not have.
  std::optional<std::string> textAtIndex(int index) const;
  // Types into field `index`; false (and nothing changes) for a field the style does not have.
  bool setTextAtIndex(int index, std::string text);
  // False only when a delegate says the first other button should be disabled right now.
  bool isFirstOtherButtonEnabled();

  // While the alert is visible and there was a key window when it was shown: the view it shows on
  // top of that window (a dimming layer holding the alert's box, whose buttons answer it when
  // tapped). Null otherwise.
  const std::shared_ptr<View>& overlayView() const { return overlay_; }

  // True from `show` until the dismissal has taken the alert off the screen (during willDismiss
  // it is still visible).
  bool isVisible() const { return state_ != State::Hidden; }

  // Presents the alert: it joins visibleAlerts() (last) and the delegate hears willPresent and
  // didPresent. Showing a visible alert again does nothing. The alert must be owned by a
  // std::shared_ptr (std::make_shared); otherwise nothing happens. Subclasses that wrap the
  // presentation call AlertView::show().
  virtual void show();

  // Dismisses a visible alert as if button `buttonIndex` had been chosen, without a tap: the
  // delegate hears willDismiss and didDismiss with that index (any int is passed through), but
  // not clickedButtonAtIndex. Does nothing when the alert is not visible or is being dismissed.
  void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

  // The user taps button `buttonIndex`: clickedButtonAtIndex, then (unless that callback
  // dismissed the alert itself) the dismissal with the same index. Answers false, and nothing
  // happens, when the alert is not visible (or already being dismissed), the index names no
  // button, or the button is the first other button while it is disabled.
  bool answer(int buttonIndex);

  // The system cancels a visible alert: a delegate that responds to alertViewCancel hears it,
  // then the dismissal with cancelButtonIndex(); otherwise it counts as a tap on the cancel
  // button (clickedButtonAtIndex with cancelButtonIndex(), even when that is -1). False when
  // the alert is not visible.
  bool cancel();

  // The alerts on screen, in the order they were shown (the last one is on top).
  static std::vector<std::shared_ptr<AlertView>> visibleAlerts();

 private:
  enum class State { Hidden, Visible, Dismissing };

  void dismiss(int buttonIndex);
  // Puts the overlay on the key window (or rebuilds it there after a change).
  void showOverlay();

  std::string title_;
  std::string message_;
  std::weak_ptr<AlertViewDelegate> delegate_;
  int tag_ = 0;
  std::vector<std::string> buttons_;
  int cancelButtonIndex_ = -1;
  AlertViewStyle style_ = AlertViewStyle::Default;
  std::vector<std::string> texts_;
  State state_ = State::Hidden;
  std::shared_ptr<View> overlay_;
};

}  // namespace platform::ui
