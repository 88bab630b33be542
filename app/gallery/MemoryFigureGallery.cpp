// The memory screen's small views: the free-memory figure at its start and with a counted
// figure, and the scan effect before its first slide and while it slides and spins, each where
// the memory screen puts it, on the green the screen starts with.
#include <memory>

#include "app/gallery/Gallery.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Window.h"
#include "src/clean/MemoryView.h"
#include "src/clean/scanAnimation.h"

namespace {

using platform::ui::Rect;

std::shared_ptr<platform::ui::Window> screenWindow() {
  auto window = tidora::app::galleryWindow(480);
  window->setBackgroundColor(platform::ui::Color::rgb(6, 134, 73));
  return window;
}

void writeFigure(const std::filesystem::path& dir, const char* file, int number) {
  auto window = screenWindow();
  auto figure = std::make_shared<tidora::MemoryView>(Rect::make(85, 175, 145, 30));
  window->addSubview(figure);
  if (number != 0) figure->setNumber(number, false, figure->labelMemory()->font());
  tidora::app::writeGalleryPng(*window, dir, file);
}

void writeScan(const std::filesystem::path& dir, const char* file, bool sliding) {
  auto window = screenWindow();
  // The ring's place on the 4-inch screen: 162.3 points, centred in the 191-point container.
  auto effect = std::make_shared<tidora::scanAnimation>(Rect::make(79, 22.6, 162.3, 162.3));
  window->addSubview(effect);
  if (sliding) {
    effect->RefreshBg(100);
    effect->startAnimation();
  }
  tidora::app::writeGalleryPng(*window, dir, file);
  effect->stopAnimation();
}

void renderMemoryFigure(const std::filesystem::path& dir) {
  writeFigure(dir, "memoryFigure-start.png", 0);
  writeFigure(dir, "memoryFigure-counted.png", 1234);
  writeScan(dir, "scanAnimation-beforeSlide.png", false);
  writeScan(dir, "scanAnimation-sliding.png", true);
}

TIDORA_GALLERY_ENTRY(memoryFigure, renderMemoryFigure);

}  // namespace
