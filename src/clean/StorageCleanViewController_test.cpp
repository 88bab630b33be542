// The storage-clean screen through its cycle with the real engine on a fake volume whose free
// space the test sets (too little to fill, so the engine only waits out its time) and a virtual
// clock: the blacklist gate, the clean with its gain thresholds, pages and report, the
// background, and the engine that cannot start.
#include "src/clean/StorageCleanViewController.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "src/clean/AdStripTestSupport.h"
#include "src/clean/CleanTestSupport.h"
#include "src/clean/DigitHelper.h"
#include "src/clean/MainScreenHooks.h"
#include "src/clean/SandboxLock.h"
#include "src/clean/StorageFullAlertView.h"
#include "src/clean/StorageHelper.h"

namespace tidora {
namespace {

using platform::RunLoop;
using platform::ui::Application;
using Screen = StorageCleanViewController;

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kGiB = 1024 * kMiB;
constexpr uint64_t kTotal = 64 * kGiB;
// Free space before each default clean: 20 of 64 GiB is about 31 percent, above the one-fifth
// limit, so a clean that gains nothing ends on the good-state page and not on the suggestion.
constexpr uint64_t kFreeBefore = 20 * kGiB;
// The engine's reserve, far above any free space these tests set: the fill file gets no unit.
// The fake figures do not drop as the file grows, so a unit that fitted would have the engine
// allocate on the real volume under the temporary folder until it was full.
constexpr int64_t kReserveMB = int64_t{1} << 30;

// One call of the screen's result reporter. The seconds it also passes are dropped, because no
// test compares them.
struct Report {
  int32_t shownMB, realMB;
};

// Drives the screen as a user would, through a window, with a fake disk and the main run loop. A
// test opens the screen, taps, changes the fake free space while the clean runs, then runs the
// loop until the wanted phase. The gain the screen measures is therefore whatever setFree adds
// after startClean has returned.
class StorageScreenTest : public testing::CleanTest {
 protected:
  void SetUp() override {
    CleanTest::SetUp();
    Application::shared().reset();
    MainScreenHooks::reset();
    // The disk figure and the reserve must stand before a test starts a clean, since the engine
    // decides from them whether the fill file gets any unit.
    setFree(kFreeBefore);
    platform::UserDefaults::standard().setInteger("scReserveMB", kReserveMB);
    // The storage-full tip was shown today: it is not due in these cleans.
    platform::UserDefaults::standard().setDate(StorageFullAlertView::kLastShowDateKey,
                                               platform::Clock::now());
    driver_.launch();
    window_->makeKeyAndVisible();
  }

  // Drops the screen and its navigation first, then runs the loop until nothing is pending, for at
  // most 60 seconds. Callbacks still queued by a clean thus run before the hooks and the
  // application are reset, and do not leak into the next test.
  void TearDown() override {
    screen_.reset();
    navigation_.reset();
    window_->setRootViewController(nullptr);
    RunLoop::main().runUntil([] { return RunLoop::main().pendingCount() == 0; }, 60);
    MainScreenHooks::reset();
    Application::shared().reset();
    CleanTest::TearDown();
  }

  // Sets what the next disk reading returns. An empty `freeBytes` makes the disk unreadable, and
  // `total` is then ignored.
  void setFree(std::optional<uint64_t> freeBytes, uint64_t total = kTotal) {
    if (!freeBytes) {
      fake_->setDisk(std::nullopt);
      return;
    }
    platform::DiskInfo disk;
    disk.totalBytes = total;
    disk.freeBytes = *freeBytes;
    disk.rawFreeBytes = *freeBytes;
    fake_->setDisk(disk);
  }

