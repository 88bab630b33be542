/*
 * Shows and edits multi-line text by keeping the string and selection itself and drawing through a
 * Label inside a scroll view. Changes to the text or font go through textDidChange, which updates
 * the label, lays it out again and, while editing, scrolls to the caret. Typing and deleting pass
 * through edit, which asks the delegate first and reports afterwards. Selections count UTF-16
 * units while the text is stored as UTF-8, so positions are converted before the string is cut.
 */
#include "platform/ui/TextView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/TextMetrics.h"

namespace platform::ui {

TextView::TextView(const Rect& frame) : ScrollView(frame) {
  setBackgroundColor(Color::white());
  display_ = std::make_shared<Label>();
  // Zero lifts the line limit, so the label grows with the text and the scroll view scrolls over
  // it.
  display_->setNumberOfLines(0);
  display_->setLineBreakMode(LineBreakMode::WordWrap);
  display_->setFont(Font::systemFontOfSize(12));
  addSubview(display_);
  setNeedsLayout();
  layoutIfNeeded();
}

TextView::~TextView() {
  releaseFocus();
}

void TextView::setText(const std::string& text) {
  // Repaired first, because the UTF-16 length and later offset conversions are taken from the
  // stored text. The caret then goes to the end, {3, 0} for "abc", before textDidChange may scroll
  // to it.
  text_ = repairUtf8(text);
  selection_ = TextRange{utf16Length(text_), 0};
  textDidChange();
}

const Font& TextView::font() const {
  return display_->font();
}

void TextView::setFont(const Font& font) {
  display_->setFont(font);
  textDidChange();
}

const Color& TextView::textColor() const {
  return display_->textColor();
}

void TextView::setTextColor(const Color& color) {
  display_->setTextColor(color);
}

TextAlignment TextView::textAlignment() const {
  return display_->textAlignment();
}

void TextView::setTextAlignment(TextAlignment alignment) {
  display_->setTextAlignment(alignment);
}

void TextView::setEditable(bool editable) {
  editable_ = editable;
  // The delegate may refuse to end editing, but a view that is no longer editable cannot keep it
  // going, so a refusal is overridden.
  if (!editable && editing_ && !resignFirstResponder()) forceResign();
}

bool TextView::setSelectedRange(TextRange range) {
  const size_t length = utf16Length(text_);
  range.location = std::min(range.location, length);
  // Clamped after the location, so the end cannot pass the text: in 5 units, {3, 10} becomes {3,
  // 2} and {9, 1} becomes {5, 0}.
  range.length = std::min(range.length, length - range.location);
  // An end with no UTF-8 offset, such as one between the two UTF-16 halves of an emoji, is refused
  // and the old selection stays.
  if (!utf8OffsetFromUtf16Index(text_, range.location) ||
      !utf8OffsetFromUtf16Index(text_, range.end())) {
    return false;
  }
  selection_ = range;
  if (editing_) scrollToCaret();
  return true;
}

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> delegate) {
  delegate_ = delegate;
  // The base class gets the same delegate for scrolling events, again weakly, so the view does not
  // keep it alive.
  ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
}

// ---- Editing ----

bool TextView::becomeFirstResponder() {
  if (editing_) return true;
  if (!editable_) return false;
  // Holds the view through the delegate calls below, which could drop its last other owner.
  const auto self = weak_from_this().lock();
  if (auto d = delegate(); d && !d->textViewShouldBeginEditing(*this)) return false;
  if (!takeFocus(self)) return false;
  editing_ = true;
  selection_ = TextRange{utf16Length(text_), 0};
  scrollToCaret();
  if (auto d = delegate()) d->textViewDidBeginEditing(*this);
  post(kTextViewTextDidBeginEditingNotification);
  return true;
}

bool TextView::resignFirstResponder() {
  if (!editing_) return true;
  if (auto d = delegate(); d && !d->textViewShouldEndEditing(*this)) return false;
  endEditingNow();
  return true;
}

