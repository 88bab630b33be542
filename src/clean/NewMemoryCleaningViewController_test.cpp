// The memory-boost screen through its cycle on fake memory figures and a virtual clock: the scan
// racing the engine, the badges, the colours, the clear with its figures and report, the result
// entries, the panel's way to the scan-again button, and the hidden-module look.
#include "src/clean/NewMemoryCleaningViewController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "publish/ZNShare/ForceSharePresenter.h"
#include "publish/ZNShare/ForceShareView.h"
#include "src/clean/AdStripTestSupport.h"
#include "src/clean/CleanTestSupport.h"
#include "src/clean/MainScreenHooks.h"

namespace tidora {
namespace {

using platform::FakeSystemSource;
using platform::RunLoop;
using platform::ui::Application;
using Screen = NewMemoryCleaningViewController;

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kGiB = 1024 * kMiB;

// Claims nothing: each claim makes the fake machine show the after figures, then holds for the
// round's time on the virtual clock.
class FigureClaimer : public MemoryClaimer {
 public:
  FigureClaimer(std::shared_ptr<FakeSystemSource> fake, platform::MemoryInfo after)
      : fake_(std::move(fake)), after_(after) {}
  ClaimResult claimAndHold(uint64_t bytes, double holdSeconds, const KeepClaiming&) override {
    fake_->setMemory(after_);
    platform::sleepFor(holdSeconds);
    return {ClaimEnd::Held, bytes};
  }

 private:
  std::shared_ptr<FakeSystemSource> fake_;
  platform::MemoryInfo after_;
};

struct Report {
  int32_t shownMB, realMB;
};

class MemoryScreenTest : public testing::CleanTest {
 protected:
  void SetUp() override {
    CleanTest::SetUp();
    Application::shared().reset();
    MainScreenHooks::reset();
    MemBooster::sharedInstance().resetForTesting();
    driver_.launch();
    window_->makeKeyAndVisible();
  }

  void TearDown() override {
    RunLoop::main().runUntil([] { return !MemBooster::sharedInstance().isBoosting(); }, 60);
    screen_.reset();
    navigation_.reset();
    window_->setRootViewController(nullptr);
    RunLoop::main().runUntil([] { return RunLoop::main().pendingCount() == 0; }, 60);
    MemBooster::sharedInstance().setClaimer(std::make_shared<MappedMemoryClaimer>());
    MemBooster::sharedInstance().setOptions({});
    MemBooster::sharedInstance().resetForTesting();
    MainScreenHooks::reset();
    Application::shared().reset();
    platform::Bundle::setLanguage("");
    CleanTest::TearDown();
  }

  // The machine at the scan, and what it shows once the boost has claimed.
  void setFigures(platform::MemoryInfo start, platform::MemoryInfo after, double hold = 1.0) {
    fake_->setMemory(start);
    MemBooster::sharedInstance().setClaimer(std::make_shared<FigureClaimer>(fake_, after));
    MemBooster::Options options;
    options.watermarkMarginBytes = 0;
    options.minimumFreeBytes = 0;
    options.holdSeconds = hold;
    options.releaseWaitSeconds = 0;
    MemBooster::sharedInstance().setOptions(options);
  }
  void setFigures(uint64_t total, uint64_t freeStart, uint64_t freeAfter, double hold = 1.0) {
    setFigures(FakeSystemSource::memoryWith(total, freeStart),
               FakeSystemSource::memoryWith(total, freeAfter), hold);
  }

  // Opens the screen in its navigation controller as the window's root; times count from here.
  void open() {
    screen_ = Screen::create();
    screen_->setResultReporter(
        [this](int32_t shown, int32_t real, double) { reports_.push_back({shown, real}); });
    screen_->setStepObserver([this](const std::string& step) {
      steps_.push_back(step);
      stepAt_[step] = clock_.elapsed() - opened_;
    });
    navigation_ = std::make_shared<platform::ui::NavigationController>(screen_);
    opened_ = clock_.elapsed();
    window_->setRootViewController(navigation_);
  }
  bool runUntilStep(const std::string& step, double limit = 60) {
    return RunLoop::main().runUntil([&] { return stepAt_.count(step) > 0; }, limit);
  }
  void runFor(double seconds) { RunLoop::main().runFor(seconds); }
  int count(const std::string& step) const {
    return static_cast<int>(std::count(steps_.begin(), steps_.end(), step));
  }
  void tapActionButton() {
    auto button = screen_->actionButton();
    ASSERT_TRUE(button->isEnabled());
    window_->tap(button->convertPoint(button->bounds().center(), nullptr));
  }
  // The result's entry `index`: number and unit.
  std::pair<std::string, std::string> entry(size_t index) const {
    const platform::Value::Array data = screen_->dataArrayWithCanReleaseMB(screen_->canReleaseMB());
    const platform::Value& e = data.at(index);
    return {e["key_number"].asString().value_or("?"), e["key_unit"].asString().value_or("?")};
  }

