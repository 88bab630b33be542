// The main screen's bounds and application frame, read on first use and then kept for the rest of
// the process, as the layout code written for one screen size expects. `common` and the screen
// category each keep their own copy, read when each is first asked.
//
// Main thread for the first reading (the screen consults the application's status bar); later
// readings may come from any thread.
#pragma once

#include <mutex>
#include <optional>

#include "platform/ui/Geometry.h"

namespace tidora {

class ScreenCache {
 public:
  ScreenCache() = default;
  ScreenCache(const ScreenCache&) = delete;
  ScreenCache& operator=(const ScreenCache&) = delete;

  // The kept bounds, read from platform::ui::Screen::main() on the first call.
  platform::ui::Rect bounds();
  // The kept application frame, read on the first call.
  platform::ui::Rect applicationFrame();
  // Forgets both, so the next call reads the screen again (tests).
  void reset();

 private:
  std::mutex mutex_;
  std::optional<platform::ui::Rect> bounds_;
  std::optional<platform::ui::Rect> frame_;
};

}  // namespace tidora
