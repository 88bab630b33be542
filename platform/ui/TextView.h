// A scrolling, multi-line text that the user may edit: text, font, colour, alignment, an
// editable flag and a delegate that may veto every change. The content size follows the text's
// wrapped height. The drivers typeText (a "\n" types a line break) and deleteBackward stand in
// for the keyboard.
//
// While it edits, the view keeps the caret's line in sight, as the phone's does: when editing
// starts (the keyboard comes up), as the text changes, when the selection moves and when the
// view changes size.
//
// What the user does is checked with the delegate first:
//  - start editing (only when editable): textViewShouldBeginEditing, textViewDidBeginEditing,
//    kTextViewTextDidBeginEditingNotification;
//  - each typed character (a grapheme cluster) and each backspace: shouldChangeTextInRange with
//    the UTF-16 range and the replacement; when allowed the text changes, then textViewDidChange
//    and kTextViewTextDidChangeNotification;
//  - end editing: textViewShouldEndEditing, textViewDidEndEditing,
//    kTextViewTextDidEndEditingNotification.
// Changes made by the program (setText) tell nobody.
//
// Main thread only. Identities held by std::shared_ptr; the delegate is held weakly.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextEditing.h"
#include "platform/ui/TextInput.h"

namespace platform::ui {

class TextView;

// Posted on the default centre with the text view (as a View pointer) as the object.
inline constexpr char kTextViewTextDidBeginEditingNotification[] =
    "UITextViewTextDidBeginEditingNotification";
inline constexpr char kTextViewTextDidChangeNotification[] = "UITextViewTextDidChangeNotification";
inline constexpr char kTextViewTextDidEndEditingNotification[] =
    "UITextViewTextDidEndEditingNotification";

// The screen's say over editing. Held weakly; every method is optional and allows by default.
// It is also the text view's scroll view delegate.
class TextViewDelegate : public ScrollViewDelegate {
 public:
  virtual bool textViewShouldBeginEditing(TextView& textView) { return true; }
  virtual void textViewDidBeginEditing(TextView& textView) {}
  virtual bool textViewShouldEndEditing(TextView& textView) { return true; }
  virtual void textViewDidEndEditing(TextView& textView) {}
  // `range` counts UTF-16 units of the current text.
  virtual bool shouldChangeTextInRange(TextView& textView, TextRange range,
                                       const std::string& replacement) {
    return true;
  }
  virtual void textViewDidChange(TextView& textView) {}
};

class TextView : public ScrollView, public TextInput {
 public:
  // The room between the bounds and the text.
  static constexpr double kTextInset = 8;

  explicit TextView(const Rect& frame = Rect{});
  ~TextView() override;

  const std::string& text() const { return text_; }
  // Replaces the text and puts the cursor at its end; tells nobody. Ill-formed UTF-8 is
  // repaired.
  void setText(const std::string& text);
  // The system font of 12 points by default, as on the phone.
  const Font& font() const;
  void setFont(const Font& font);
  const Color& textColor() const;
  void setTextColor(const Color& color);
  TextAlignment textAlignment() const;
  void setTextAlignment(TextAlignment alignment);
  // Editable by default; a text view that is not never starts editing, and one that stops being
  // editable while editing ends it.
  bool isEditable() const { return editable_; }
  void setEditable(bool editable);

  // The selection (the cursor when its length is 0), in UTF-16 units.
  TextRange selectedRange() const { return selection_; }
  // Clamped to the text; a range that would split a character is refused (false).
  bool setSelectedRange(TextRange range);

  std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
  // Also the scroll view delegate.
  void setDelegate(std::weak_ptr<TextViewDelegate> delegate);

  bool isEditing() const { return editing_; }
  bool isFirstResponder() const override { return editing_; }
  bool canBecomeFirstResponder() const override { return editable_; }
  // Starts editing, resigning the input that edits now. True when the view edits afterwards.
  bool becomeFirstResponder() override;
  // Stops editing; true when the view no longer edits, false when the delegate refuses.
  bool resignFirstResponder() override;

  // Types the text character by character at the selection, starting editing first if needed.
  // Answers how many characters the delegate let in.
  size_t typeText(const std::string& text);
  // Deletes the selection, or the character before the cursor. False when there is nothing to
  // delete, the view does not edit, or the delegate refuses.
  bool deleteBackward();

  void layoutSubviews() override;
  void boundsSizeDidChange(Size oldSize) override;
  // A tap starts editing.
  void touchesEnded(const TouchSet& touches, const Event& event) override;

 protected:
  void forceResign() override;

 private:
  bool edit(TextRange range, const std::string& replacement);
  void endEditingNow();
  void textDidChange();
  // Scrolls just enough for the caret's line, with the insets' room around it, to show.
  void scrollToCaret();
  void post(const char* name);

  std::string text_;
  bool editable_ = true;
  TextRange selection_;
  bool editing_ = false;
  std::weak_ptr<TextViewDelegate> delegate_;
  std::shared_ptr<Label> display_;
};

}  // namespace platform::ui