  platform::ui::AppDriver driver_;
  std::shared_ptr<platform::ui::Window> window_ =
      std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, 568));
  std::shared_ptr<Screen> screen_;
  std::shared_ptr<platform::ui::NavigationController> navigation_;
  std::vector<Report> reports_;
  std::vector<std::string> steps_;
  std::map<std::string, double> stepAt_;
  double opened_ = 0;
};

// ---- The scan racing the engine ----

struct RaceCase {
  const char* name;
  double hold;     // each boost round's hold: three rounds make the engine's answer
  double readyAt;  // when the clean is offered, from the opening
};

class MemoryScreenRaceTest : public MemoryScreenTest,
                             public ::testing::WithParamInterface<RaceCase> {};

TEST_P(MemoryScreenRaceTest, OffersTheCleanOnceWhenBothAnimationAndEngineAreDone) {
  const RaceCase& c = GetParam();
  setFigures(4 * kGiB, kGiB, 2 * kGiB, c.hold);
  open();
  ASSERT_TRUE(runUntilStep("ready"));
  runFor(10);
  EXPECT_NEAR(stepAt_.at("scanning"), 0.3, 1e-6);
  EXPECT_NEAR(stepAt_.at("scan complete"), 6.3, 1e-6);
  EXPECT_NEAR(stepAt_.at("ready"), c.readyAt, 0.05);
  EXPECT_EQ(count("ready"), 1);
  EXPECT_EQ(screen_->uiStatus(), Screen::kStatusScanComplete);
  EXPECT_FALSE(screen_->isBoostingInProgress());
  EXPECT_EQ(screen_->canReleaseMB(), 1024);
}

