// A sheet of choices that slides up over a view: an optional title, a destructive button, other
// buttons and a cancel button. Like an alert it is a presented object, not part of a screen's
// tree: `showInView` puts it in the process-wide list of visible sheets (which keeps it alive
// until it is dismissed), and the user (or a test, or the app driver) answers it by button index
// through `answer`. While it is up it also covers its host view's window (or the key window) with
// its overlay (DialogOverlay.h), so a drawing of the window shows it and a tap on a button
// answers it.
//
// The delegate hears, in this order: willPresentActionSheet and didPresentActionSheet on
// `showInView`; on a tap, actionSheetClickedButtonAtIndex, actionSheetWillDismissWithButtonIndex,
// then actionSheetDidDismissWithButtonIndex. Sheets appear and vanish without animation here, so
// all of them arrive before the call returns. The delegate is read afresh before each callback.
// The toolkit never cancels a sheet on its own; `cancel` is the system's cancellation for a
// driver that wants one.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/PresentedDialog.h"

namespace platform::ui {

class ActionSheet;
class View;

enum class ActionSheetStyle {
  Automatic = -1,
  Default = 0,
  BlackTranslucent = 2,
  BlackOpaque = 1,
};

// What a sheet tells its owner. Every method is optional; actionSheetCancel is called only when
// respondsToActionSheetCancel answers true, because without it a cancellation counts as a tap on
// the cancel button.
class ActionSheetDelegate {
 public:
  virtual ~ActionSheetDelegate() = default;

  virtual void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int buttonIndex) {}
  virtual void willPresentActionSheet(ActionSheet& sheet) {}
  virtual void didPresentActionSheet(ActionSheet& sheet) {}
  virtual void actionSheetWillDismissWithButtonIndex(ActionSheet& sheet, int buttonIndex) {}
  virtual void actionSheetDidDismissWithButtonIndex(ActionSheet& sheet, int buttonIndex) {}

  virtual bool respondsToActionSheetCancel() const { return false; }
  virtual void actionSheetCancel(ActionSheet& sheet) {}
};

// Titles, buttons, answering, cancelling and the overlay work as PresentedDialog.h says; a
// sheet adds a destructive button, which is not one of the "other" buttons.
class ActionSheet : public PresentedDialog, public std::enable_shared_from_this<ActionSheet> {
 public:
  // A sheet with no title, no buttons and no delegate.
  ActionSheet();
  // Buttons in the phone's order: the destructive button first (index 0), then the other
  // titles, then the cancel button last. The delegate is not retained.
  ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
              std::optional<std::string> cancelButtonTitle,
              std::optional<std::string> destructiveButtonTitle,
              std::vector<std::string> otherButtonTitles = {});
  ~ActionSheet() override;

  // The delegate, or null when none is set or it is gone. Not retained.
  std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ActionSheetDelegate> delegate) { delegate_ = std::move(delegate); }
  ActionSheetStyle actionSheetStyle() const { return style_; }
  void setActionSheetStyle(ActionSheetStyle style) { style_ = style; }

  // -1 when there is none. Any value may be stored; an index that names no button matches no tap.
  int destructiveButtonIndex() const { return destructiveButtonIndex_; }
  void setDestructiveButtonIndex(int buttonIndex) { destructiveButtonIndex_ = buttonIndex; }

  // The view the sheet was shown in, or null (never shown, or the view is gone). Not retained.
  std::shared_ptr<View> hostView() const { return host_.lock(); }

  // Presents the sheet over `view` (null is allowed: the sheet then has no host): it joins
  // visibleSheets() (last) and the delegate hears willPresent and didPresent. Its overlay covers
  // the host view's window, else the key window. Showing a visible sheet again does nothing. The
  // sheet must be owned by a std::shared_ptr (std::make_shared); otherwise nothing happens.
  virtual void showInView(const std::shared_ptr<View>& view);

  // The sheets on screen, in the order they were shown (the last one is on top).
  static std::vector<std::shared_ptr<ActionSheet>> visibleSheets();

 private:
  std::shared_ptr<PresentedDialog> lockSelf() override { return weak_from_this().lock(); }
  std::shared_ptr<View> overlayHost() const override;
  void tellWillPresent() override;
  void tellDidPresent() override;
  void tellClicked(int buttonIndex) override;
  void tellWillDismiss(int buttonIndex) override;
  void tellDidDismiss(int buttonIndex) override;
  bool delegateTakesCancel() const override;
  void tellCancel() override;

  std::weak_ptr<ActionSheetDelegate> delegate_;
  ActionSheetStyle style_ = ActionSheetStyle::Automatic;
  std::weak_ptr<View> host_;
};

}  // namespace platform::ui
