// The memory-boost screen in its navigation controller on a 4-inch screen, through one cycle on
// made-up figures (a 4 GiB machine, 3.2 GiB used, 1.3 GiB used after the boost): halfway through
// the scan, ready to clean, the result, and the no-need result of a machine with little used;
// and, with the storage module hidden, the screen under the user agreement's overlay and the
// bare screen once the agreement is accepted. The engine runs its rounds on a virtual clock with
// a claimer that only changes the figures, and the pages draw in a scratch home, so nothing of
// this machine shows.
#include <memory>

#include "app/gallery/Gallery.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "src/clean/MainScreenHooks.h"
#include "src/clean/MemBooster.h"
#include "src/clean/NewMemoryCleaningViewController.h"
#include "src/common/IntroductionEulaView.h"

namespace {

using platform::FakeSystemSource;
using platform::RunLoop;
using tidora::MemBooster;
using tidora::NewMemoryCleaningViewController;

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kTotal = 4096 * kMiB;

// Claims nothing: the machine shows the after figures, and each round holds on the clock.
class FigureClaimer : public tidora::MemoryClaimer {
 public:
  FigureClaimer(std::shared_ptr<FakeSystemSource> fake, uint64_t freeAfter)
      : fake_(std::move(fake)), freeAfter_(freeAfter) {}
  tidora::ClaimResult claimAndHold(uint64_t bytes, double holdSeconds, const KeepClaiming&) override {
    fake_->setMemory(FakeSystemSource::memoryWith(kTotal, freeAfter_));
    platform::sleepFor(holdSeconds);
    return {tidora::ClaimEnd::Held, bytes};
  }

 private:
  std::shared_ptr<FakeSystemSource> fake_;
  uint64_t freeAfter_;
};

// One screen on the fake machine for as long as it lives.
class Sample {
 public:
  Sample(uint64_t freeStart, uint64_t freeAfter, bool module)
      : clock_(std::make_shared<platform::VirtualClock>(1700000000.0)),
        fake_(std::make_shared<FakeSystemSource>()) {
    platform::Clock::install(clock_);
    platform::System::setSource(fake_);
    fake_->setMemory(FakeSystemSource::memoryWith(kTotal, freeStart));
    tidora::MainScreenHooks::shared().isShowClearModule = [module] { return module; };
    tidora::MainScreenHooks::shared().deviceModel = [] { return std::string("iPhone6,1"); };
    MemBooster& booster = MemBooster::sharedInstance();
    booster.resetForTesting();
    booster.setClaimer(std::make_shared<FigureClaimer>(fake_, freeAfter));
    MemBooster::Options options;
    options.watermarkMarginBytes = 0;
    options.releaseWaitSeconds = 0;
    booster.setOptions(options);

    window_ = tidora::app::galleryWindow(568);
    screen_ = NewMemoryCleaningViewController::create();
    // The report keeps the running total, which the result shows; nothing more is kept or sent.
    screen_->setResultReporter([](int32_t shownMB, int32_t, double) {
      auto& defaults = platform::UserDefaults::standard();
      defaults.setDouble("totalmemoryMB", defaults.doubleForKey("totalmemoryMB") + shownMB);
    });
    navigation_ = std::make_shared<platform::ui::NavigationController>(screen_);
    window_->setRootViewController(navigation_);
    window_->makeKeyAndVisible();
  }

  ~Sample() {
    RunLoop::main().runUntil([] { return !MemBooster::sharedInstance().isBoosting(); }, 60);
    window_->setRootViewController(nullptr);
    navigation_.reset();
    screen_.reset();
    RunLoop::main().runFor(1);
    MemBooster& booster = MemBooster::sharedInstance();
    booster.setClaimer(std::make_shared<tidora::MappedMemoryClaimer>());
    booster.setOptions({});
    booster.resetForTesting();
    tidora::MainScreenHooks::reset();
    platform::System::setSource(nullptr);
    platform::Clock::install(nullptr);
  }

  NewMemoryCleaningViewController& screen() { return *screen_; }
  void runFor(double seconds) { RunLoop::main().runFor(seconds); }
  void write(const std::filesystem::path& dir, const char* file) {
    tidora::app::writeGalleryPng(*window_, dir, file);
  }
  // A first run offers its milestone card over the result, which must show.
  void closeMilestoneCard() { tidora::app::closeGalleryMilestoneCard(*window_); }
  void tapAction() {
    auto button = screen_->actionButton();
    window_->tap(button->convertPoint(button->bounds().center(), nullptr));
  }

 private:
  std::shared_ptr<platform::VirtualClock> clock_;
  std::shared_ptr<FakeSystemSource> fake_;
  std::shared_ptr<platform::ui::Window> window_;
  std::shared_ptr<NewMemoryCleaningViewController> screen_;
  std::shared_ptr<platform::ui::NavigationController> navigation_;
};

void renderMemoryScreen(const std::filesystem::path& dir) {
  {
    tidora::app::GalleryScratchHome home;
    Sample sample(800 * kMiB, 2700 * kMiB, true);
    sample.runFor(3.3);  // halfway through the scan
    sample.write(dir, "memoryScreen-scanning.png");
    sample.runFor(4);
    sample.write(dir, "memoryScreen-ready.png");
    sample.tapAction();
    sample.runFor(4);
    sample.closeMilestoneCard();
    sample.write(dir, "memoryScreen-result.png");
  }
  {
    tidora::app::GalleryScratchHome home;
    Sample sample(3000 * kMiB, 3000 * kMiB, true);
    sample.runFor(9);
    sample.write(dir, "memoryScreen-noNeed.png");
  }
  {
    // Until the agreement is accepted its overlay covers the screen; then the bare screen.
    tidora::app::GalleryScratchHome home;
    Sample sample(800 * kMiB, 2700 * kMiB, false);
    sample.runFor(3.3);
    sample.write(dir, "memoryScreen-hiddenModule-agreement.png");
  }
  {
    tidora::app::GalleryScratchHome home;
    platform::UserDefaults::standard().setBool(tidora::IntroductionEulaView::kUserAcceptedEulaKey,
                                               true);
    Sample sample(800 * kMiB, 2700 * kMiB, false);
    sample.runFor(9);
    sample.write(dir, "memoryScreen-hiddenModule.png");
  }
}

TIDORA_GALLERY_ENTRY(memoryScreen, renderMemoryScreen);

}  // namespace
