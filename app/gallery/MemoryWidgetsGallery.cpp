// The memory-boost screen's result widgets, each where the screen puts it: the app list under the
// ring while it scans, once scanned, while it clears and once cleared.
#include <memory>

#include "app/gallery/Gallery.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "src/clean/MemoryClearTableView.h"
#include "src/common/PhoneAppsLoader.h"

namespace {

using platform::ui::IndexPath;
using platform::ui::Rect;
using tidora::MemoryClearTableView;

constexpr double kHeight = 568;

// The screen's green top with the list below it, as on the 4-inch screen.
std::shared_ptr<platform::ui::Window> memoryScreen() {
  auto window = tidora::app::galleryWindow(kHeight);
  auto top = std::make_shared<platform::ui::View>(Rect::make(0, 0, 320, 252));
  top->setBackgroundColor(platform::ui::Color::rgb(6, 134, 73));
  window->addSubview(top);
  return window;
}

// The list with the bundle's apps, `scanned` rows marked as scanned (all of them once the scan
// has ended) and `cleared` rows marked as cleaned, scrolled by `offset`.
void writeList(const std::filesystem::path& dir, const char* file, int scanned, int cleared,
               double offset) {
  auto window = memoryScreen();
  auto list = MemoryClearTableView::create(Rect::make(0, 252, 320, 206));
  list->setBackgroundColor(platform::ui::Color::white());
  list->myTableView()->setBackgroundColor(platform::ui::Color::white());
  list->setProgressAppInfoArray(tidora::PhoneAppsLoader::loadPredefinedApps());
  window->addSubview(list);
  const int rows = static_cast<int>(list->progressAppInfoArray().size());
  if (scanned >= rows) list->finishedScanTick(true);
  list->reloadData();
  list->setIntegerNumberObject(offset);
  for (int row = 0; row < rows; ++row) {
    const IndexPath path = IndexPath::forRow(row, 0);
    if (row < cleared) {
      list->tickTableViewCell(path);
    } else if (row < scanned) {
      list->scanTickTableViewCell(path);
    }
  }
  tidora::app::writeGalleryPng(*window, dir, file);
}

void renderMemoryWidgets(const std::filesystem::path& dir) {
  writeList(dir, "memoryClearList-scanning.png", 3, 0, 0);
  writeList(dir, "memoryClearList-scanned.png", 1000, 0, 0);
  writeList(dir, "memoryClearList-clearing.png", 1000, 5, 40);
  writeList(dir, "memoryClearList-cleared.png", 1000, 1000, 40);
}

TIDORA_GALLERY_ENTRY(memoryWidgets, renderMemoryWidgets);

}  // namespace
