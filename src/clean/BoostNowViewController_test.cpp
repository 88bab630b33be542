// The quick-boost screen from load to the return of the normal screens, on fake memory figures
// and a virtual clock: what it shows for each outcome of the engine (and for none at all), when
// it shows it, what it reports, and the two ways out of the automatic exit.
#include "src/clean/BoostNowViewController.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "src/clean/CleanTestSupport.h"
#include "src/common/ScreenSwitching.h"

namespace tidora {
namespace {

using platform::FakeSystemSource;
using platform::RunLoop;
using platform::ui::Application;
using Stage = BoostNowViewController::Stage;

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kTotal = 4096 * kMiB;

// Claims nothing: each claim makes the fake machine show `freeAfter` free, then holds for the
// round's time on the virtual clock.
class FigureClaimer : public MemoryClaimer {
 public:
  FigureClaimer(std::shared_ptr<FakeSystemSource> fake, uint64_t freeAfter)
      : fake_(std::move(fake)), freeAfter_(freeAfter) {}
  ClaimResult claimAndHold(uint64_t bytes, double holdSeconds, const KeepClaiming&) override {
    fake_->setMemory(FakeSystemSource::memoryWith(kTotal, freeAfter_));
    platform::sleepFor(holdSeconds);
    return {ClaimEnd::Held, bytes};
  }

 private:
  std::shared_ptr<FakeSystemSource> fake_;
  uint64_t freeAfter_;
};

// The application delegate's part: the window goes back to a normal screen.
class NormalScreens : public platform::ui::ApplicationDelegate, public ScreenSwitching {
 public:
  void switchToStorageClean() override {}
  void switchToMemBoost() override {}
  void switchToOldViewController() override {
    ++handBacks;
    if (window) window->setRootViewController(std::make_shared<platform::ui::ViewController>());
  }
  std::shared_ptr<platform::ui::Window> window;
  int handBacks = 0;
};

struct Report {
  int32_t displayMB, realMB;
  friend bool operator==(const Report&, const Report&) = default;
};

class BoostNowTest : public testing::CleanTest {
 protected:
  void SetUp() override {
    CleanTest::SetUp();
    Application::shared().reset();
    MemBooster::sharedInstance().resetForTesting();
    Application::shared().setDelegate(normal_);
    driver_.launch();
    window_->makeKeyAndVisible();
    normal_->window = window_;
  }

  void TearDown() override {
    // Lets every boost thread finish before the next test changes the engine.
    RunLoop::main().runUntil([] { return !MemBooster::sharedInstance().isBoosting(); }, 60);
    MemBooster::sharedInstance().setClaimer(std::make_shared<MappedMemoryClaimer>());
    MemBooster::sharedInstance().setOptions({});
    MemBooster::sharedInstance().resetForTesting();
    Application::shared().reset();
    RunLoop::main().runUntil([] { return false; }, 0);
    CleanTest::TearDown();
  }

  // The machine's free memory at the start, after any boost, and each round's hold.
  void setFigures(uint64_t freeStart, uint64_t freeAfter, double holdSeconds = 1.0) {
    fake_->setMemory(FakeSystemSource::memoryWith(kTotal, freeStart));
    MemBooster::sharedInstance().setClaimer(std::make_shared<FigureClaimer>(fake_, freeAfter));
    MemBooster::Options options;
    options.watermarkMarginBytes = 0;
    options.holdSeconds = holdSeconds;
    MemBooster::sharedInstance().setOptions(options);
  }

  // Opens the screen as the window's root; stage times count from here.
  void open() {
    screen_ = std::make_shared<BoostNowViewController>();
    screen_->setResultReporter([this](int32_t shown, int32_t real, double) {
      reports_.push_back({shown, real});
    });
    opened_ = clock_.elapsed();
    screen_->setStageObserver(
        [this](Stage stage) { stageAt_[stage] = clock_.elapsed() - opened_; });
    window_->setRootViewController(screen_);
  }
  bool runUntilStage(Stage stage) {
    return RunLoop::main().runUntil([&] { return stageAt_.count(stage) > 0; }, 120);
  }
  double since(Stage stage) const { return clock_.elapsed() - opened_ - stageAt_.at(stage); }
  void tapButton() {
    auto button = screen_->useOtherFeaturesButton();
    window_->tap(button->convertPoint(button->bounds().center(), nullptr));
  }

  platform::ui::AppDriver driver_;
  std::shared_ptr<NormalScreens> normal_ = std::make_shared<NormalScreens>();
  std::shared_ptr<platform::ui::Window> window_ =
      std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, 568));
  std::shared_ptr<BoostNowViewController> screen_;
  std::vector<Report> reports_;
  std::map<Stage, double> stageAt_;
  double opened_ = 0;
};

struct OutcomeCase {
  const char* name;
  uint64_t freeStart, freeAfter;  // bytes
  double holdSeconds;
  bool engineBusy;  // another boost runs when the screen opens
  int shownMB;      // 0: the no-need text
  std::optional<Report> report;
  double resultAt;  // seconds after opening when the wand brings the result
};

