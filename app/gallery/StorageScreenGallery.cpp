// The storage-clean screen in its navigation controller on a 4-inch screen, through whole cleans
// on made-up disk figures (a 64 GiB volume): checking the blacklist; ready, with the warning strip
// of an installed blacklisted app; cleaning with the percentage midway; the red count-down of a
// 376 MiB gain and its result in MB; the result of a 2.6 GiB gain in GB; the two pages of no gain,
// with a fifth of the disk free and with less; and the storage-full tip over the ready screen.
// The engine is given no unit to write, so it only waits out its time on a virtual clock while
// the page moves the fake volume's free space as other programs would; nothing of this machine's
// disk is read or filled, and the pages draw in a scratch home.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/gallery/Gallery.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "src/clean/BlacklistedAppsView.h"
#include "src/clean/MainScreenHooks.h"
#include "src/clean/SpaceCountDownView.h"
#include "src/clean/StorageCleanResultView.h"
#include "src/clean/StorageCleanViewController.h"
#include "src/clean/StorageFullAlertView.h"

namespace {

using platform::FakeSystemSource;
using platform::RunLoop;
using Screen = tidora::StorageCleanViewController;

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kGiB = 1024 * kMiB;
constexpr uint64_t kTotal = 64 * kGiB;
constexpr uint64_t kFreeBefore = 23 * kGiB;
// Long enough for any step of a clean; a page that runs out of it draws what the screen shows.
constexpr double kStepLimitSeconds = 60;

struct Options {
  uint64_t freeBefore = kFreeBefore;
  // Whether the storage-full tip is due at the tap (it is not shown for a week after it was).
  bool tipDue = false;
  // A blacklisted app's scheme installed on the device.
  bool blacklisted = false;
};

// One screen on the fake volume for as long as it lives.
class Sample {
 public:
  explicit Sample(const Options& options)
      : clock_(std::make_shared<platform::VirtualClock>(1700000000.0)),
        fake_(std::make_shared<FakeSystemSource>()) {
    platform::Clock::install(clock_);
    platform::System::setSource(fake_);
    platform::ui::Application::shared().reset();
    setFree(options.freeBefore);
    if (options.blacklisted)
      platform::ui::Application::shared().addInstalledURLScheme("lanternglow");
    auto& defaults = platform::UserDefaults::standard();
    if (!options.tipDue) {
      defaults.setDate(tidora::StorageFullAlertView::kLastShowDateKey, platform::Clock::now());
    }
    defaults.setDouble("totalstorageMB", 2345);
    tidora::MainScreenHooks::shared().isShowClearModule = [] { return true; };
    tidora::MainScreenHooks::shared().deviceModel = [] { return std::string("iPhone6,1"); };
    // The share panel's comparison and the tip, the same on every run.
    tidora::StorageCleanResultView::setRandomSource([] { return uint32_t{2}; });

    window_ = tidora::app::galleryWindow(568);
    screen_ = Screen::create();
    tidora::StorageCleaner::Environment environment;
    environment.units.clear();
    screen_->cleaner().setEnvironment(environment);
    // The report keeps the running total, which the result shows; nothing more is kept or sent.
    screen_->setResultReporter([](int32_t shownMB, int32_t, double) {
      auto& defaults = platform::UserDefaults::standard();
      defaults.setDouble("totalstorageMB", defaults.doubleForKey("totalstorageMB") + shownMB);
    });
    navigation_ = std::make_shared<platform::ui::NavigationController>(screen_);
    window_->setRootViewController(navigation_);
    window_->makeKeyAndVisible();
  }

  ~Sample() {
    RunLoop::main().runUntil([this] { return !screen_->isCleaningInProgress(); },
                             kStepLimitSeconds);
    window_->setRootViewController(nullptr);
    navigation_.reset();
    screen_.reset();
    // The engine gives up the sandbox's lock after its last answer.
    RunLoop::main().runFor(2);
    tidora::StorageCleanResultView::setRandomSource({});
    tidora::MainScreenHooks::reset();
    platform::ui::Application::shared().reset();
    platform::System::setSource(nullptr);
    platform::Clock::install(nullptr);
  }

  void setFree(std::optional<uint64_t> freeBytes) {
    if (!freeBytes) {
      fake_->setDisk(std::nullopt);
      return;
    }
    platform::DiskInfo disk;
    disk.totalBytes = kTotal;
    disk.freeBytes = *freeBytes;
    disk.rawFreeBytes = *freeBytes;
    fake_->setDisk(disk);
  }

