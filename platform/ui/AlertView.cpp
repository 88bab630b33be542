/*
 * Fills in what PresentedDialog leaves open for alerts: where the overlay goes, which buttons may
 * be answered and how each step reaches the delegate. The base class drives the order, and the
 * tell functions here turn its steps into delegate calls. Text fields exist as a vector of strings
 * sized by the style, so the vector's length is also the field count.
 */
#include "platform/ui/AlertView.h"

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

int textFieldCount(AlertViewStyle style) {
  switch (style) {
    case AlertViewStyle::Default:
      return 0;
    case AlertViewStyle::SecureTextInput:
    case AlertViewStyle::PlainTextInput:
      return 1;
    case AlertViewStyle::LoginAndPasswordInput:
      return 2;
  }
  return 0;
}

}  // namespace

AlertView::AlertView() : PresentedDialog(DialogKind::Alert, "") {}

AlertView::AlertView(std::string title, std::string message,
                     std::weak_ptr<AlertViewDelegate> delegate,
                     std::optional<std::string> cancelButtonTitle,
                     std::vector<std::string> otherButtonTitles)
    : PresentedDialog(DialogKind::Alert, std::move(title)),
      message_(std::move(message)),
      delegate_(std::move(delegate)) {
  // The cancel button is added first so that it takes index 0: "Cancel" with "A" and "B" gives 0,
  // 1 and 2.
  if (cancelButtonTitle) setCancelButtonIndex(addButtonWithTitle(std::move(*cancelButtonTitle)));
  for (std::string& other : otherButtonTitles) addButtonWithTitle(std::move(other));
}

AlertView::~AlertView() = default;

void AlertView::setMessage(std::string message) {
  message_ = std::move(message);
  refreshOverlay();
}

std::shared_ptr<View> AlertView::overlayHost() const {
  // An overlay already up stays with its present superview even if another window has become key
  // since.
  return overlayView() ? overlayView()->superview() : Window::keyWindow();
}

void AlertView::setAlertViewStyle(AlertViewStyle style) {
  style_ = style;
  // Replaces the strings even when the style is the same, so typed text is lost.
  texts_.assign(textFieldCount(style), std::string());
}

std::optional<std::string> AlertView::textAtIndex(int index) const {
  // The vector's own indexing is unchecked, so the range is tested first.
  if (index < 0 || index >= numberOfTextFields()) return std::nullopt;
  return texts_[index];
}

bool AlertView::setTextAtIndex(int index, std::string text) {
  if (index < 0 || index >= numberOfTextFields()) return false;
  texts_[index] = std::move(text);
  return true;
}

bool AlertView::isFirstOtherButtonEnabled() {
  auto self = weak_from_this().lock();  // the delegate may drop the last outside reference
  if (auto delegate = this->delegate())
    return delegate->alertViewShouldEnableFirstOtherButton(*this);
  return true;
}

bool AlertView::mayAnswer(int buttonIndex) {
  // The delegate is consulted for the first other button alone; the comparison short-circuits for
  // the rest.
  return buttonIndex != firstOtherButtonIndex() || isFirstOtherButtonEnabled();
}

void AlertView::show() {
  present();
}

void AlertView::tellWillPresent() {
  // The local shared pointer keeps the delegate alive through the call, even if the callback
  // replaces it.
  if (auto delegate = this->delegate()) delegate->willPresentAlertView(*this);
}

void AlertView::tellDidPresent() {
  if (auto delegate = this->delegate()) delegate->didPresentAlertView(*this);
}

void AlertView::tellClicked(int buttonIndex) {
  if (auto delegate = this->delegate()) delegate->alertViewClickedButtonAtIndex(*this, buttonIndex);
}

void AlertView::tellWillDismiss(int buttonIndex) {
  if (auto delegate = this->delegate())
    delegate->alertViewWillDismissWithButtonIndex(*this, buttonIndex);
}

void AlertView::tellDidDismiss(int buttonIndex) {
  if (auto delegate = this->delegate())
    delegate->alertViewDidDismissWithButtonIndex(*this, buttonIndex);
}

bool AlertView::delegateTakesCancel() const {
  auto delegate = this->delegate();
  // Having no delegate counts as not handling cancellation.
  return delegate && delegate->respondsToAlertViewCancel();
}

void AlertView::tellCancel() {
  if (auto delegate = this->delegate()) delegate->alertViewCancel(*this);
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() {
  return visibleOfKind<AlertView>();
}

}  // namespace platform::ui
