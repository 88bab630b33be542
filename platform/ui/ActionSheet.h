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

class ActionSheet : public std::enable_shared_from_this<ActionSheet> {
 public:
  // A sheet with no title, no buttons and no delegate.
  ActionSheet();
  // Buttons in the phone's order: the destructive button first (index 0), then the other
  // titles, then the cancel button last. The delegate is not retained.
  ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
              std::optional<std::string> cancelButtonTitle,
              std::optional<std::string> destructiveButtonTitle,
              std::vector<std::string> otherButtonTitles = {});
  virtual ~ActionSheet();
  ActionSheet(const ActionSheet&) = delete;
  ActionSheet& operator=(const ActionSheet&) = delete;

  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  // The delegate, or null when none is set or it is gone. Not retained.
  std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ActionSheetDelegate> delegate) { delegate_ = std::move(delegate); }
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  ActionSheetStyle actionSheetStyle() const { return style_; }
  void setActionSheetStyle(ActionSheetStyle style) { style_ = style; }

  // Appends a button and answers its index.
  int addButtonWithTitle(std::string title);
  int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
  // The title of a button, or nullopt for an index out of range.
  std::optional<std::string> buttonTitleAtIndex(int buttonIndex) const;
  // -1 when there is none. Any value may be stored; an index that names no button matches no tap.
  int cancelButtonIndex() const { return cancelButtonIndex_; }
  void setCancelButtonIndex(int buttonIndex) { cancelButtonIndex_ = buttonIndex; }
  int destructiveButtonIndex() const { return destructiveButtonIndex_; }
  void setDestructiveButtonIndex(int buttonIndex) { destructiveButtonIndex_ = buttonIndex; }
  // The first button that is neither the cancel nor the destructive button, or -1.
  int firstOtherButtonIndex() const;

  // While the sheet is visible and there was a window when it was shown (the host view's, else
  // the key window): the view it shows on top of that window (a dimming layer holding the sheet's
  // panel, whose buttons answer it when tapped). Null otherwise.
  const std::shared_ptr<View>& overlayView() const { return overlay_; }

  // True from the presentation until the dismissal has taken the sheet off the screen (during
  // willDismiss it is still visible).
  bool isVisible() const { return state_ != State::Hidden; }
  // The view the sheet was shown in, or null (never shown, or the view is gone). Not retained.
  std::shared_ptr<View> hostView() const { return host_.lock(); }

  // Presents the sheet over `view` (null is allowed: the sheet then has no host): it joins
  // visibleSheets() (last) and the delegate hears willPresent and didPresent. Showing a visible
  // sheet again does nothing. The sheet must be owned by a std::shared_ptr (std::make_shared);
  // otherwise nothing happens.
  virtual void showInView(const std::shared_ptr<View>& view);

  // Dismisses a visible sheet as if button `buttonIndex` had been chosen, without a tap: the
  // delegate hears willDismiss and didDismiss with that index, but not clickedButtonAtIndex.
  // Does nothing when the sheet is not visible or is being dismissed.
  void dismissWithClickedButtonIndex(int buttonIndex, bool animated);

  // The user taps button `buttonIndex`: clickedButtonAtIndex, then (unless that callback
  // dismissed the sheet itself) the dismissal with the same index. False, and nothing happens,
  // when the sheet is not visible (or already being dismissed) or the index names no button.
  bool answer(int buttonIndex);

  // The system cancels a visible sheet: a delegate that responds to actionSheetCancel hears it,
  // then the dismissal with cancelButtonIndex(); otherwise it counts as a tap on the cancel
  // button (clickedButtonAtIndex with cancelButtonIndex(), even when that is -1). False when
  // the sheet is not visible.
  bool cancel();

  // The sheets on screen, in the order they were shown (the last one is on top).
  static std::vector<std::shared_ptr<ActionSheet>> visibleSheets();

 private:
  enum class State { Hidden, Visible, Dismissing };

  void dismiss(int buttonIndex);
  // Puts the overlay on the key window (or rebuilds it there after a change).
  void showOverlay();

  std::string title_;
  std::weak_ptr<ActionSheetDelegate> delegate_;
  int tag_ = 0;
  ActionSheetStyle style_ = ActionSheetStyle::Automatic;
  std::vector<std::string> buttons_;
  int cancelButtonIndex_ = -1;
  int destructiveButtonIndex_ = -1;
  std::weak_ptr<View> host_;
  State state_ = State::Hidden;
  std::shared_ptr<View> overlay_;
};

}  // namespace platform::ui