INSTANTIATE_TEST_SUITE_P(Answers, MemoryScreenRaceTest,
                         ::testing::Values(RaceCase{"BeforeTheAnimationEnds", 1.0, 6.3},
                                           RaceCase{"AfterTheAnimationEnds", 3.0, 9.3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryScreenTest, ANeedlessScanOpensTheNoNeedPanelWithoutAReport) {
  setFigures(4 * kGiB, 3 * kGiB, 3 * kGiB);
  open();
  ASSERT_TRUE(runUntilStep("panel open"));
  // The scan ends at 6.3 s; the panel waits 1 s and slides for 0.3 s.
  EXPECT_NEAR(stepAt_.at("no need"), 6.3, 1e-6);
  EXPECT_NEAR(stepAt_.at("panel open"), 7.6, 1e-6);
  EXPECT_EQ(count("ready"), 0);
  EXPECT_TRUE(screen_->canOptimal());
  EXPECT_FALSE(screen_->completeView()->noNeedView()->isHidden());
  EXPECT_TRUE(screen_->completeView()->contentView()->isHidden());
  EXPECT_DOUBLE_EQ(screen_->completeView()->frame().size.height, 206 + 28);
  EXPECT_EQ(screen_->uiStatus(), Screen::kStatusClearComplete);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(MemoryScreenTest, TheFirstResultAfterAnAppearanceSlidesTheAlarmButtonIn) {
  setFigures(4 * kGiB, kGiB, 2 * kGiB);
  open();
  ASSERT_TRUE(runUntilStep("ready"));
  // The appearance hid the button, which takes it out of the view.
  EXPECT_EQ(screen_->clockView()->superview(), nullptr);
  tapActionButton();
  ASSERT_TRUE(runUntilStep("panel open"));
  runFor(1);
  EXPECT_EQ(screen_->clockView()->superview(), screen_->view());
  EXPECT_DOUBLE_EQ(screen_->clockView()->frame().origin.x, AlarmView::kShownX);
}

// The ad strip slides in between the result panel's suggestion buttons and the round button's
// ring, clear of both, whether the panel holds the boost's figures or the no-need message, on
// either screen height and for either kind of ad.
TEST_F(MemoryScreenTest, TheAdStripLeavesTheResultsSuggestionsFree) {
  struct Case {
    const char* name;
    uint64_t freeAfter;  // of 4 GiB with 1 GiB free at the scan; 1 GiB: nothing to boost
  };
  const Case cases[] = {{"boosted", 2 * kGiB}, {"no need", kGiB}};
  // The short screen's page leaves no room for an ad between its suggestions and the round
  // button's ring: there the strip stays hidden.
  for (const double height : {568.0, 480.0}) {
    const bool room = height == 568;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(height) + " points tall");
      testing::ScopedScreenHeight screenHeight(height);
      window_->setFrame(platform::ui::Rect::make(0, 0, 320, height));
      testing::ScopedBannerAd ad;
      steps_.clear();
      stepAt_.clear();
      setFigures(4 * kGiB, kGiB, c.freeAfter);
      open();
      if (c.freeAfter > kGiB) {
        ASSERT_TRUE(runUntilStep("ready"));
        tapActionButton();
      }
      ASSERT_TRUE(runUntilStep("panel open"));
      ASSERT_NE(screen_->adView(), nullptr);
      const auto buttons = testing::suggestionButtonFrames(screen_->completeView());
      EXPECT_EQ(buttons.size(), 2u) << "neither the storage clean nor the quick boost was used";
      testing::expectStripClearOfSuggestionsAndTabs(
          *screen_->adView(), buttons, *screen_->tabPannel(), *screen_->actionButton(), room);
      {
        SCOPED_TRACE("own ad");
        const std::optional<platform::ui::Rect> own = testing::ownAdWindowFrame(*screen_);
        EXPECT_EQ(own.has_value(), room);
        if (own) {
          testing::expectAdClear(*own, buttons, *screen_->tabPannel(), *screen_->actionButton());
        }
      }
      RunLoop::main().runUntil([] { return !MemBooster::sharedInstance().isBoosting(); }, 60);
      screen_.reset();
      navigation_.reset();
      window_->setRootViewController(nullptr);
      runFor(1);
    }
  }
  window_->setFrame(platform::ui::Rect::make(0, 0, 320, 568));
}

TEST_F(MemoryScreenTest, AMachineWithoutAPhysicalSizeNeedsNoClean) {
  platform::MemoryInfo none;
  setFigures(none, none);
  int shownBadges = 0;
  auto show = platform::NotificationCenter::defaultCenter().addObserver(
      "memory_showBadge", nullptr, [&](const auto&) { ++shownBadges; });
  open();
  ASSERT_TRUE(runUntilStep("panel open"));
  EXPECT_FLOAT_EQ(screen_->scanPercentage(), 0);
  EXPECT_TRUE(screen_->canOptimal());
  EXPECT_EQ(count("no need"), 1);
  EXPECT_EQ(shownBadges, 0);
  EXPECT_TRUE(reports_.empty());
}

// ---- Badges ----

struct BadgeCase {
  const char* name;
  uint64_t used, total;
  const char* shown;  // the badge's "percentage", or null when it is hidden
};

class MemoryScreenBadgeTest : public MemoryScreenTest,
                              public ::testing::WithParamInterface<BadgeCase> {};

TEST_P(MemoryScreenBadgeTest, BadgeFollowsTheScanShare) {
  const BadgeCase& c = GetParam();
  setFigures(c.total, c.total - c.used, c.total - c.used);
  std::vector<std::pair<std::string, double>> posts;
  auto& center = platform::NotificationCenter::defaultCenter();
  auto show = center.addObserver("memory_showBadge", nullptr, [&](const auto& n) {
    posts.emplace_back(n.userInfo["percentage"].asString().value_or("?"),
                       clock_.elapsed() - opened_);
  });
  auto hide = center.addObserver("memory_hideBadge", nullptr, [&](const auto&) {
    posts.emplace_back("hide", clock_.elapsed() - opened_);
  });
  open();
  runFor(2.5);
  ASSERT_FALSE(posts.empty());
  if (c.shown) {
    EXPECT_EQ(posts.front().first, c.shown);
    EXPECT_NEAR(posts.front().second, 1.3, 1e-6);
  } else {
    EXPECT_EQ(posts.front().first, "hide");
    EXPECT_NEAR(posts.front().second, 0.3, 1e-6);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shares, MemoryScreenBadgeTest,
    ::testing::Values(BadgeCase{"Share79", 79 * 40 * kMiB, 4000 * kMiB, nullptr},
                      BadgeCase{"FourFifths", 4 * 819 * kMiB, 5 * 819 * kMiB, "80"},
                      BadgeCase{"Share85", 85 * 40 * kMiB, 4000 * kMiB, "85"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Figures of a machine above 2 GiB ----

TEST_F(MemoryScreenTest, FiguresAboveTwoGibibytesKeepTheirSize) {
  // 6 GiB used of 8: the phone's signed 32-bit byte counts wrapped here.
  setFigures(8 * kGiB, 2 * kGiB, 5 * kGiB);
  open();
  ASSERT_TRUE(runUntilStep("ready"));
  EXPECT_EQ(screen_->usedMemoryBefore(), 6 * kGiB);
  EXPECT_EQ(screen_->freeMemoryBefore(), 2 * kGiB);
  EXPECT_EQ(screen_->canReleaseMB(), 3072);
  EXPECT_EQ(screen_->memoryView()->labelMemory()->toInt(), 2048);
  tapActionButton();
  ASSERT_TRUE(runUntilStep("panel open"));
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].shownMB, 3072);
  EXPECT_EQ(entry(0), (std::pair<std::string, std::string>{"3072", "MB"}));
  EXPECT_FALSE(screen_->completeView()->contentView()->isHidden());
  // The free figure counts up by what was released.
  EXPECT_EQ(screen_->memoryView()->labelMemory()->toInt(), 5120);
}

// The ring writes a share as the rest of the app does, "9%" as "23%": the sign keeps the same
// distance behind the digits whatever their number.
TEST_F(MemoryScreenTest, TheRingsPercentSignFollowsTheDigitsAtOneDistance) {
  setFigures(8 * kGiB, 2 * kGiB, 2 * kGiB);
  open();
  const auto& figure = *screen_->usedMemoryTextLabel();
  const auto& sign = *screen_->usedMemoryPercentLabel();
  auto gap = [&](const char* text) {
    screen_->usedMemoryTextLabel()->setText(text);
    screen_->clearProgressView()->layoutIfNeeded();
    const double digitsEnd =
        figure.frame().midX() + platform::ui::sizeWithFont(text, figure.font()).width / 2;
    return sign.frame().minX() - digitsEnd;
  };
  const double twoDigits = gap("23");
  // Where the sign stood behind two digits before the figure could change.
  EXPECT_DOUBLE_EQ(sign.frame().minX(), figure.frame().maxX() - 5);
  for (const char* text : {"9", "0", "100", "57"}) {
    SCOPED_TRACE(text);
    EXPECT_NEAR(gap(text), twoDigits, 0.01);
  }
}

TEST_F(MemoryScreenTest, BeforeFiguresAreTheEngineReadingAtTheScan) {
  // 3 of 4 GiB used at the scan. As soon as the boost thread runs, its claim shows as used
  // (3.5 GiB); the boost then leaves 2 GiB used.
  const platform::MemoryInfo start = FakeSystemSource::memoryWith(4 * kGiB, kGiB);
  const platform::MemoryInfo claiming = FakeSystemSource::memoryWith(4 * kGiB, 512 * kMiB);
  setFigures(start, FakeSystemSource::memoryWith(4 * kGiB, 2 * kGiB));
  std::mutex mutex;
  std::condition_variable claimed;
  bool armed = false, boostRunning = false;
  int armedReads = 0;
  fake_->setMemoryFunction([&]() -> std::optional<platform::MemoryInfo> {
    std::unique_lock lock(mutex);
    if (!platform::isMainThread()) {
      boostRunning = true;
      claimed.notify_all();
      return claiming;
    }
    // The engine's own reading comes first; every later one of the screen comes after the boost
    // thread has begun, as it may on a busy machine.
    if (armed && ++armedReads > 1) {
      claimed.wait_for(lock, std::chrono::seconds(5), [&] { return boostRunning; });
    }
    return boostRunning ? claiming : start;
  });
  open();
  screen_->setStepObserver([&](const std::string& step) {
    std::lock_guard lock(mutex);
    if (step == "scanning") armed = true;
    steps_.push_back(step);
    stepAt_[step] = clock_.elapsed() - opened_;
  });
  ASSERT_TRUE(runUntilStep("ready"));
  EXPECT_EQ(screen_->usedMemoryBefore(), 3 * kGiB);
  EXPECT_EQ(screen_->freeMemoryBefore(), kGiB);
  EXPECT_EQ(screen_->canReleaseMB(), 1024);
}

// ---- Speed-up and the clear's ring when the shares are of different totals ----

struct ClearCase {
  const char* name;
  platform::MemoryInfo start, after;
  const char* speedUp;  // the result's speed-up number ("%" unit)
  bool ringAnimates;
};

class MemoryScreenClearTest : public MemoryScreenTest,
                              public ::testing::WithParamInterface<ClearCase> {};

TEST_P(MemoryScreenClearTest, SpeedUpAndRingStayFinite) {
  const ClearCase& c = GetParam();
  setFigures(c.start, c.after);
  open();
  ASSERT_TRUE(runUntilStep("ready"));
  tapActionButton();
  const float target = screen_->clearingAfterPercentage() * 0.81f + 0.08f;
  if (c.ringAnimates) {
    EXPECT_NE(screen_->largestProgressView()->progress(), target);
  } else {
    // No sweep of an endless or negative length: the ring stands at the after share at once.
    EXPECT_FLOAT_EQ(screen_->largestProgressView()->progress(), target);
  }
  ASSERT_TRUE(runUntilStep("panel open"));
  EXPECT_FLOAT_EQ(screen_->largestProgressView()->progress(), target);
  EXPECT_EQ(entry(1), (std::pair<std::string, std::string>{c.speedUp, "%"}));
}

INSTANTIATE_TEST_SUITE_P(
    Shares, MemoryScreenClearTest,
    ::testing::Values(
        // 3 of 4 GiB used, then 1.5: (0.75 - 0.375) / 0.375.
        ClearCase{"Ordinary", FakeSystemSource::memoryWith(4 * kGiB, kGiB),
                  FakeSystemSource::memoryWith(4 * kGiB, 2560 * kMiB), "100", true},
        // Nothing used afterwards: an endless speed-up.
        ClearCase{"NothingUsedAfter", FakeSystemSource::memoryWith(4 * kGiB, kGiB),
                  FakeSystemSource::memoryWith(4 * kGiB, 4 * kGiB), "0", true},
        // The machine reads 2 GiB after the boost, 1.5 of them used: the same share as 3 of 4
        // at the scan, so the ring's sweep would last for ever.
        ClearCase{"SameShareOfASmallerTotal", FakeSystemSource::memoryWith(4 * kGiB, kGiB),
                  FakeSystemSource::memoryWith(2 * kGiB, 512 * kMiB), "0", false},
        // The machine reads 16 GiB after the boost with 1 GiB used: the after share (1/16) is
        // the smaller, but the scan (3 of 4) counted a smaller total.
        ClearCase{"AfterShareOfALargerTotal", FakeSystemSource::memoryWith(4 * kGiB, kGiB),
                  FakeSystemSource::memoryWith(16 * kGiB, 15 * kGiB), "1100", true},
        // Half of 4 GiB used at the scan, 1.75 of 2 GiB after: less memory used, yet a larger
        // share of the smaller total.
        ClearCase{"AfterShareAboveTheScan", FakeSystemSource::memoryWith(4 * kGiB, 2 * kGiB),
                  FakeSystemSource::memoryWith(2 * kGiB, 256 * kMiB), "0", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Result entries ----

TEST(MemoryScreenFigures, SpeedUpIsZeroWhenNotAFiniteGain) {
  struct Case {
    float before, after, expected;
  } cases[] = {{0.75f, 0.3f, 1.5f},
               {0.5f, 0.5f, 0},
               {0.3f, 0.5f, 0},
               {0.5f, 0, 0},
               {0, 0, 0},
               {std::numeric_limits<float>::quiet_NaN(), 0.5f, 0}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(Screen::speedUp(c.before, c.after), c.expected) << c.before << " " << c.after;
  }
}

TEST(MemoryScreenFigures, TotalsChooseTheirUnit) {
  struct Case {
    double totalMB;
    const char* number;
    const char* unit;
  } cases[] = {{1023, "1023", "MB"},
               {1024, "1.0", "GB"},
               {150000, "146", "GB"},
               {1048576, "1.0", "TB"},
               {12.5, "12.5", "MB"},
               {0, "0.0", "MB"},
               {1e30, "953674330756632060887040", "TB"},
               {std::numeric_limits<double>::infinity(), "0.0", "MB"},
               {std::numeric_limits<double>::quiet_NaN(), "0.0", "MB"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Screen::totalText(c.totalMB),
              (std::pair<std::string, std::string>{c.number, c.unit}))
        << c.totalMB;
  }
}

TEST_F(MemoryScreenTest, SpeedUpReadsAsAMultipleOnlyInChinese) {
  // 3.5 of 4 GiB used, then 1: a speed-up of 2.5.
  setFigures(4 * kGiB, 512 * kMiB, 3 * kGiB);
  open();
  ASSERT_TRUE(runUntilStep("ready"));
  EXPECT_EQ(entry(1), (std::pair<std::string, std::string>{"250", "%"}));
  platform::UserDefaults::standard().setObject("AppleLanguages",
                                               platform::Value::Array{"zh-Hans"});
  EXPECT_EQ(entry(1), (std::pair<std::string, std::string>{"2.5", "倍"}));
}

// A later share of the result speaks of the speed-up the result showed.
TEST_F(MemoryScreenTest, TheResultKeepsTheSpeedUpItShows) {
  // 3.5 of 4 GiB used, then 1: a speed-up of 2.5.
  setFigures(4 * kGiB, 512 * kMiB, 3 * kGiB);
  open();
  ASSERT_TRUE(runUntilStep("ready"));
  EXPECT_TRUE(platform::UserDefaults::standard().object("lastmemorySpeedUp").isNull());
  tapActionButton();
  ASSERT_TRUE(runUntilStep("panel open"));
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(entry(1), (std::pair<std::string, std::string>{"250", "%"}));
  EXPECT_NEAR(platform::UserDefaults::standard().doubleForKey("lastmemorySpeedUp"), 2.5, 1e-5);
}

TEST_F(MemoryScreenTest, ATotalOfAnotherTypeReadsAsNone) {
  setFigures(4 * kGiB, kGiB, 2 * kGiB);
  open();
  ASSERT_TRUE(runUntilStep("ready"));
  auto& defaults = platform::UserDefaults::standard();
  defaults.setString("totalmemoryMB", "2048");
  EXPECT_EQ(entry(3), (std::pair<std::string, std::string>{"0.0", "MB"}));
  defaults.setInteger("totalmemoryMB", 2048);
  EXPECT_EQ(entry(3), (std::pair<std::string, std::string>{"2.0", "GB"}));
}

TEST(MemoryScreenFigures, PlaceholdersFillWhateverTheTranslationHolds) {
  struct Case {
    const char* format;
    std::vector<std::string> args;
    const char* expected;
  } cases[] = {
      {"Freed %d MB, %@ faster", {"12", "45%"}, "Freed 12 MB, 45% faster"},
      {"Freed %d MB", {"12", "45%"}, "Freed 12 MB"},
      {"Freed %d MB, %@ faster", {"12"}, "Freed 12 MB,  faster"},
      {"%2$@ then %1$d", {"12", "x"}, "x then 12"},
      {"%@ and %d", {"a", "b"}, "a and b"},
      {"%ld%% of %lld", {"5", "9"}, "5% of 9"},
      {"%.1f times", {"2.5"}, "2.5 times"},
      {"100%", {"1"}, "100%"},
      {"%k stays", {"1"}, "%k stays"},
      {"%99999999999$@", {"1"}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fillPlaceholders(c.format, c.args), c.expected) << c.format;
  }
}

// ---- Scanning again ----

TEST_F(MemoryScreenTest, TheScanAgainButtonScansAndAPushedScreenDoesNot) {
  setFigures(4 * kGiB, kGiB, 2 * kGiB);
  open();
  ASSERT_TRUE(runUntilStep("ready"));
  tapActionButton();
  ASSERT_TRUE(runUntilStep("panel open"));
  // The first boost offers its milestone card over the result; back takes it away.
  std::shared_ptr<ForceShareView> card;
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] {
        card = std::dynamic_pointer_cast<ForceShareView>(
            window_->viewWithTag(ForceSharePresenter::kCardTag));
        return card != nullptr;
      },
      5));
  card->backButton()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  runFor(1);
  EXPECT_FALSE(card->superview());
  // To the device screen and back: no new scan.
  screen_->pressDeviceInfoBarButton();
  runFor(1);
  navigation_->popViewControllerAnimated(false);
  runFor(1);
  EXPECT_EQ(count("scanning"), 1);
  EXPECT_EQ(screen_->uiStatus(), Screen::kStatusClearComplete);

  tapActionButton();  // done: the panel closes and the scan-again button shows
  ASSERT_TRUE(runUntilStep("panel closed"));
  EXPECT_EQ(count("scanning"), 1);
  tapActionButton();  // scan again
  const double tapped = clock_.elapsed() - opened_;
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return count("scanning") == 2; }, 5));
  EXPECT_NEAR(clock_.elapsed() - opened_ - tapped, 0.3, 1e-6);
}

