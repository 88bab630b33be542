/*
 * Answers all figures from one ScreenCache; the single numbers are picked out of its two
 * rectangles, so they agree with them until resetForTesting empties the cache.
 */
#include "publish/ZNCommon/ScreenCache.h"
#include "publish/ZNCommon/UIScreen+ZNExtension.h"

namespace tidora::UIScreenZN {

namespace {

ScreenCache& cache() {
  // Built on the first call, not at program start.
  static ScreenCache screen;
  return screen;
}

}  // namespace

platform::ui::Rect screenRect() {
  return cache().bounds();
}

double screenWidth() {
  return screenRect().size.width;
}

double screenHeight() {
  return screenRect().size.height;
}

platform::ui::Rect frameRect() {
  return cache().applicationFrame();
}

double frameLeft() {
  return frameRect().origin.x;
}

double frameTop() {
  return frameRect().origin.y;
}

double frameWidth() {
  return frameRect().size.width;
}

double frameHeight() {
  return frameRect().size.height;
}

void resetForTesting() {
  cache().reset();
}

}  // namespace tidora::UIScreenZN