  // Builds the screen and puts it in the window. The reporter and observer are attached after
  // create() has already started the blacklist check, which loses no report, because a clean needs
  // a later tap. Both lambdas write into the fixture, so the screen has to be gone before the
  // fixture is.
  void open() {
    screen_ = Screen::create();
    screen_->setResultReporter([this](int32_t shown, int32_t real, double) {
      reports_.push_back({shown, real});
    });
    screen_->setStepObserver([this](const std::string& step) { steps_.push_back(step); });
    navigation_ = std::make_shared<platform::ui::NavigationController>(screen_);
    window_->setRootViewController(navigation_);
  }
  // Returns false when `limit` seconds pass on the run loop's clock without the phase being
  // reached, so callers assert on the result.
  bool runUntilPhase(Screen::Phase phase, double limit = 60) {
    return RunLoop::main().runUntil([&] { return screen_->phase() == phase; }, limit);
  }
  // Sends the tap through the window at the button's centre instead of calling the action, so the
  // button's own state and whatever lies over it take part in the test.
  void tap() {
    auto button = screen_->actionButton();
    window_->tap(button->convertPoint(button->bounds().center(), nullptr));
  }
  // Opens, waits for the ready state, taps and waits until the engine has taken its reading.
  void startClean() {
    // The helper returns void because the ASSERT macros need that. Callers set the later free
    // space only after it returns.
    open();
    ASSERT_TRUE(runUntilPhase(Screen::Phase::kReady));
    tap();
    ASSERT_EQ(screen_->phase(), Screen::Phase::kCleaning);
    // A reading of zero means none has been taken yet. Raising the free space before this point
    // would put the rise into the "before" figure, and the gain would come out as zero.
    ASSERT_TRUE(
        RunLoop::main().runUntil([&] { return screen_->freeSpaceBeforeCleaning() > 0; }, 5));
    ASSERT_FALSE(screen_->cleaner().hadRoomToFill()) << "the clean would fill the real volume";
  }