TEST_F(MemoryScreenTest, ForceRestartRescansOnlyAFinishedScan) {
  setFigures(4 * kGiB, kGiB, 2 * kGiB);
  open();
  runFor(1);
  platform::NotificationCenter::defaultCenter().post("forceRestart", nullptr);
  runFor(0.5);
  EXPECT_EQ(count("scanning"), 1);
  ASSERT_TRUE(runUntilStep("ready"));
  platform::NotificationCenter::defaultCenter().post("forceRestart", nullptr);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return count("scanning") == 2; }, 5));
}

// ---- Colours ----

struct ColourCase {
  const char* name;
  uint64_t used;      // of 4000 MiB
  const char* model;  // the device
  bool module;
  double green, yellow;  // the layers' alpha at the end of the scan
};

class MemoryScreenColourTest : public MemoryScreenTest,
                               public ::testing::WithParamInterface<ColourCase> {};

TEST_P(MemoryScreenColourTest, TheScanTurnsTheScreenByTheShare) {
  const ColourCase& c = GetParam();
  MainScreenHooks::shared().deviceModel = [model = std::string(c.model)] { return model; };
  MainScreenHooks::shared().isShowClearModule = [module = c.module] { return module; };
  setFigures(4000 * kMiB, 4000 * kMiB - c.used, 4000 * kMiB - c.used);
  open();
  ASSERT_TRUE(runUntilStep("scan complete"));
  runFor(1);
  EXPECT_DOUBLE_EQ(screen_->greenView()->alpha(), c.green);
  EXPECT_DOUBLE_EQ(screen_->greenShadowView()->alpha(), c.green);
  EXPECT_DOUBLE_EQ(screen_->yellowView()->alpha(), c.yellow);
}

