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

  // Keyboard focus. A responder takes it only if canBecomeFirstResponder(); the toolkit keeps one
  // first responder per window.
  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool canResignFirstResponder() const { return true; }
};

}  // namespace platform::ui
