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

#include "platform/ui/PresentedDialog.h"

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

// Titles, buttons, answering, cancelling and the overlay work as PresentedDialog.h says; an
// alert has no destructive button, and refuses a tap on its first other button while the
// delegate has that button disabled.
class AlertView : public PresentedDialog, public std::enable_shared_from_this<AlertView> {
 public:
  // An alert with no title, no message, no buttons and no delegate.
  AlertView();
  // The cancel button, when given, is button 0; the other titles follow in order. The delegate
  // is not retained.
  AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
            std::optional<std::string> cancelButtonTitle,
            std::vector<std::string> otherButtonTitles = {});
  ~AlertView() override;

  const std::string& message() const { return message_; }
  void setMessage(std::string message);
  // The delegate, or null when none is set or it is gone. Not retained.
  std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { delegate_ = std::move(delegate); }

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

  // Presents the alert: it joins visibleAlerts() (last), the delegate hears willPresent and
  // didPresent, and its overlay covers the key window. Showing a visible alert again does
  // nothing. The alert must be owned by a std::shared_ptr (std::make_shared); otherwise nothing
  // happens. Subclasses that wrap the presentation call AlertView::show().
  virtual void show();

  // The alerts on screen, in the order they were shown (the last one is on top).
  static std::vector<std::shared_ptr<AlertView>> visibleAlerts();

 private:
  std::shared_ptr<PresentedDialog> lockSelf() override { return weak_from_this().lock(); }
  std::shared_ptr<View> overlayHost() const override;
  std::string overlayMessage() const override { return message_; }
  bool mayAnswer(int buttonIndex) override;
  void tellWillPresent() override;
  void tellDidPresent() override;
  void tellClicked(int buttonIndex) override;
  void tellWillDismiss(int buttonIndex) override;
  void tellDidDismiss(int buttonIndex) override;
  bool delegateTakesCancel() const override;
  void tellCancel() override;

  std::string message_;
  std::weak_ptr<AlertViewDelegate> delegate_;
  AlertViewStyle style_ = AlertViewStyle::Default;
  std::vector<std::string> texts_;
};

}  // namespace platform::ui
