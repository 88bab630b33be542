// The storage-clean screen's widgets, each where the screen puts it on the blue background: the
// status line in its four steps and four languages, and the scanning strip uncovered under the
// rolled-up background, half-way through a roll with its light sweeping. The clock is the page's
// own, so the pictures are the same on every machine.
#include <memory>

#include "app/gallery/Gallery.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Color.h"
#include "platform/ui/Window.h"
#include "src/clean/DetectingBarView.h"
#include "src/clean/ScanningView.h"
#include "src/common/PhoneAppsLoader.h"

namespace {

using platform::ui::Rect;

constexpr double kHeight = 480;
// Above the 49-point tabs, and rolled up over the 118-point strip during a clean.
constexpr double kBackgroundHeight = kHeight - 49;
constexpr double kRolledUpHeight = kBackgroundHeight - 118;

class ScopedLanguage {
 public:
  explicit ScopedLanguage(const char* language) { platform::Bundle::setLanguage(language); }
  ~ScopedLanguage() { platform::Bundle::setLanguage(""); }
};

std::shared_ptr<platform::ui::Window> storageScreen(double backgroundHeight) {
  auto window = tidora::app::galleryWindow(kHeight);
  auto background = std::make_shared<platform::ui::View>(Rect::make(0, 0, 320, backgroundHeight));
  background->setBackgroundColor(platform::ui::Color::rgb(17, 95, 177));
  window->addSubview(background);
  return window;
}

void writeBarSteps(const std::filesystem::path& dir) {
  auto window = storageScreen(kBackgroundHeight);
  double y = 16;
  for (const char* language : {"en", "zh-Hans", "zh-Hant", "ja"}) {
    const ScopedLanguage scoped(language);
    for (auto show : {&tidora::DetectingBarView::showDetectingState,
                      &tidora::DetectingBarView::showDetectedState,
                      &tidora::DetectingBarView::showCleaningState,
                      &tidora::DetectingBarView::showDeletingState}) {
      auto bar = tidora::DetectingBarView::create(Rect::make(0, y, 320, 16));
      (bar.get()->*show)();
      bar->releaseTimer();
      window->addSubview(bar);
      y += 24;
    }
    y += 8;
  }
  tidora::app::writeGalleryPng(*window, dir, "storageWidgets-steps.png");
}

void writeCleaning(const std::filesystem::path& dir) {
  auto window = storageScreen(kRolledUpHeight);
  auto bar = tidora::DetectingBarView::create(Rect::make(0, 203.5, 320, 16));
  bar->showCleaningState();
  window->addSubview(bar);
  auto strip = tidora::ScanningView::create(Rect::make(0, kRolledUpHeight, 320, 118),
                                            tidora::PhoneAppsLoader::loadPredefinedApps());
  window->addSubview(strip);
  strip->startScanning();
  platform::RunLoop::main().runFor(2 * tidora::ScanningView::kRollSeconds + 0.25);
  tidora::app::writeGalleryPng(*window, dir, "storageWidgets-cleaning.png");
  strip->stopScanning();
  bar->hideAndStop();
}

void renderStorageWidgets(const std::filesystem::path& dir) {
  // Monday 2026-03-02 20:00:00 UTC.
  platform::Clock::install(std::make_shared<platform::VirtualClock>(1772481600));
  writeBarSteps(dir);
  writeCleaning(dir);
  platform::RunLoop::main().runFor(2);
  platform::Clock::install(nullptr);
}

TIDORA_GALLERY_ENTRY(storageWidgets, renderStorageWidgets);

}  // namespace
