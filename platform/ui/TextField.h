// A one-line editable text: text and placeholder, font, colour, alignment, border, clear
// button, keyboard and return-key kinds, secure entry, and a delegate that may veto every
// change. Tapping the field starts editing; the drivers typeText, deleteBackward, pressReturn
// and tapClearButton stand in for the keyboard.
//
// What the user does is checked with the delegate first, as on the phone:
//  - start editing: textFieldShouldBeginEditing, then textFieldDidBeginEditing, EditingDidBegin
//    actions and kTextFieldTextDidBeginEditingNotification;
//  - each typed character (a grapheme cluster: an emoji is one key press) and each backspace:
//    shouldChangeCharactersInRange with the UTF-16 range it replaces and the replacement; when
//    allowed the text changes, then EditingChanged actions and kTextFieldTextDidChangeNotification;
//  - return: textFieldShouldReturn; when it answers true, EditingDidEndOnExit actions run (the
//    field keeps editing unless someone resigns it, as delegates usually do);
//  - end editing: textFieldShouldEndEditing, then textFieldDidEndEditing, EditingDidEnd actions
//    and kTextFieldTextDidEndEditingNotification.
// Changes made by the program (setText) tell nobody.
//
// Main thread only. Identities held by std::shared_ptr; the delegate is held weakly.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextEditing.h"
#include "platform/ui/TextInput.h"

namespace platform::ui {

class TextField;

// Posted on the default centre with the field as the object.
inline constexpr char kTextFieldTextDidBeginEditingNotification[] =
    "UITextFieldTextDidBeginEditingNotification";
inline constexpr char kTextFieldTextDidChangeNotification[] =
    "UITextFieldTextDidChangeNotification";
inline constexpr char kTextFieldTextDidEndEditingNotification[] =
    "UITextFieldTextDidEndEditingNotification";

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class KeyboardType {
  Default,
  ASCIICapable,
  NumbersAndPunctuation,
  URL,
  NumberPad,
  PhonePad,
  NamePhonePad,
  EmailAddress,
  DecimalPad,
};
// In the phone's order: the two search keys branded for web portals there are plain search keys
// here.
enum class ReturnKeyType {
  Default, Go, WebSearch, Join, Next, Route, Search, Send, PortalSearch, Done
};

// The screen's say over editing. Held weakly; every method is optional and allows by default.
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField& textField) { return true; }
  virtual void textFieldDidBeginEditing(TextField& textField) {}
  virtual bool textFieldShouldEndEditing(TextField& textField) { return true; }
  virtual void textFieldDidEndEditing(TextField& textField) {}
  // `range` counts UTF-16 units of the current text (see platform Strings helpers).
  virtual bool shouldChangeCharactersInRange(TextField& textField, TextRange range,
                                             const std::string& replacement) {
    return true;
  }
  virtual bool textFieldShouldClear(TextField& textField) { return true; }
  virtual bool textFieldShouldReturn(TextField& textField) { return true; }
};

class TextField : public Control, public TextInput {
 public:
  explicit TextField(const Rect& frame = Rect{});
  ~TextField() override;

  const std::string& text() const { return text_; }
  // Replaces the text and puts the cursor at its end; tells nobody. Ill-formed UTF-8 is
  // repaired.
  void setText(const std::string& text);
  // Shown in grey while the text is empty.
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(const std::string& placeholder);
  // The system font of 17 points by default.
  const Font& font() const { return font_; }
  void setFont(const Font& font);
  // Black by default.
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& color);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment);
  TextBorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(TextBorderStyle style);
  TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
  void setClearButtonMode(TextFieldViewMode mode);
  // Whether the clear button shows now (by its mode, the editing state and a non-empty text).
  bool isClearButtonVisible() const;
  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
  ReturnKeyType returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
  // Drawn as one bullet per character.
  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool secure);

  // The selection (the cursor when its length is 0), in UTF-16 units.
  TextRange selectedRange() const { return selection_; }
  // Clamped to the text; a range that would split a character is refused (false).
  bool setSelectedRange(TextRange range);

  std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }

  // ---- Editing ----

  bool isEditing() const { return editing_; }
  bool isFirstResponder() const override { return editing_; }
  bool canBecomeFirstResponder() const override { return isEnabled(); }
  // Starts editing (see the top of this file), resigning the input that edits now. True when
  // the field edits afterwards; false when it is disabled or the delegate or the current input
  // refuses.
  bool becomeFirstResponder() override;
  // Stops editing; true when the field no longer edits, false when the delegate refuses.
  bool resignFirstResponder() override;

  // ---- Drivers ----

  // Types the text character by character at the selection, starting editing first if needed.
  // Answers how many characters the delegate let in.
  size_t typeText(const std::string& text);
  // Deletes the selection, or the character before the cursor. False when there is nothing to
  // delete, the field does not edit, or the delegate refuses.
  bool deleteBackward();
  // The return key: the delegate's answer (see the top of this file); false when not editing.
  bool pressReturn();
  // The clear button: empties the text if the button shows and textFieldShouldClear allows.
  bool tapClearButton();

  void layoutSubviews() override;
  void setEnabled(bool enabled) override;

 protected:
  void forceResign() override;

 private:
  // Asks the delegate, then replaces `range` with `replacement` and reports the change.
  bool edit(TextRange range, const std::string& replacement);
  void endEditingNow();
  void updateDisplay();
  void post(const char* name);

  std::string text_;
  std::string placeholder_;
  Font font_ = Font::systemFontOfSize(17);
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Left;
  TextBorderStyle borderStyle_ = TextBorderStyle::None;
  TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
  KeyboardType keyboardType_ = KeyboardType::Default;
  ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
  bool secure_ = false;
  TextRange selection_;
  bool editing_ = false;
  std::weak_ptr<TextFieldDelegate> delegate_;
  std::shared_ptr<Label> display_;
  std::shared_ptr<Label> clearButton_;
};

}  // namespace platform::ui
