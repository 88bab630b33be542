// The storage-clean screen's widgets, each where the screen puts it on the blue background: the
// status line in its four steps and four languages; checking, with the free-space figure; the
// scanning strip uncovered under the rolled-up background half-way through a roll, its light
// sweeping, under the percentage; the count-down of a large gain on red; the digit figures in
// each of their layouts, MB, GB and TB; and the result pages of a gain in MB (both suggestions
// offered) and in GB (the tip), and of no gain with plenty of space and with little; and the
// storage-full tip over the ready screen, in English and Chinese. The clock is the page's own, so the pictures are the
// same on every machine.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/gallery/Gallery.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Color.h"
#include "platform/ui/Window.h"
#include "src/clean/DetectingBarView.h"
#include "src/clean/FreeSpaceView.h"
#include "src/clean/ScanningPercentageView.h"
#include "src/clean/ScanningView.h"
#include "src/clean/SpaceCountDownView.h"
#include "src/clean/StorageCleanResultView.h"
#include "src/clean/StorageFullAlertView.h"
#include "src/common/PhoneAppsLoader.h"

namespace {

using platform::ui::Rect;

constexpr double kHeight = 480;
// Above the 49-point tabs, and rolled up over the 118-point strip during a clean.
constexpr double kBackgroundHeight = kHeight - 49;
constexpr double kRolledUpHeight = kBackgroundHeight - 118;
const Rect kFigureFrame = Rect::make(0, 64, 320, 141);
const Rect kBarFrame = Rect::make(0, 203.5, 320, 16);
constexpr uint64_t kMiB = uint64_t{1} << 20;

class ScopedLanguage {
 public:
  explicit ScopedLanguage(const char* language) { platform::Bundle::setLanguage(language); }
  ~ScopedLanguage() { platform::Bundle::setLanguage(""); }
};

std::shared_ptr<platform::ui::Window> storageScreen(
    double backgroundHeight, platform::ui::Color colour = platform::ui::Color::rgb(17, 95, 177)) {
  auto window = tidora::app::galleryWindow(kHeight);
  auto background = std::make_shared<platform::ui::View>(Rect::make(0, 0, 320, backgroundHeight));
  background->setBackgroundColor(colour);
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

void writeChecking(const std::filesystem::path& dir) {
  auto window = storageScreen(kBackgroundHeight);
  auto figure = tidora::FreeSpaceView::create(kFigureFrame);
  figure->updateDisplayingValue(uint64_t{13249974108});  // 12.34 GB
  window->addSubview(figure);
  auto bar = tidora::DetectingBarView::create(kBarFrame);
  bar->showDetectingState();
  window->addSubview(bar);
  tidora::app::writeGalleryPng(*window, dir, "storageWidgets-checking.png");
  bar->hideAndStop();
}

void writeCleaning(const std::filesystem::path& dir) {
  auto window = storageScreen(kRolledUpHeight);
  auto percentage = tidora::ScanningPercentageView::create(kFigureFrame);
  percentage->displayPercent(57);
  window->addSubview(percentage);
  auto bar = tidora::DetectingBarView::create(kBarFrame);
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

void writeCountDown(const std::filesystem::path& dir) {
  auto window = storageScreen(kRolledUpHeight, platform::ui::Color::rgb(214, 58, 45));
  auto countDown = tidora::SpaceCountDownView::create(kFigureFrame);
  countDown->updateInitialDisplay(386 * kMiB);
  window->addSubview(countDown);
  auto bar = tidora::DetectingBarView::create(kBarFrame);
  bar->showDeletingState();
  bar->releaseTimer();
  window->addSubview(bar);
  auto strip = tidora::ScanningView::create(Rect::make(0, kRolledUpHeight, 320, 118),
                                            tidora::PhoneAppsLoader::loadPredefinedApps());
  window->addSubview(strip);
  tidora::app::writeGalleryPng(*window, dir, "storageWidgets-countDownRed.png");
}

// Three figures one under the other, each on a band of the screen's blue.
void writeFigures(const std::filesystem::path& dir, const char* file,
                  const std::vector<std::function<std::shared_ptr<platform::ui::View>()>>& makes) {
  auto window = storageScreen(kBackgroundHeight);
  double y = 4;
  for (const auto& make : makes) {
    auto figure = make();
    figure->setFrame(Rect::make(0, y, 320, 141));
    window->addSubview(figure);
    y += 150;
  }
  tidora::app::writeGalleryPng(*window, dir, file);
}

std::function<std::shared_ptr<platform::ui::View>()> freeSpace(uint64_t bytes) {
  return [bytes] {
    auto view = tidora::FreeSpaceView::create(kFigureFrame);
    view->updateDisplayingValue(bytes);
    return view;
  };
}

std::function<std::shared_ptr<platform::ui::View>()> countDownGB(float gb) {
  return [gb] {
    auto view = tidora::SpaceCountDownView::create(kFigureFrame);
    view->displayGB(gb);
    return view;
  };
}

// A result page over the rolled-down background. `memoryUsed` and `quickBoostRecent` decide the
// buttons; `random` picks the share panel's comparison and the tip.
void writeResult(const std::filesystem::path& dir, const char* file, bool memoryUsed,
                 bool quickBoostRecent, uint32_t random,
                 const std::function<void(tidora::StorageCleanResultView&)>& show) {
  const tidora::app::GalleryScratchHome home;
  auto& defaults = platform::UserDefaults::standard();
  defaults.setDouble("totalstorageMB", 2345);
  defaults.setBool("Tidora_MemoryClean", memoryUsed);
  if (quickBoostRecent) defaults.setDate("boostnow.lastrundate", platform::Clock::now());
  tidora::StorageCleanResultView::setRandomSource([random] { return random; });
  auto window = storageScreen(kBackgroundHeight);
  auto page = tidora::StorageCleanResultView::create(Rect::make(0, 0, 320, kBackgroundHeight));
  window->addSubview(page);
  show(*page);
  platform::RunLoop::main().runFor(0.6);
  tidora::app::writeGalleryPng(*window, dir, file);
  tidora::StorageCleanResultView::setRandomSource({});
}

void writeTip(const std::filesystem::path& dir, const char* file, const char* language) {
  const ScopedLanguage scoped(language);
  auto window = storageScreen(kBackgroundHeight);
  auto figure = tidora::FreeSpaceView::create(kFigureFrame);
  figure->updateDisplayingValue(uint64_t{13249974108});
  window->addSubview(figure);
  window->addSubview(tidora::StorageFullAlertView::create(window->bounds()));
  tidora::app::writeGalleryPng(*window, dir, file);
}

void renderStorageWidgets(const std::filesystem::path& dir) {
  // Monday 2026-03-02 20:00:00 UTC.
  platform::Clock::install(std::make_shared<platform::VirtualClock>(1772481600));
  writeBarSteps(dir);
  writeChecking(dir);
  writeCleaning(dir);
  writeCountDown(dir);
  writeFigures(dir, "storageWidgets-figuresMB.png",
               {freeSpace(7 * kMiB), freeSpace(42 * kMiB), freeSpace(999 * kMiB)});
  writeFigures(dir, "storageWidgets-figuresGB.png",
               {freeSpace(5583457485), freeSpace(13249974108), countDownGB(512.3f)});
  writeFigures(dir, "storageWidgets-figuresTB.png",
               {freeSpace(uint64_t{3} << 39), countDownGB(20480), countDownGB(0)});
  writeResult(dir, "storageWidgets-resultMB.png", false, false, 2,
              [](tidora::StorageCleanResultView& page) { page.showSpaceCleanedInMB(386); });
  writeResult(dir, "storageWidgets-resultGB.png", true, true, 3,
              [](tidora::StorageCleanResultView& page) { page.showSpaceCleanedInGB(1.4f); });
  writeResult(dir, "storageWidgets-noGain.png", false, true, 0,
              [](tidora::StorageCleanResultView& page) { page.showGoodState(); });
  writeResult(dir, "storageWidgets-noGainLittleSpace.png", true, false, 0,
              [](tidora::StorageCleanResultView& page) { page.showSuggestion(); });
  writeTip(dir, "storageWidgets-tip.png", "en");
  writeTip(dir, "storageWidgets-tip-zh-Hans.png", "zh-Hans");
  platform::RunLoop::main().runFor(2);
  platform::Clock::install(nullptr);
}

TIDORA_GALLERY_ENTRY(storageWidgets, renderStorageWidgets);

}  // namespace