void TextView::forceResign() {
  if (editing_) endEditingNow();
}

void TextView::endEditingNow() {
  const auto self = weak_from_this().lock();
  // Cleared before the callbacks, so a delegate that calls resignFirstResponder from one gets true
  // at once instead of ending editing a second time.
  editing_ = false;
  releaseFocus();
  if (auto d = delegate()) d->textViewDidEndEditing(*this);
  post(kTextViewTextDidEndEditingNotification);
}

bool TextView::edit(TextRange range, const std::string& replacement) {
  if (auto d = delegate(); d && !d->shouldChangeTextInRange(*this, range, replacement)) {
    return false;
  }
  if (!replaceAndPlaceCursor(text_, selection_, range, replacement)) return false;
  // The label and the scroll position are brought up to date before the delegate hears of the
  // change, so it sees the new state.
  textDidChange();
  if (auto d = delegate()) d->textViewDidChange(*this);
  post(kTextViewTextDidChangeNotification);
  return true;
}

size_t TextView::typeText(const std::string& text) {
  const auto self = weak_from_this().lock();
  if (!becomeFirstResponder()) return 0;
  // A delegate may end editing between two characters, so the first callback reports the current
  // state. The second reads selection_ anew each time, as every edit moves the caret.
  return typeCharacters(
      text, [this] { return editing_; },
      [this](const std::string& character) { return edit(selection_, character); });
}

bool TextView::deleteBackward() {
  if (!editing_) return false;
  const auto self = weak_from_this().lock();
  const std::optional<TextRange> range = rangeToDeleteBackward(text_, selection_);
  return range && edit(*range, "");
}

void TextView::touchesEnded(const TouchSet& touches, const Event& event) {
  becomeFirstResponder();
}

// ---- Display ----

void TextView::textDidChange() {
  display_->setText(text_);
  setNeedsLayout();
  layoutIfNeeded();
  if (editing_) scrollToCaret();
}

void TextView::layoutSubviews() {
  // A view narrower than its two insets would give a negative width, so it stops at 0.
  const double width = std::max(0.0, bounds().width() - 2 * kTextInset);
  const double height = std::ceil(display_->sizeThatFits(Size{width, 0}).height);
  display_->setFrame(Rect::make(kTextInset, kTextInset, width, height));
  // The content is as wide as the view, so only the height can exceed it.
  setContentSize(Size{bounds().width(), height + 2 * kTextInset});
}

void TextView::boundsSizeDidChange(Size oldSize) {
  ScrollView::boundsSizeDidChange(oldSize);
  if (!editing_) return;
  // The lines wrap anew at the new width before the caret is looked for.
  setNeedsLayout();
  layoutIfNeeded();
  scrollToCaret();
}

void TextView::scrollToCaret() {
  // The caret is the end of the selection. If it has no UTF-8 offset, the end of the text stands
  // in.
  const size_t caret = utf8OffsetFromUtf16Index(text_, selection_.end()).value_or(text_.size());
  // The text before the caret wraps as the whole does up to the caret's line; a zero-width space
  // after it gives the line a height even when the caret starts it after a line break.
  TextOptions options;
  options.font = font();
  options.lineBreak = TextBreak::WordWrap;
  // Must be the label's own laid-out width, or lines would break elsewhere than on screen; callers
  // therefore lay out first.
  options.width = display_->frame().width();
  const std::string before = text_.substr(0, caret) + "\u200B";
  const double bottom = kTextInset + std::ceil(layoutText(before, options).size.height);
  const double line = std::ceil(lineHeight(font()));
  // Covers the caret's line with an inset above and below. With an inset of 8, lines of 15 and the
  // caret on the second line, bottom is 38 and the rectangle runs from 15 to 46.
  scrollRectToVisible(Rect::make(0, bottom - line - kTextInset, 1, line + 2 * kTextInset), false);
}

void TextView::post(const char* name) {
  NotificationCenter::defaultCenter().post(name, static_cast<const View*>(this));
}

}  // namespace platform::ui