  platform::ui::AppDriver driver_;
  std::shared_ptr<platform::ui::Window> window_ =
      std::make_shared<platform::ui::Window>(platform::ui::Rect::make(0, 0, 320, 568));
  std::shared_ptr<Screen> screen_;
  std::shared_ptr<platform::ui::NavigationController> navigation_;
  std::vector<Report> reports_;
  std::vector<std::string> steps_;
};

TEST_F(StorageScreenTest, TheButtonTakesNoTapUntilTheBlacklistHasAnswered) {
  open();
  EXPECT_EQ(screen_->phase(), Screen::Phase::kChecking);
  EXPECT_FALSE(screen_->actionButton()->isEnabled());
  // Called directly, past the disabled button, to show that the action itself also refuses while
  // the check is running. The unset default in the check below confirms that no clean began.
  screen_->kickOffScan();
  EXPECT_EQ(screen_->phase(), Screen::Phase::kChecking);
  EXPECT_FALSE(platform::UserDefaults::standard().boolForKey("Tidora_StorageClean"));
  ASSERT_TRUE(runUntilPhase(Screen::Phase::kReady));
  EXPECT_TRUE(screen_->actionButton()->isEnabled());
  EXPECT_EQ(screen_->blacklistedAppsView(), nullptr);
}

TEST_F(StorageScreenTest, AnInstalledBlacklistedAppSlidesItsWarningInBeforeTheCleanIsOffered) {
  // Makes the app count as installed through its URL scheme. It must be registered before open(),
  // which starts the detector.
  Application::shared().addInstalledURLScheme("lanternglow");
  open();
  ASSERT_TRUE(
      RunLoop::main().runUntil([&] { return screen_->blacklistedAppsView() != nullptr; }, 5));
  EXPECT_EQ(screen_->phase(), Screen::Phase::kChecking) << "ready only once the panel is in";
  // The slide takes kSlideSeconds, one second, so a limit of two is enough and would catch a panel
  // that never reports its arrival.
  ASSERT_TRUE(runUntilPhase(Screen::Phase::kReady, 2));
  auto panel = screen_->blacklistedAppsView();
  EXPECT_EQ(panel->frame().origin.x, 16);
  ASSERT_EQ(panel->iconPathArray().size(), 1u);
  EXPECT_EQ(panel->iconPathArray()[0].appName, "Lantern Glow");
  tap();
  // The panel is hidden during a clean and not discarded: the same object must be visible again
  // after resetToReadyToClean, which also takes the result page off the screen.
  EXPECT_TRUE(panel->isHidden());
  ASSERT_TRUE(runUntilPhase(Screen::Phase::kResult));
  screen_->resetToReadyToClean();
  EXPECT_FALSE(panel->isHidden());
  EXPECT_EQ(screen_->resultView()->superview(), nullptr);
}

// Walks the gain across each threshold with a pair of values, one exactly on it and one just
// above.
TEST_F(StorageScreenTest, TheGainPicksThePageTheColourAndTheFigures) {
  struct Case {
    uint64_t gain;
    Screen::ResultPage page;
    Screen::Tint tint;
    double countDownFrom;
    int32_t shown;
  };
  using P = Screen::ResultPage;
  using T = Screen::Tint;
  // Thresholds are compared in bytes and strictly. 20 MiB stays untinted, while one byte more
  // turns orange though both show 20. A gain of 1 MiB plus one byte is shown as 11 but measured as
  // 1. At 1000 MiB the page switches to GB and counts down from 1000 / 1024 = 0.9765625, while
  // displayMB still says 1000.
  const Case cases[] = {
      {0, P::kGoodState, T::kNone, 0, 0},
      {kMiB, P::kGoodState, T::kNone, 0, 0},
      {kMiB + 1, P::kSpaceInMB, T::kNone, 11, 11},
      {20 * kMiB, P::kSpaceInMB, T::kNone, 20, 20},
      {20 * kMiB + 1, P::kSpaceInMB, T::kOrange, 20, 20},
      {50 * kMiB, P::kSpaceInMB, T::kOrange, 50, 50},
      {50 * kMiB + 1, P::kSpaceInMB, T::kRed, 50, 50},
      {999 * kMiB, P::kSpaceInMB, T::kRed, 999, 999},
      {1000 * kMiB, P::kSpaceInGB, T::kRed, 0.9765625, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    reports_.clear();
    startClean();
    // Other programs free space while the engine runs.
    setFree(kFreeBefore + c.gain);
    ASSERT_TRUE(runUntilPhase(Screen::Phase::kResult));
    EXPECT_EQ(screen_->resultPage(), c.page);
    EXPECT_EQ(screen_->tint(), c.tint);
    // The good-state page has no count-down, so there is no starting figure to compare.
    if (c.page != P::kGoodState) {
      EXPECT_FLOAT_EQ(screen_->countDownFrom(), c.countDownFrom);
    }
    EXPECT_EQ(screen_->displayMB(), c.shown);
    EXPECT_EQ(screen_->spaceCleaned(), c.gain);
    EXPECT_EQ(screen_->finishCount(), 1);
    EXPECT_EQ(screen_->resultView()->superview().get(), screen_->view().get());
    EXPECT_FALSE(screen_->isCleaningInProgress());
    EXPECT_FALSE(screen_->isDontDimTimerRunning());
    EXPECT_FALSE(Application::shared().isIdleTimerDisabled());
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].shownMB, c.shown);
    // The measured figure is the gain in whole MiB, rounded down. It is independent of the shown
    // one: for exactly 1 MiB the report holds 0 shown and 1 measured.
    EXPECT_EQ(reports_[0].realMB, static_cast<int32_t>(c.gain / kMiB));
    // SetUp runs once for the whole table, so each pass restores the starting free space and drops
    // the screen itself. Otherwise the next clean would take the raised figure as its "before"
    // reading.
    setFree(kFreeBefore);
    screen_.reset();
    navigation_.reset();
    window_->setRootViewController(nullptr);
    // The engine's lock goes with its last clean.
    RunLoop::main().runFor(2);
  }
}

// The ad strip slides in between the result page's suggestion buttons and the round button's
// ring, clear of both, on a page with a gain and on one without, on either screen height and for
// either kind of ad.
TEST_F(StorageScreenTest, TheAdStripLeavesTheResultsSuggestionsFree) {
  struct Case {
    uint64_t gain;
    Screen::ResultPage page;
  };
  const Case cases[] = {{0, Screen::ResultPage::kGoodState},
                        {20 * kMiB, Screen::ResultPage::kSpaceInMB}};
  // The short screen's page leaves no room for an ad between its suggestions and the round
  // button's ring: there the strip stays hidden.
  for (const double height : {568.0, 480.0}) {
    // Only the 568-point screen has space for an ad. The 480-point one expects the strip hidden
    // and no frame for the own ad.
    const bool room = height == 568;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.gain) + " bytes gained, " + std::to_string(height) +
                   " points tall");
      // The screen height and the banner are scoped to one pass and must be in place before
      // startClean builds the screen, and the window frame has to match the same height.
      testing::ScopedScreenHeight screenHeight(height);
      window_->setFrame(platform::ui::Rect::make(0, 0, 320, height));
      testing::ScopedBannerAd ad;
      startClean();
      setFree(kFreeBefore + c.gain);
      ASSERT_TRUE(runUntilPhase(Screen::Phase::kResult));
      ASSERT_EQ(screen_->resultPage(), c.page);
      ASSERT_NE(screen_->adView(), nullptr);
      const auto buttons = testing::suggestionButtonFrames(screen_->resultView());
      EXPECT_EQ(buttons.size(), 2u) << "the memory boost was not used, the quick boost is due";
      testing::expectStripClearOfSuggestionsAndTabs(
          *screen_->adView(), buttons, *screen_->bottomPanel(), *screen_->actionButton(), room);
      {
        SCOPED_TRACE("own ad");
        const std::optional<platform::ui::Rect> own = testing::ownAdWindowFrame(*screen_);
        EXPECT_EQ(own.has_value(), room);
        if (own) {
          testing::expectAdClear(*own, buttons, *screen_->bottomPanel(), *screen_->actionButton());
        }
      }
      setFree(kFreeBefore);
      screen_.reset();
      navigation_.reset();
      window_->setRootViewController(nullptr);
      RunLoop::main().runFor(2);
    }
  }
  window_->setFrame(platform::ui::Rect::make(0, 0, 320, 568));
}

