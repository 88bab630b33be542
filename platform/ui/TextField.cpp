/*
 * Keeps the text, selection and editing flag of a one-line field and mirrors them into two labels,
 * one for the text or placeholder and one for the clear button. Typing and backspace both pass
 * through edit(), which asks the delegate, changes the text, refreshes the labels and then
 * reports. Starting and ending follow the same pattern around takeFocus and releaseFocus.
 * Callbacks may run arbitrary code, so the editing methods first take a strong reference to the
 * field.
 */
#include "platform/ui/TextField.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"

namespace platform::ui {
namespace {

// How far the text sits from the edges of a bordered field, and the clear button's size.
constexpr double kTextInset = 7;
constexpr double kClearButtonSize = 19;

Color placeholderGrey() {
  return Color::white(0.7);
}

}  // namespace

TextField::TextField(const Rect& frame) : Control(frame) {
  display_ = std::make_shared<Label>();
  clearButton_ = std::make_shared<Label>(Rect::make(0, 0, kClearButtonSize, kClearButtonSize));
  clearButton_->setText("\xE2\x93\xA7");  // U+24E7, a circled x
  clearButton_->setTextColor(Color::white(0.6));
  clearButton_->setTextAlignment(TextAlignment::Center);
  clearButton_->setHidden(true);
  addSubview(display_);
  addSubview(clearButton_);
  // A tap on the field puts the cursor in it.
  addTarget(
      this, [](Control& sender) { static_cast<TextField&>(sender).becomeFirstResponder(); },
      kControlEventTouchUpInside);
  updateDisplay();
}

TextField::~TextField() {
  releaseFocus();
}

void TextField::setText(const std::string& text) {
  text_ = repairUtf8(text);
  // Measured on the repaired text, because repair can change the length and the cursor must fit
  // what is stored.
  selection_ = TextRange{utf16Length(text_), 0};
  updateDisplay();
}

void TextField::setPlaceholder(const std::string& placeholder) {
  placeholder_ = placeholder;
  updateDisplay();
}

void TextField::setFont(const Font& font) {
  font_ = font;
  updateDisplay();
}

void TextField::setTextColor(const Color& color) {
  textColor_ = color;
  updateDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment) {
  alignment_ = alignment;
  updateDisplay();
}

void TextField::setBorderStyle(TextBorderStyle style) {
  borderStyle_ = style;
  switch (style) {
    case TextBorderStyle::None:
      layer().setBorderWidth(0);
      layer().setCornerRadius(0);
      break;
    case TextBorderStyle::Line:
      layer().setBorderWidth(1);
      layer().setBorderColor(Color::black());
      layer().setCornerRadius(0);
      break;
    case TextBorderStyle::Bezel:
      layer().setBorderWidth(1);
      layer().setBorderColor(Color::gray());
      layer().setCornerRadius(0);
      break;
    case TextBorderStyle::RoundedRect:
      layer().setBorderWidth(1);
      layer().setBorderColor(Color::white(0.8));
      layer().setCornerRadius(5);
      setBackgroundColor(Color::white());
      break;
  }
  // The text inset depends on the style: 0 for None, 7 for the others.
  setNeedsLayout();
}

void TextField::setClearButtonMode(TextFieldViewMode mode) {
  clearButtonMode_ = mode;
  updateDisplay();
}

bool TextField::isClearButtonVisible() const {
  // With no text there is nothing to clear, so even Always shows no button.
  if (text_.empty()) return false;
  switch (clearButtonMode_) {
    case TextFieldViewMode::Never:
      return false;
    case TextFieldViewMode::WhileEditing:
      return editing_;
    case TextFieldViewMode::UnlessEditing:
      return !editing_;
    case TextFieldViewMode::Always:
      return true;
  }
  return false;
}

void TextField::setSecureTextEntry(bool secure) {
  secure_ = secure;
  updateDisplay();
}

bool TextField::setSelectedRange(TextRange range) {
  const size_t length = utf16Length(text_);
  // The location is clamped first, so the subtraction below cannot go under zero. In "abc", {2, 5}
  // becomes {2, 1} and {9, 1} becomes {3, 0}. A refused range leaves the old selection in place.
  range.location = std::min(range.location, length);
  range.length = std::min(range.length, length - range.location);
  if (!utf8OffsetFromUtf16Index(text_, range.location) ||
      !utf8OffsetFromUtf16Index(text_, range.end())) {
    return false;
  }
  selection_ = range;
  return true;
}

void TextField::setEnabled(bool enabled) {
  Control::setEnabled(enabled);
  // The delegate is asked first, but its refusal does not count here: a disabled field must not go
  // on editing, so forceResign ends it without asking.
  if (!enabled && editing_ && !resignFirstResponder()) forceResign();
}

// ---- Editing ----

bool TextField::becomeFirstResponder() {
  if (editing_) return true;
  if (!isEnabled()) return false;
  // Holds the field until the method returns, even if a callback drops the last outside reference.
  const auto self = weak_from_this().lock();
  if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
  // Focus comes before any state change, so a refusal leaves the flag and the selection as they
  // were.
  if (!takeFocus(self)) return false;
  editing_ = true;
  selection_ = TextRange{utf16Length(text_), 0};
  updateDisplay();
  if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
  sendActionsForControlEvents(kControlEventEditingDidBegin);
  post(kTextFieldTextDidBeginEditingNotification);
  return true;
}

bool TextField::resignFirstResponder() {
  if (!editing_) return true;
  if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this)) return false;
  endEditingNow();
  return true;
}