INSTANTIATE_TEST_SUITE_P(
    Looks, MemoryScreenColourTest,
    ::testing::Values(ColourCase{"HalfStaysGreen", 2000 * kMiB, "iPhone6,1", true, 1, 1},
                      ColourCase{"SevenTenthsTurnsYellow", 2800 * kMiB, "iPhone6,1", true, 0, 1},
                      ColourCase{"NineTenthsTurnsRed", 3600 * kMiB, "iPhone6,1", true, 0, 0},
                      ColourCase{"LowDeviceStaysGreen", 3600 * kMiB, "iPhone2,1", true, 1, 1},
                      ColourCase{"HiddenModuleStaysGreen", 3600 * kMiB, "iPhone6,1", false, 1,
                                 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The hidden module ----

TEST_F(MemoryScreenTest, WithTheModuleHiddenTheScreenObservesNothing) {
  MainScreenHooks::shared().isShowClearModule = [] { return false; };
  setFigures(4 * kGiB, kGiB, 2 * kGiB);
  open();
  EXPECT_TRUE(screen_->clockView()->isHidden());
  ASSERT_TRUE(runUntilStep("ready"));
  platform::NotificationCenter::defaultCenter().post("forceRestart", nullptr);
  runFor(1);
  EXPECT_EQ(count("scanning"), 1);
}

}  // namespace
}  // namespace tidora
