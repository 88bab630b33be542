/*
 * Builds a sheet's buttons, picks the view its overlay goes over and turns the steps of the shared
 * dialog code into delegate calls. showInView stores the host before it calls present(), because
 * overlayHost derives the window from it. Each tell method locks the weakly held delegate anew,
 * which keeps it alive during the call and makes the step silent once it is gone.
 */
#include "platform/ui/ActionSheet.h"

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::ui {

ActionSheet::ActionSheet() : PresentedDialog(DialogKind::Sheet, "") {}

ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                         std::optional<std::string> cancelButtonTitle,
                         std::optional<std::string> destructiveButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : PresentedDialog(DialogKind::Sheet, std::move(title)), delegate_(std::move(delegate)) {
  // The order of the adds fixes the indices: a destructive title, two others and a cancel title
  // get 0, 1, 2 and 3. A missing title takes no index, so those after it move up.
  if (destructiveButtonTitle) {
    destructiveButtonIndex_ = addButtonWithTitle(std::move(*destructiveButtonTitle));
  }
  for (std::string& other : otherButtonTitles) addButtonWithTitle(std::move(other));
  if (cancelButtonTitle) setCancelButtonIndex(addButtonWithTitle(std::move(*cancelButtonTitle)));
}

ActionSheet::~ActionSheet() = default;

std::shared_ptr<View> ActionSheet::overlayHost() const {
  // An overlay that already has a parent stays with it, whatever has become of the host view
  // since.
  std::shared_ptr<View> host = overlayView() ? overlayView()->superview() : nullptr;
  if (host) return host;
  // Over the window of the view it was shown in, else over the key window.
  auto shownIn = hostView();
  return shownIn && shownIn->window() ? shownIn->window() : Window::keyWindow();
}

void ActionSheet::showInView(const std::shared_ptr<View>& view) {
  // Both checks come before host_ is stored, so a second call on a visible sheet leaves its host
  // as it was.
  if (!lockSelf() || isVisible()) return;
  host_ = view;
  present();
}

void ActionSheet::tellWillPresent() {
  if (auto delegate = this->delegate()) delegate->willPresentActionSheet(*this);
}

void ActionSheet::tellDidPresent() {
  if (auto delegate = this->delegate()) delegate->didPresentActionSheet(*this);
}

void ActionSheet::tellClicked(int buttonIndex) {
  if (auto delegate = this->delegate())
    delegate->actionSheetClickedButtonAtIndex(*this, buttonIndex);
}

void ActionSheet::tellWillDismiss(int buttonIndex) {
  if (auto delegate = this->delegate())
    delegate->actionSheetWillDismissWithButtonIndex(*this, buttonIndex);
}

void ActionSheet::tellDidDismiss(int buttonIndex) {
  if (auto delegate = this->delegate())
    delegate->actionSheetDidDismissWithButtonIndex(*this, buttonIndex);
}

bool ActionSheet::delegateTakesCancel() const {
  auto delegate = this->delegate();
  // A delegate that is gone counts as one that does not handle cancelling.
  return delegate && delegate->respondsToActionSheetCancel();
}

void ActionSheet::tellCancel() {
  if (auto delegate = this->delegate()) delegate->actionSheetCancel(*this);
}

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleSheets() {
  return visibleOfKind<ActionSheet>();
}

}  // namespace platform::ui