TEST_F(StorageScreenTest, WithoutAGainTheFreeShareChoosesTheGoodStateOrTheSuggestion) {
  struct Case {
    const char* name;
    std::optional<uint64_t> freeAfter;
    uint64_t total;
    Screen::ResultPage page;
  };
  // With 100 GiB in total the limit of a fifth falls on exactly 20 GiB. That still counts as good,
  // while 1 MiB less, 20479 of 102400 MiB, gives the suggestion.
  const uint64_t total = 100 * kGiB;
  const Case cases[] = {
      {"a fifth free", 20 * kGiB, total, Screen::ResultPage::kGoodState},
      {"just under a fifth", 20 * kGiB - kMiB, total, Screen::ResultPage::kSuggestion},
      {"less than before", 10 * kGiB, total, Screen::ResultPage::kSuggestion},
      {"unreadable", std::nullopt, total, Screen::ResultPage::kSuggestion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports_.clear();
    // Sets both the "before" figure and the 100 GiB total, replacing whatever the previous case
    // left, even an unreadable disk.
    setFree(20 * kGiB, total);
    startClean();
    setFree(c.freeAfter, c.total);
    ASSERT_TRUE(runUntilPhase(Screen::Phase::kResult));
    EXPECT_EQ(screen_->resultPage(), c.page);
    // Less free space than before, or an unreadable disk, must give a gain of zero; a plain
    // unsigned subtraction would wrap round to a huge one.
    EXPECT_EQ(screen_->spaceCleaned(), 0u);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].shownMB, 0);
    screen_.reset();
    navigation_.reset();
    window_->setRootViewController(nullptr);
    RunLoop::main().runFor(2);
  }
}

TEST_F(StorageScreenTest, ADueTipHoldsTheCleanUntilItsButton) {
  // SetUp marks the tip as shown today; removing that date makes it due again.
  platform::UserDefaults::standard().remove(StorageFullAlertView::kLastShowDateKey);
  open();
  ASSERT_TRUE(runUntilPhase(Screen::Phase::kReady));
  tap();
  EXPECT_EQ(screen_->phase(), Screen::Phase::kTip);
  EXPECT_TRUE(
      platform::UserDefaults::standard().object(StorageFullAlertView::kLastShowDateKey).asDate())
      << "recorded when shown";
  std::shared_ptr<StorageFullAlertView> tip;
  // The tip is looked up among the window's subviews, since it is added there and not to the
  // screen's own view.
  for (const auto& subview : window_->subviews()) {
    if (auto found = std::dynamic_pointer_cast<StorageFullAlertView>(subview)) tip = found;
  }
  ASSERT_NE(tip, nullptr);
  // Five seconds is as long as startClean allows for the first reading, so a clean started behind
  // the tip would show up here.
  RunLoop::main().runFor(5);
  EXPECT_EQ(screen_->freeSpaceBeforeCleaning(), 0u) << "nothing started behind the tip";
  tip->pressKnowButton();
  EXPECT_EQ(screen_->phase(), Screen::Phase::kCleaning);
  ASSERT_TRUE(runUntilPhase(Screen::Phase::kResult));
  EXPECT_EQ(screen_->finishCount(), 1);
}