class BoostNowOutcomeTest : public BoostNowTest,
                            public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(BoostNowOutcomeTest, ShowsTheResultOnceAndHandsTheWindowBack) {
  const OutcomeCase& c = GetParam();
  setFigures(c.freeStart, c.freeAfter, c.holdSeconds);
  struct Bystander : MemBoosterDelegate {
    std::atomic<int> rounds{0};
    void boostRoundFinished(int, int, uint64_t, uint64_t) override { ++rounds; }
  };
  auto bystander = std::make_shared<Bystander>();
  if (c.engineBusy) {
    MemBooster::sharedInstance().setDelegate(bystander);
    MemBooster::sharedInstance().scanAndBoostSecretly();
    // Past its first round the running boost answers only the delegate it started with.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return bystander->rounds > 0; }, 60));
  }
  open();
  ASSERT_TRUE(runUntilStage(Stage::HandedBack));

  EXPECT_NEAR(stageAt_.at(Stage::FlyingBroom), 0.3, 1e-6);
  EXPECT_NEAR(stageAt_.at(Stage::BringingResult), c.resultAt, 1e-6);
  // The result fades in over 1.5 s; 4.0 s later the app leaves, and 0.3 s after that the
  // normal screens are back.
  const double shown = stageAt_.at(Stage::ShowingResult);
  EXPECT_NEAR(shown - stageAt_.at(Stage::BringingResult), 1.5, 1e-6);
  EXPECT_NEAR(stageAt_.at(Stage::Leaving) - shown, 4.0, 1e-6);
  EXPECT_NEAR(stageAt_.at(Stage::HandedBack) - shown, 4.3, 1e-6);

  EXPECT_EQ(screen_->freedMemoryMB(), c.shownMB);
  EXPECT_EQ(screen_->noNeedToBoostFlag(), c.shownMB == 0);
  const auto& text = *screen_->memoryTextView();
  EXPECT_DOUBLE_EQ(text.noNeedLabel()->alpha(), c.shownMB == 0 ? 1 : 0);
  if (c.shownMB > 0) {
    EXPECT_EQ(text.numLabel()->text(), std::to_string(c.shownMB));
  }
  EXPECT_EQ(reports_, c.report ? std::vector<Report>{*c.report} : std::vector<Report>{});

  EXPECT_EQ(normal_->handBacks, 1);
  EXPECT_NE(window_->rootViewController(), screen_);
  EXPECT_EQ(Application::shared().suspendCount(), 1);
  EXPECT_EQ(Application::shared().applicationState(), platform::ui::ApplicationState::Background);
  EXPECT_TRUE(screen_->view()->subviews().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoostNowOutcomeTest,
    ::testing::Values(
        // The boost ends within the flight; the flight's end shows the result.
        OutcomeCase{"Freed", 1024 * kMiB, 1336 * kMiB, 1.0, false, 312, Report{0, 312}, 6.3},
        OutcomeCase{"NotNeeded", 3000 * kMiB, 3000 * kMiB, 1.0, false, 0, std::nullopt, 6.3},
        OutcomeCase{"FreedNothing", 1024 * kMiB, 1024 * kMiB, 1.0, false, 0, Report{0, 0}, 6.3},
        OutcomeCase{"FreedLessThanOneMB", 1024 * kMiB, 1024 * kMiB + kMiB / 2, 1.0, false, 0,
                    Report{0, 0}, 6.3},
        OutcomeCase{"FreeMemoryShrank", 1024 * kMiB, 900 * kMiB, 1.0, false, 0, Report{0, 0}, 6.3},
        // Rounds held 4 s each: the outcome comes 8 s in, after the flight.
        OutcomeCase{"OutcomeAfterTheFlight", 1024 * kMiB, 2048 * kMiB, 4.0, false, 1024,
                    Report{0, 1024}, 8.0},
        // The engine drops the scan: 10 s past the flight the no-need result shows.
        OutcomeCase{"EngineBusy", 1024 * kMiB, 1536 * kMiB, 1.0, true, 0, std::nullopt, 16.3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoostNowTest, ButtonIsDeadDuringTheFlightAndThenLeavesAtOnce) {
  setFigures(1024 * kMiB, 1336 * kMiB);
  open();
  ASSERT_TRUE(runUntilStage(Stage::FlyingBroom));
  RunLoop::main().runFor(3);
  tapButton();
  EXPECT_EQ(normal_->handBacks, 0);

  ASSERT_TRUE(runUntilStage(Stage::ShowingResult));
  tapButton();
  EXPECT_EQ(normal_->handBacks, 1);
  EXPECT_NEAR(since(Stage::HandedBack), 0, 1e-9);
  EXPECT_EQ(screen_->magicWandView(), nullptr);
  // The automatic exit does not follow, and the app stays in the foreground.
  RunLoop::main().runFor(10);
  EXPECT_EQ(normal_->handBacks, 1);
  EXPECT_EQ(Application::shared().suspendCount(), 0);
  EXPECT_EQ(stageAt_.count(Stage::Leaving), 0u);
}

TEST_F(BoostNowTest, ComingBackToTheForegroundKeepsTheResult) {
  setFigures(1024 * kMiB, 1336 * kMiB);
  open();
  ASSERT_TRUE(runUntilStage(Stage::ShowingResult));
  RunLoop::main().runFor(1);
  driver_.enterBackground();
  RunLoop::main().runFor(1);
  driver_.enterForeground();
  RunLoop::main().runFor(30);
  EXPECT_EQ(screen_->stage(), Stage::ShowingResult);
  EXPECT_EQ(normal_->handBacks, 0);
  EXPECT_EQ(window_->rootViewController(), screen_);
  EXPECT_DOUBLE_EQ(screen_->memoryTextView()->alpha(), 1);
  // The user leaves with the button.
  tapButton();
  EXPECT_EQ(normal_->handBacks, 1);
}

}  // namespace
}  // namespace tidora
