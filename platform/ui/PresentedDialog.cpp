#include "platform/ui/PresentedDialog.h"

#include <algorithm>

#include "platform/ui/View.h"

namespace platform::ui {
namespace {

DialogObserver& observer() {
  static DialogObserver installed;
  return installed;
}

void tell(const PresentedDialog& dialog, DialogEvent event, int buttonIndex) {
  // A copy: the watcher may replace itself.
  if (const DialogObserver watcher = observer()) watcher(dialog, event, buttonIndex);
}

}  // namespace

void PresentedDialog::setObserver(DialogObserver watcher) {
  observer() = std::move(watcher);
}

DialogContent PresentedDialog::content() const {
  return DialogContent{title_, overlayMessage(), buttons_, cancelButtonIndex_,
                       destructiveButtonIndex_};
}

PresentedDialog::PresentedDialog(DialogKind kind, std::string title)
    : kind_(kind), title_(std::move(title)) {}

PresentedDialog::~PresentedDialog() = default;

// The visible dialogs of every kind, oldest first. Holding them here is what keeps a shown dialog
// alive after its owner has let go, as the phone's window server did.
std::vector<std::shared_ptr<PresentedDialog>>& PresentedDialog::visibleDialogs() {
  static std::vector<std::shared_ptr<PresentedDialog>> list;
  return list;
}

void PresentedDialog::setTitle(std::string title) {
  title_ = std::move(title);
  refreshOverlay();
}

int PresentedDialog::addButtonWithTitle(std::string title) {
  buttons_.push_back(std::move(title));
  refreshOverlay();
  return numberOfButtons() - 1;
}

std::optional<std::string> PresentedDialog::buttonTitleAtIndex(int buttonIndex) const {
  if (buttonIndex < 0 || buttonIndex >= numberOfButtons()) return std::nullopt;
  return buttons_[buttonIndex];
}

int PresentedDialog::firstOtherButtonIndex() const {
  for (int i = 0; i < numberOfButtons(); ++i) {
    if (i != cancelButtonIndex_ && i != destructiveButtonIndex_) return i;
  }
  return -1;
}

void PresentedDialog::refreshOverlay() {
  if (overlay_) showOverlay();
}

void PresentedDialog::showOverlay() {
  std::shared_ptr<View> host = overlayHost();
  if (overlay_) overlay_->removeFromSuperview();
  overlay_.reset();
  if (!host) return;
  const DialogContent shown = content();
  std::weak_ptr<PresentedDialog> weak = lockSelf();
  overlay_ = makeDialogOverlay(kind_, shown, host->bounds(), [weak](int index) {
    if (auto dialog = weak.lock()) dialog->answer(index);
  });
  host->addSubview(overlay_);
}

void PresentedDialog::present() {
  auto self = lockSelf();
  if (!self || state_ != State::Hidden) return;
  tellWillPresent();
  if (state_ != State::Hidden) return;  // willPresent showed it again
  state_ = State::Visible;
  visibleDialogs().push_back(self);
  showOverlay();
  tell(*this, DialogEvent::Shown, -1);
  tellDidPresent();
}

void PresentedDialog::dismissWithClickedButtonIndex(int buttonIndex, bool /*animated*/) {
  if (state_ != State::Visible) return;
  if (!answering_) tell(*this, DialogEvent::Dismissed, buttonIndex);
  dismiss(buttonIndex);
}

bool PresentedDialog::answer(int buttonIndex) {
  if (state_ != State::Visible || buttonIndex < 0 || buttonIndex >= numberOfButtons()) {
    return false;
  }
  if (!mayAnswer(buttonIndex)) return false;
  auto self = lockSelf();  // visible, so the list owns it
  tell(*this, DialogEvent::Answered, buttonIndex);
  // The owner's answer may take the dialog away itself; that is still this answer.
  answering_ = true;
  tellClicked(buttonIndex);
  answering_ = false;
  if (state_ == State::Visible) dismiss(buttonIndex);
  return true;
}

bool PresentedDialog::cancel() {
  if (state_ != State::Visible) return false;
  auto self = lockSelf();
  tell(*this, DialogEvent::Cancelled, -1);
  answering_ = true;
  if (delegateTakesCancel()) {
    tellCancel();
  } else {
    tellClicked(cancelButtonIndex_);
  }
  answering_ = false;
  if (state_ == State::Visible) dismiss(cancelButtonIndex_);
  return true;
}

void PresentedDialog::dismiss(int buttonIndex) {
  // The list's reference goes before didDismiss, so hold one until the end of the callbacks.
  auto self = lockSelf();
  state_ = State::Dismissing;
  tellWillDismiss(buttonIndex);
  state_ = State::Hidden;
  if (overlay_) overlay_->removeFromSuperview();
  overlay_.reset();
  auto& list = visibleDialogs();
  list.erase(std::remove(list.begin(), list.end(), self), list.end());
  tellDidDismiss(buttonIndex);
}

}  // namespace platform::ui