  Screen& screen() { return *screen_; }
  platform::ui::Window& window() { return *window_; }
  void runFor(double seconds) { RunLoop::main().runFor(seconds); }
  void runUntilPhase(Screen::Phase phase) {
    RunLoop::main().runUntil([this, phase] { return screen_->phase() == phase; },
                             kStepLimitSeconds);
  }
  void write(const std::filesystem::path& dir, const char* file) {
    tidora::app::writeGalleryPng(*window_, dir, file);
  }
  // A first run offers its milestone card over the result, which must show.
  void closeMilestoneCard() { tidora::app::closeGalleryMilestoneCard(*window_); }
  void tapAction() {
    auto button = screen_->actionButton();
    window_->tap(button->convertPoint(button->bounds().center(), nullptr));
  }
  // Taps the clean and waits until the engine has read the free space it starts from.
  void startClean() {
    runUntilPhase(Screen::Phase::kReady);
    tapAction();
    RunLoop::main().runUntil([this] { return screen_->freeSpaceBeforeCleaning() > 0; }, 5);
  }

 private:
  std::shared_ptr<platform::VirtualClock> clock_;
  std::shared_ptr<FakeSystemSource> fake_;
  std::shared_ptr<platform::ui::Window> window_;
  std::shared_ptr<Screen> screen_;
  std::shared_ptr<platform::ui::NavigationController> navigation_;
};

// A clean whose free space moves from `freeBefore` to `freeAfter` while the engine runs, drawn
// on its result page.
void writeResult(const std::filesystem::path& dir, const char* file, uint64_t freeBefore,
                 uint64_t freeAfter) {
  tidora::app::GalleryScratchHome home;
  Sample sample({.freeBefore = freeBefore});
  sample.startClean();
  sample.setFree(freeAfter);
  sample.runUntilPhase(Screen::Phase::kResult);
  // The page's figures and panels settle.
  sample.runFor(1);
  sample.closeMilestoneCard();
  sample.write(dir, file);
}

void renderStorageScreen(const std::filesystem::path& dir) {
  {
    tidora::app::GalleryScratchHome home;
    Sample sample({});
    // Before the blacklist has answered: the button is locked.
    sample.write(dir, "storageScreen-checking.png");
  }
  {
    tidora::app::GalleryScratchHome home;
    Sample sample({.blacklisted = true});
    sample.runUntilPhase(Screen::Phase::kReady);
    sample.runFor(tidora::BlacklistedAppsView::kSlideSeconds + 0.5);
    sample.write(dir, "storageScreen-ready-warning.png");
  }
  {
    // 376 MiB freed by others during the fill: the red count-down, then the result in MB.
    tidora::app::GalleryScratchHome home;
    Sample sample({});
    sample.startClean();
    const double limit = sample.screen().cleaner().getRunningLimit();
    sample.runFor(Screen::kRollSeconds + limit / 2);
    sample.write(dir, "storageScreen-cleaning.png");
    sample.setFree(kFreeBefore + 376 * kMiB);
    sample.runUntilPhase(Screen::Phase::kCountingDown);
    // Past the figure's slide and the count-down's first wait, halfway through its ticks.
    sample.runFor(Screen::kSlideSeconds + tidora::SpaceCountDownView::kStartDelay +
                  tidora::SpaceCountDownView::kRunSeconds / 2);
    sample.write(dir, "storageScreen-countDown-red.png");
    sample.runUntilPhase(Screen::Phase::kResult);
    sample.runFor(1);
    sample.closeMilestoneCard();
    sample.write(dir, "storageScreen-result-MB.png");
  }
  writeResult(dir, "storageScreen-result-GB.png", kFreeBefore, kFreeBefore + 2 * kGiB + 600 * kMiB);
  // Nothing gained, with more than a fifth of the disk free, and with less.
  writeResult(dir, "storageScreen-noGain-good.png", kFreeBefore, kFreeBefore);
  writeResult(dir, "storageScreen-noGain-suggestion.png", 9 * kGiB, 9 * kGiB);
  {
    tidora::app::GalleryScratchHome home;
    Sample sample({.tipDue = true});
    sample.runUntilPhase(Screen::Phase::kReady);
    sample.tapAction();
    sample.runFor(0.5);
    sample.write(dir, "storageScreen-tip.png");
    // "I know" starts the clean, which the sample waits out before it goes.
    std::shared_ptr<tidora::StorageFullAlertView> tip;
    for (const auto& subview : sample.window().subviews()) {
      if (auto found = std::dynamic_pointer_cast<tidora::StorageFullAlertView>(subview)) {
        tip = found;
      }
    }
    if (tip) tip->pressKnowButton();
  }
}

TIDORA_GALLERY_ENTRY(storageScreen, renderStorageScreen);

}  // namespace