void TextField::forceResign() {
  if (editing_) endEditingNow();
}

void TextField::endEditingNow() {
  const auto self = weak_from_this().lock();
  // Cleared before the callbacks run, so a delegate that calls resignFirstResponder again gets
  // true at once and the ending is not reported twice.
  editing_ = false;
  releaseFocus();
  updateDisplay();
  if (auto d = delegate()) d->textFieldDidEndEditing(*this);
  sendActionsForControlEvents(kControlEventEditingDidEnd);
  post(kTextFieldTextDidEndEditingNotification);
}

bool TextField::edit(TextRange range, const std::string& replacement) {
  if (auto d = delegate(); d && !d->shouldChangeCharactersInRange(*this, range, replacement)) {
    return false;
  }
  // The range is checked again here because the delegate may have changed the text while it was
  // being asked. A range that no longer fits gives false and reports nothing.
  if (!replaceAndPlaceCursor(text_, selection_, range, replacement)) return false;
  updateDisplay();
  sendActionsForControlEvents(kControlEventEditingChanged);
  post(kTextFieldTextDidChangeNotification);
  return true;
}

size_t TextField::typeText(const std::string& text) {
  const auto self = weak_from_this().lock();
  if (!becomeFirstResponder()) return 0;
  // Both lambdas read the members afresh for each character. Typing "xy" over the selection {1, 3}
  // first replaces it with "x", leaving the cursor at {2, 0}, and "y" goes in there. If a callback
  // ends the editing, the remaining characters are dropped.
  return typeCharacters(
      text, [this] { return editing_; },
      [this](const std::string& character) { return edit(selection_, character); });
}

bool TextField::deleteBackward() {
  if (!editing_) return false;
  const auto self = weak_from_this().lock();
  const std::optional<TextRange> range = rangeToDeleteBackward(text_, selection_);
  return range && edit(*range, "");
}

bool TextField::pressReturn() {
  if (!editing_) return false;
  const auto self = weak_from_this().lock();
  // The strong reference keeps the delegate alive during its own call; without a delegate the
  // answer is true.
  const auto d = delegate();
  const bool answer = d ? d->textFieldShouldReturn(*this) : true;
  if (answer) sendActionsForControlEvents(kControlEventEditingDidEndOnExit);
  return answer;
}

// Does not go through edit(): the delegate gets textFieldShouldClear instead of a range question.
// The field need not be editing, since some modes show the button at other times.
bool TextField::tapClearButton() {
  if (!isClearButtonVisible()) return false;
  const auto self = weak_from_this().lock();
  if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return false;
  text_.clear();
  selection_ = TextRange{};
  updateDisplay();
  sendActionsForControlEvents(kControlEventEditingChanged);
  post(kTextFieldTextDidChangeNotification);
  return true;
}

// ---- Display ----

void TextField::updateDisplay() {
  // The placeholder is chosen before secure entry is considered, so it is shown readable in a
  // secure field too.
  if (text_.empty()) {
    display_->setText(placeholder_);
    display_->setTextColor(placeholderGrey());
  } else {
    std::string shown;
    if (secure_) {
      // Counts grapheme clusters, so an emoji with a skin tone adds one bullet, not four.
      for (size_t i = graphemeClusters(text_).size(); i > 0; --i) shown += "\xE2\x80\xA2";
    } else {
      shown = text_;
    }
    display_->setText(shown);
    display_->setTextColor(textColor_);
  }
  display_->setFont(font_);
  display_->setTextAlignment(alignment_);
  // Visibility depends on the text, the mode and the editing flag, so code that changes one of
  // them has to call this method afterwards.
  clearButton_->setHidden(!isClearButtonVisible());
  setNeedsLayout();
}

void TextField::layoutSubviews() {
  const Rect b = bounds();
  const double inset = borderStyle_ == TextBorderStyle::None ? 0 : kTextInset;
  // `right` is where the text must stop. In a bordered field 200 wide it is 193; a visible button
  // moves it to 174 and sits there, leaving the label 167 wide from x = 7.
  double right = b.width() - inset;
  if (!clearButton_->isHidden()) {
    right -= kClearButtonSize;
    clearButton_->setFrame(
        Rect::make(right, (b.height() - kClearButtonSize) / 2, kClearButtonSize, kClearButtonSize));
  }
  // The max keeps the width from going negative when the field is narrower than its insets and
  // button.
  display_->setFrame(Rect::make(inset, 0, std::max(0.0, right - inset), b.height()));
}

void TextField::post(const char* name) {
  // TextField has two bases, whose addresses within the object can differ; the cast makes the View
  // address the one that is posted.
  NotificationCenter::defaultCenter().post(name, static_cast<const View*>(this));
}

}  // namespace platform::ui
