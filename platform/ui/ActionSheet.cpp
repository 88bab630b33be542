#include "platform/ui/ActionSheet.h"

#include <algorithm>

#include "platform/ui/DialogOverlay.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

// The visible sheets, oldest first; holding them keeps a shown sheet alive after its owner has
// let go.
std::vector<std::shared_ptr<ActionSheet>>& visibleList() {
  static std::vector<std::shared_ptr<ActionSheet>> list;
  return list;
}

}  // namespace

ActionSheet::ActionSheet() = default;

ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                         std::optional<std::string> cancelButtonTitle,
                         std::optional<std::string> destructiveButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), delegate_(std::move(delegate)) {
  if (destructiveButtonTitle) {
    destructiveButtonIndex_ = addButtonWithTitle(std::move(*destructiveButtonTitle));
  }
  for (std::string& other : otherButtonTitles) addButtonWithTitle(std::move(other));
  if (cancelButtonTitle) cancelButtonIndex_ = addButtonWithTitle(std::move(*cancelButtonTitle));
}

ActionSheet::~ActionSheet() = default;

void ActionSheet::setTitle(std::string title) {
  title_ = std::move(title);
  if (overlay_) showOverlay();
}

int ActionSheet::addButtonWithTitle(std::string title) {
  buttons_.push_back(std::move(title));
  if (overlay_) showOverlay();
  return numberOfButtons() - 1;
}

void ActionSheet::showOverlay() {
  std::shared_ptr<View> host = overlay_ ? overlay_->superview() : nullptr;
  if (!host) {
    // Over the window of the view it was shown in, else over the key window.
    auto shownIn = hostView();
    host = shownIn && shownIn->window() ? shownIn->window() : Window::keyWindow();
  }
  if (overlay_) overlay_->removeFromSuperview();
  overlay_.reset();
  if (!host) return;
  DialogContent content{title_, "", buttons_, cancelButtonIndex_, destructiveButtonIndex_};
  std::weak_ptr<ActionSheet> weak = weak_from_this();
  overlay_ = makeDialogOverlay(DialogKind::Sheet, content, host->bounds(), [weak](int index) {
    if (auto sheet = weak.lock()) sheet->answer(index);
  });
  host->addSubview(overlay_);
}

std::optional<std::string> ActionSheet::buttonTitleAtIndex(int buttonIndex) const {
  if (buttonIndex < 0 || buttonIndex >= numberOfButtons()) return std::nullopt;
  return buttons_[buttonIndex];
}

int ActionSheet::firstOtherButtonIndex() const {
  for (int i = 0; i < numberOfButtons(); ++i) {
    if (i != cancelButtonIndex_ && i != destructiveButtonIndex_) return i;
  }
  return -1;
}

void ActionSheet::showInView(const std::shared_ptr<View>& view) {
  auto self = weak_from_this().lock();
  if (!self || state_ != State::Hidden) return;
  host_ = view;
  if (auto delegate = this->delegate()) delegate->willPresentActionSheet(*this);
  if (state_ != State::Hidden) return;  // willPresent showed it again
  state_ = State::Visible;
  visibleList().push_back(self);
  showOverlay();
  if (auto delegate = this->delegate()) delegate->didPresentActionSheet(*this);
}

void ActionSheet::dismissWithClickedButtonIndex(int buttonIndex, bool /*animated*/) {
  if (state_ != State::Visible) return;
  dismiss(buttonIndex);
}

bool ActionSheet::answer(int buttonIndex) {
  if (state_ != State::Visible || buttonIndex < 0 || buttonIndex >= numberOfButtons()) {
    return false;
  }
  auto self = shared_from_this();  // visible, so the list owns it
  if (auto delegate = this->delegate())
    delegate->actionSheetClickedButtonAtIndex(*this, buttonIndex);
  if (state_ == State::Visible) dismiss(buttonIndex);
  return true;
}

bool ActionSheet::cancel() {
  if (state_ != State::Visible) return false;
  auto self = shared_from_this();
  auto delegate = this->delegate();
  if (delegate && delegate->respondsToActionSheetCancel()) {
    delegate->actionSheetCancel(*this);
  } else if (delegate) {
    delegate->actionSheetClickedButtonAtIndex(*this, cancelButtonIndex_);
  }
  delegate.reset();
  if (state_ == State::Visible) dismiss(cancelButtonIndex_);
  return true;
}

void ActionSheet::dismiss(int buttonIndex) {
  // The list's reference goes before didDismiss, so hold one until the end of the callbacks.
  auto self = shared_from_this();
  state_ = State::Dismissing;
  if (auto delegate = this->delegate()) {
    delegate->actionSheetWillDismissWithButtonIndex(*this, buttonIndex);
  }
  state_ = State::Hidden;
  if (overlay_) overlay_->removeFromSuperview();
  overlay_.reset();
  auto& list = visibleList();
  list.erase(std::remove(list.begin(), list.end(), self), list.end());
  if (auto delegate = this->delegate()) {
    delegate->actionSheetDidDismissWithButtonIndex(*this, buttonIndex);
  }
}

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleSheets() {
  return visibleList();
}

}  // namespace platform::ui
