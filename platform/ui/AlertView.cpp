#include "platform/ui/AlertView.h"

#include <algorithm>

#include "platform/ui/DialogOverlay.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

// The visible alerts, oldest first. Holding them here is what keeps a shown alert alive after
// its owner has let go, as the phone's window server did.
std::vector<std::shared_ptr<AlertView>>& visibleList() {
  static std::vector<std::shared_ptr<AlertView>> list;
  return list;
}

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

AlertView::AlertView() = default;

AlertView::AlertView(std::string title, std::string message,
                     std::weak_ptr<AlertViewDelegate> delegate,
                     std::optional<std::string> cancelButtonTitle,
                     std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), message_(std::move(message)), delegate_(std::move(delegate)) {
  if (cancelButtonTitle) cancelButtonIndex_ = addButtonWithTitle(std::move(*cancelButtonTitle));
  for (std::string& other : otherButtonTitles) addButtonWithTitle(std::move(other));
}

AlertView::~AlertView() = default;

void AlertView::setTitle(std::string title) {
  title_ = std::move(title);
  if (overlay_) showOverlay();
}

void AlertView::setMessage(std::string message) {
  message_ = std::move(message);
  if (overlay_) showOverlay();
}

int AlertView::addButtonWithTitle(std::string title) {
  buttons_.push_back(std::move(title));
  if (overlay_) showOverlay();
  return numberOfButtons() - 1;
}

void AlertView::showOverlay() {
  std::shared_ptr<View> host = overlay_ ? overlay_->superview() : Window::keyWindow();
  if (overlay_) overlay_->removeFromSuperview();
  overlay_.reset();
  if (!host) return;
  DialogContent content{title_, message_, buttons_, cancelButtonIndex_, -1};
  std::weak_ptr<AlertView> weak = weak_from_this();
  overlay_ = makeDialogOverlay(DialogKind::Alert, content, host->bounds(), [weak](int index) {
    if (auto alert = weak.lock()) alert->answer(index);
  });
  host->addSubview(overlay_);
}

std::optional<std::string> AlertView::buttonTitleAtIndex(int buttonIndex) const {
  if (buttonIndex < 0 || buttonIndex >= numberOfButtons()) return std::nullopt;
  return buttons_[buttonIndex];
}

int AlertView::firstOtherButtonIndex() const {
  for (int i = 0; i < numberOfButtons(); ++i) {
    if (i != cancelButtonIndex_) return i;
  }
  return -1;
}

void AlertView::setAlertViewStyle(AlertViewStyle style) {
  style_ = style;
  texts_.assign(textFieldCount(style), std::string());
}

std::optional<std::string> AlertView::textAtIndex(int index) const {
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

void AlertView::show() {
  auto self = weak_from_this().lock();
  if (!self || state_ != State::Hidden) return;
  if (auto delegate = this->delegate()) delegate->willPresentAlertView(*this);
  if (state_ != State::Hidden) return;  // willPresent showed it again
  state_ = State::Visible;
  visibleList().push_back(self);
  showOverlay();
  if (auto delegate = this->delegate()) delegate->didPresentAlertView(*this);
}

void AlertView::dismissWithClickedButtonIndex(int buttonIndex, bool /*animated*/) {
  if (state_ != State::Visible) return;
  dismiss(buttonIndex);
}

bool AlertView::answer(int buttonIndex) {
  if (state_ != State::Visible || buttonIndex < 0 || buttonIndex >= numberOfButtons()) {
    return false;
  }
  if (buttonIndex == firstOtherButtonIndex() && !isFirstOtherButtonEnabled()) return false;
  auto self = shared_from_this();  // visible, so the list owns it
  if (auto delegate = this->delegate()) delegate->alertViewClickedButtonAtIndex(*this, buttonIndex);
  if (state_ == State::Visible) dismiss(buttonIndex);
  return true;
}

bool AlertView::cancel() {
  if (state_ != State::Visible) return false;
  auto self = shared_from_this();
  auto delegate = this->delegate();
  if (delegate && delegate->respondsToAlertViewCancel()) {
    delegate->alertViewCancel(*this);
  } else if (delegate) {
    delegate->alertViewClickedButtonAtIndex(*this, cancelButtonIndex_);
  }
  delegate.reset();
  if (state_ == State::Visible) dismiss(cancelButtonIndex_);
  return true;
}

void AlertView::dismiss(int buttonIndex) {
  // The list's reference goes before didDismiss, so hold one until the end of the callbacks.
  auto self = shared_from_this();
  state_ = State::Dismissing;
  if (auto delegate = this->delegate()) {
    delegate->alertViewWillDismissWithButtonIndex(*this, buttonIndex);
  }
  state_ = State::Hidden;
  if (overlay_) overlay_->removeFromSuperview();
  overlay_.reset();
  auto& list = visibleList();
  list.erase(std::remove(list.begin(), list.end(), self), list.end());
  if (auto delegate = this->delegate()) {
    delegate->alertViewDidDismissWithButtonIndex(*this, buttonIndex);
  }
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() {
  return visibleList();
}

}  // namespace platform::ui
