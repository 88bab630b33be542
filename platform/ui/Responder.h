// Something that handles touches and passes what it does not handle to the next responder: views,
// and the controllers that own views. The default of every touch method forwards to
// nextResponder(). Main thread only.
#pragma once

#include "platform/ui/Touch.h"

namespace platform::ui {

class Responder {
 public:
  virtual ~Responder() = default;

  // Who gets the touches this responder does not handle; null at the end of the chain. A
  // borrowed pointer, valid for the current call.
  virtual Responder* nextResponder() const { return nullptr; }

  virtual void touchesBegan(const TouchSet& touches, const Event& event) {
    if (Responder* next = nextResponder()) next->touchesBegan(touches, event);
  }
  virtual void touchesMoved(const TouchSet& touches, const Event& event) {
    if (Responder* next = nextResponder()) next->touchesMoved(touches, event);
  }
  virtual void touchesEnded(const TouchSet& touches, const Event& event) {
    if (Responder* next = nextResponder()) next->touchesEnded(touches, event);
  }
  virtual void touchesCancelled(const TouchSet& touches, const Event& event) {
    if (Responder* next = nextResponder()) next->touchesCancelled(touches, event);
  }

  // Keyboard focus. Only the text-editing views take it (TextInput.h keeps the one that has it);
  // every other responder refuses to become first responder and resigns at once, so code that
  // resigns the focus across a whole view tree may ask any view.
  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool canResignFirstResponder() const { return true; }
  // True when the responder took the focus.
  virtual bool becomeFirstResponder() { return false; }
  // True when the responder does not hold the focus afterwards.
  virtual bool resignFirstResponder() { return true; }
  virtual bool isFirstResponder() const { return false; }
};

}  // namespace platform::ui
