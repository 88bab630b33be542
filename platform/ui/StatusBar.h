// The status bar as the app's code could reach it: a view tree that is never drawn, held for the
// application as the phone's private "_statusBar", whose clock item carries the field
// "_timeString" (NamedFields.h) with Application::statusBarTimeText at the moment it is read. The
// app learned from that text whether the device shows 24-hour time.
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace platform::ui {

class StatusBar : public View {
 public:
  // The application's status bar: the width of the screen and 20 points high, made on first
  // use; it lives until the process ends. The clock item is a subview of the bar's foreground
  // view, as on the phone.
  static std::shared_ptr<StatusBar> shared();

 private:
  explicit StatusBar(const Rect& frame) : View(frame) {}
};

}  // namespace platform::ui