TEST_F(StorageScreenTest, TheCleanLocksTheTabsAndKeepsTheDeviceAwakeUntilTheResult) {
  startClean();
  EXPECT_TRUE(screen_->isCleaningInProgress());
  EXPECT_TRUE(platform::UserDefaults::standard().boolForKey("Tidora_StorageClean"));
  ASSERT_NE(screen_->bottomPanel(), nullptr);
  EXPECT_FALSE(screen_->bottomPanel()->switchToMemTabButton()->isEnabled());
  EXPECT_TRUE(screen_->isDontDimTimerRunning());
  // Runs past kDontDimSeconds, ten seconds, so that the timer has fired before the idle timer is
  // checked.
  RunLoop::main().runFor(10.5);
  EXPECT_TRUE(Application::shared().isIdleTimerDisabled());
  ASSERT_TRUE(runUntilPhase(Screen::Phase::kResult));
  EXPECT_TRUE(screen_->bottomPanel()->switchToMemTabButton()->isEnabled());
  EXPECT_FALSE(Application::shared().isIdleTimerDisabled());
}

TEST_F(StorageScreenTest, TheBackgroundHoldsThePercentageWhereItStands) {
  startClean();
  // Lets the percentage climb above zero first, so that holding it can be told apart from never
  // having started.
  RunLoop::main().runFor(3);
  auto& center = platform::NotificationCenter::defaultCenter();
  center.post(platform::ui::kApplicationDidEnterBackgroundNotification);
  const int held = screen_->percentage();
  EXPECT_GT(held, 0);
  EXPECT_FALSE(screen_->isDontDimTimerRunning());
  EXPECT_FALSE(screen_->scanningView()->animating());
  // Long enough for the engine to end. The clean finishes only when both the engine and the
  // percentage are done, so a held percentage keeps the phase at kCleaning.
  RunLoop::main().runFor(30);
  EXPECT_EQ(screen_->percentage(), held);
  EXPECT_EQ(screen_->phase(), Screen::Phase::kCleaning) << "the engine ended, the figure waits";
  center.post(platform::ui::kApplicationWillEnterForegroundNotification);
  EXPECT_TRUE(screen_->isDontDimTimerRunning());
  EXPECT_TRUE(screen_->scanningView()->animating());
  ASSERT_TRUE(runUntilPhase(Screen::Phase::kResult));
  EXPECT_EQ(screen_->percentage(), 100);
  EXPECT_EQ(screen_->finishCount(), 1);
}

TEST_F(StorageScreenTest, ReturningDuringTheRollDownDoesNotKeepTheDeviceAwakeForGood) {
  startClean();
  // finishCount rises before the phase changes: the background still needs kRollSeconds to roll
  // down, and this test goes to the background and returns inside that gap.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return screen_->finishCount() == 1; }, 30));
  ASSERT_EQ(screen_->phase(), Screen::Phase::kCleaning) << "the background rolls down";
  auto& center = platform::NotificationCenter::defaultCenter();
  center.post(platform::ui::kApplicationDidEnterBackgroundNotification);
  center.post(platform::ui::kApplicationWillEnterForegroundNotification);
  ASSERT_TRUE(runUntilPhase(Screen::Phase::kResult));
  // Waits one second longer than the timer's interval, so a timer restarted by the return and left
  // running would have disabled the idle timer by now.
  RunLoop::main().runFor(Screen::kDontDimSeconds + 1);
  EXPECT_FALSE(screen_->isDontDimTimerRunning());
  EXPECT_FALSE(Application::shared().isIdleTimerDisabled());
}

