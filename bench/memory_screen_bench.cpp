// The memory-boost screen's two costly moments against the time they must fit in: one step of
// the app list's stepped scroll (a 40-row list, 5 ms apart during the scan and the clear) should
// take at most a tenth of the step, and the result's snapshot at scale 2 (taken as the panel
// opens, for the share) at most a tenth of the panel's 0.3 s slide. Each benchmark reports its
// share of that budget ("budget", 1 = the whole budget) and fails past it; the budgets hold for
// a release build, not for the sanitized debug one.
//
// Nothing of this machine is measured or claimed: the screen runs on made-up figures, a virtual
// clock and a claimer that only changes them, in a temporary home.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "src/clean/MemBooster.h"
#include "src/clean/MemoryClearTableView.h"
#include "src/clean/NewMemoryCleaningViewController.h"

namespace {

using platform::FakeSystemSource;
using platform::RunLoop;

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kTotal = 4096 * kMiB;
constexpr double kScrollStepBudget = 0.005 / 10;
constexpr double kSnapshotBudget = 0.3 / 10;

// A home in a temporary folder, fresh user defaults and a virtual clock while it lives.
class ScratchHome {
 public:
  ScratchHome() : previous_(platform::Sandbox::home()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tidora-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) dir_ = pattern;
    platform::Sandbox::setHome(dir_);
    platform::UserDefaults::resetStandardForTesting();
    platform::Clock::install(clock_);
  }
  ~ScratchHome() {
    platform::Clock::install(nullptr);
    platform::UserDefaults::resetStandardForTesting();
    platform::Sandbox::setHome(previous_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  bool ok() const { return !dir_.empty(); }

 private:
  std::filesystem::path previous_;
  std::filesystem::path dir_;
  std::shared_ptr<platform::VirtualClock> clock_ =
      std::make_shared<platform::VirtualClock>(1700000000.0);
};

class FigureClaimer : public tidora::MemoryClaimer {
 public:
  FigureClaimer(std::shared_ptr<FakeSystemSource> fake, uint64_t freeAfter)
      : fake_(std::move(fake)), freeAfter_(freeAfter) {}
  tidora::ClaimResult claimAndHold(uint64_t bytes, double holdSeconds,
                                   const KeepClaiming&) override {
    fake_->setMemory(FakeSystemSource::memoryWith(kTotal, freeAfter_));
    platform::sleepFor(holdSeconds);
    return {tidora::ClaimEnd::Held, bytes};
  }

 private:
  std::shared_ptr<FakeSystemSource> fake_;
  uint64_t freeAfter_;
};

void reportBudget(benchmark::State& state, double seconds, double budget) {
  const double share = seconds / budget;
  state.counters["budget"] = share;
  if (share > 1) state.SkipWithError("over its budget");
}

std::vector<tidora::MBAppInfo> sampleApps(int count) {
  std::vector<tidora::MBAppInfo> apps;
  for (int i = 0; i < count; ++i) {
    apps.emplace_back(platform::Value::Dictionary{{"df", "App " + std::to_string(i + 1)},
                                                   {"icon", std::string("0")}},
                      tidora::MBAppInfo::kIconFile);
  }
  return apps;
}

// One step of the stepped scroll: the list moves by one step's offset and lays out the rows
// that come into view.
void BM_AppListScrollStep(benchmark::State& state) {
  ScratchHome home;
  auto window = std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, 568));
  window->makeKeyAndVisible();
  auto list = tidora::MemoryClearTableView::create(platform::ui::Rect::make(0, 252, 320, 206));
  window->addSubview(list);
  list->setProgressAppInfoArray(sampleApps(40));
  list->reloadData();
  auto table = list->myTableView();
  table->layoutIfNeeded();
  const double bottom = table->contentSize().height - table->bounds().size.height;
  // The scan's 6 s over 40 rows: steps from 0.15 s to 5.7 s, 5 ms apart.
  const double step = bottom / ((6.0 - 3 * 6.0 / 40) / 0.005);
  double offset = 0;
  double seconds = 0;
  int64_t steps = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    list->setIntegerNumberObject(static_cast<int>(offset));
    table->layoutIfNeeded();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++steps;
    offset += step;
    if (offset > bottom) offset = 0;
  }
  reportBudget(state, seconds / static_cast<double>(steps), kScrollStepBudget);
  window->removeFromSuperview();
}
BENCHMARK(BM_AppListScrollStep)->Unit(benchmark::kMicrosecond);

// The result's snapshot at scale 2: the whole screen with its open panel, as the share takes it.
void BM_ResultSnapshot(benchmark::State& state) {
  ScratchHome home;
  if (!home.ok()) {
    state.SkipWithError("no temporary home");
    return;
  }
  auto fake = std::make_shared<FakeSystemSource>();
  platform::System::setSource(fake);
  fake->setMemory(FakeSystemSource::memoryWith(kTotal, 800 * kMiB));
  tidora::MemBooster& booster = tidora::MemBooster::sharedInstance();
  booster.resetForTesting();
  booster.setClaimer(std::make_shared<FigureClaimer>(fake, 2700 * kMiB));
  tidora::MemBooster::Options options;
  options.watermarkMarginBytes = 0;
  options.releaseWaitSeconds = 0;
  booster.setOptions(options);
  {
    auto window =
        std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, 568));
    auto screen = tidora::NewMemoryCleaningViewController::create();
    screen->setResultReporter([](int32_t, int32_t, double) {});
    auto navigation = std::make_shared<platform::ui::NavigationController>(screen);
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    RunLoop::main().runUntil([&] { return screen->actionButton()->isEnabled(); }, 60);
    screen->startClear();
    RunLoop::main().runUntil(
        [&] { return screen->uiStatus() == tidora::NewMemoryCleaningViewController::kStatusClearComplete; },
        60);
    if (screen->uiStatus() != tidora::NewMemoryCleaningViewController::kStatusClearComplete) {
      state.SkipWithError("the result did not open");
    } else {
      double seconds = 0;
      int64_t shots = 0;
      for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto image = platform::ui::Renderer::snapshot(*screen->view(), 2, true);
        benchmark::DoNotOptimize(image);
        seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++shots;
      }
      reportBudget(state, seconds / static_cast<double>(shots), kSnapshotBudget);
    }
    RunLoop::main().runUntil([] { return !tidora::MemBooster::sharedInstance().isBoosting(); }, 60);
    window->setRootViewController(nullptr);
  }
  RunLoop::main().runFor(1);
  booster.setClaimer(std::make_shared<tidora::MappedMemoryClaimer>());
  booster.setOptions({});
  booster.resetForTesting();
  platform::System::setSource(nullptr);
}
BENCHMARK(BM_ResultSnapshot)->Unit(benchmark::kMillisecond);

}  // namespace
