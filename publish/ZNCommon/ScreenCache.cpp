/*
 * Fills each rectangle on its own first request and returns copies, with one mutex held while the
 * screen is read, so concurrent first calls read it once.
 */
#include "publish/ZNCommon/ScreenCache.h"

#include "platform/ui/Screen.h"

namespace tidora {

platform::ui::Rect ScreenCache::bounds() {
  std::lock_guard lock(mutex_);
  if (!bounds_) bounds_ = platform::ui::Screen::main().bounds();
  return *bounds_;
}

platform::ui::Rect ScreenCache::applicationFrame() {
  std::lock_guard lock(mutex_);
  if (!frame_) frame_ = platform::ui::Screen::main().applicationFrame();
  return *frame_;
}

void ScreenCache::reset() {
  std::lock_guard lock(mutex_);
  bounds_.reset();
  frame_.reset();
}

}  // namespace tidora