TEST_F(StorageScreenTest, ACleanThatCannotTakeTheSandboxEndsWithoutAGain) {
  // Another process cleans this sandbox: its engine will never tell this screen of an end.
  SandboxLock other = SandboxLock::tryAcquire(StorageHelper::kCleanLockName);
  // The lock must be held before startClean and stay held to the end of the test, or the screen's
  // own engine could take it and finish in the normal way.
  ASSERT_EQ(other.state(), SandboxLock::State::kHeld);
  startClean();
  setFree(kFreeBefore + 100 * kMiB);
  // The end has to come without the engine's answer, and within 30 seconds. The checks after it
  // make sure that this path also finishes and reports exactly once.
  ASSERT_TRUE(runUntilPhase(Screen::Phase::kResult, 30));
  EXPECT_EQ(screen_->finishCount(), 1);
  ASSERT_EQ(reports_.size(), 1u);
}

TEST_F(StorageScreenTest, TheAlarmEntryReachesTheSettingsOrTheMemoryScreenByTheModule) {
  for (const bool module : {true, false}) {
    SCOPED_TRACE(module);
    // Set before open(), because the screen decides while it is being built whether it gets a
    // bottom panel; without the clear module there is none.
    MainScreenHooks::shared().isShowClearModule = [module] { return module; };
    int switches = 0;
    MainScreenHooks::shared().switchToMemBoost = [&] { ++switches; };
    auto settings = std::make_shared<platform::ui::ViewController>();
    // Returns the same controller on each call, so the test can recognise it at the top of the
    // navigation stack.
    Screen::setSettingsFactory([settings] { return settings; });
    open();
    EXPECT_EQ(screen_->bottomPanel() != nullptr, module);
    // Stands in for a press on the result page's alarm entry, so no clean is needed. With the
    // module the settings are pushed; without it the switch hook is called once and nothing is
    // pushed.
    platform::NotificationCenter::defaultCenter().post("goToAlarmInStorage");
    RunLoop::main().runFor(1);
    EXPECT_EQ(navigation_->topViewController() == settings, module);
    EXPECT_EQ(switches, module ? 0 : 1);
    // The factory is static and outlives the screen, so it is emptied here to keep it from
    // reaching later passes and tests.
    Screen::setSettingsFactory({});
    screen_.reset();
    navigation_.reset();
    window_->setRootViewController(nullptr);
    RunLoop::main().runFor(3);
  }
}

// Both functions are static, so this test needs neither the fixture nor a screen.
TEST(StorageScreenTexts, FormatsThatDoNotFitTheirFiguresStillRead) {
  // The notification's value may be a string, a number or null. The share text must take in the
  // first two as they read, and in no case leave the placeholder standing.
  for (const auto& [value, expected] : {std::pair{platform::Value("25 MB"), std::string("25 MB")},
                                        std::pair{platform::Value(int64_t{25}), std::string("25")},
                                        std::pair{platform::Value(), std::string("")}}) {
    const std::string text = Screen::shareText(value);
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    EXPECT_EQ(text.find("%@"), std::string::npos) << text;
  }
  const std::string plain = platform::Bundle::main().localizedString("msg_write_a_review$text");
  // A missing, zero, negative or non-numeric total gives the message without a figure.
  for (const platform::Value& total : {platform::Value(), platform::Value(int64_t{0}),
                                       platform::Value("1500"), platform::Value(int64_t{-4})}) {
    EXPECT_EQ(Screen::ratingMessage(total), plain);
  }
  // The default is in MB and shown in GB: 1536 / 1024 = 1.5.
  EXPECT_NE(Screen::ratingMessage(platform::Value(int64_t{1536})).find("1.5 GB"),
            std::string::npos);
  // A total far beyond any integer type must still be formatted as a figure, without falling back
  // to the plain message.
  const std::string huge = Screen::ratingMessage(platform::Value(1e300));
  EXPECT_NE(huge, plain);
  EXPECT_EQ(huge.find("%@"), std::string::npos);
}

}  // namespace
}  // namespace tidora
