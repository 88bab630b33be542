#include "platform/ui/TextInput.h"

#include "platform/ui/View.h"

namespace platform::ui {
namespace {

// The focused input, valid only while its view lives.
struct Focus {
  TextInput* input = nullptr;
  std::weak_ptr<View> view;
};

Focus& focus() {
  static Focus current;
  return current;
}

TextInput* liveFocusedInput() {
  Focus& f = focus();
  if (f.input && f.view.expired()) f = Focus{};
  return f.input;
}

}  // namespace

TextInput::~TextInput() { releaseFocus(); }

std::shared_ptr<View> TextInput::focusedView() {
  return liveFocusedInput() ? focus().view.lock() : nullptr;
}

bool TextInput::takeFocus(const std::shared_ptr<View>& view) {
  TextInput* current = liveFocusedInput();
  if (current == this) return true;
  if (current && !current->resignFirstResponder()) return false;
  focus() = Focus{this, view};
  return true;
}

void TextInput::releaseFocus() {
  if (focus().input == this) focus() = Focus{};
}

bool TextInput::hasFocus() const { return focus().input == this; }

bool endEditing(View& root, bool force) {
  TextInput* current = liveFocusedInput();
  if (!current) return true;
  const std::shared_ptr<View> view = focus().view.lock();
  if (!view || !view->isDescendantOfView(&root)) return true;
  if (current->resignFirstResponder()) return true;
  if (!force) return false;
  current->forceResign();
  return true;
}

}  // namespace platform::ui
