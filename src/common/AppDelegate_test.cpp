// The application delegate's window roots: the three switch requests, the quick-boost request
// while idle, busy or already boosting, the tip over a busy screen, and the end of the quick
// boost after a cold start by URL or while the app ran.
#include "src/common/AppDelegate.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Animation.h"
#include "platform/ui/AppDriver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "src/common/MainScreenProgress.h"

namespace tidora {
namespace {

using platform::ui::Application;
using platform::ui::NavigationController;
using platform::ui::Rect;
using platform::ui::View;
using platform::ui::ViewController;

using Log = std::vector<std::string>;

// A screen that writes its appearance into the log under its name.
class LoggingScreen : public ViewController {
 public:
  // The name carries the screen's number, so a log entry or a root check tells a reused screen
  // from a remade one: "storage1 willAppear" against "storage2 willAppear".
  LoggingScreen(std::string name, Log* log) : name_(std::move(name)), log_(log) {}
  void viewWillAppear(bool) override { log_->push_back(name_ + " willAppear"); }
  void viewWillDisappear(bool) override { log_->push_back(name_ + " willDisappear"); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  // Borrowed from the fixture, which declares its log ahead of the vectors holding the screens, so
  // the log is destroyed after them.
  Log* log_;
};

// Plays a clean in progress through a plain flag: a test sets it, and nothing in the fake ever
// changes it, so the answer stays put however far the run loop is driven.
class FakeStorageScreen : public LoggingScreen, public StorageCleanProgress {
 public:
  using LoggingScreen::LoggingScreen;
  bool isCleaningInProgress() const override { return cleaning; }
  bool cleaning = false;
};

class FakeMemoryScreen : public LoggingScreen, public MemoryBoostProgress {
 public:
  using LoggingScreen::LoggingScreen;
  bool isBoostingInProgress() const override { return boosting; }
  bool boosting = false;
};

class AppDelegateTest : public ::testing::Test {
 protected:
  static constexpr double kStart = 1717236000.0;

  // Each factory keeps a second reference to what it makes, so a test can reach the screens and
  // count them. One test also calls this by hand for every case of its table, so nothing here may
  // assume that it runs only once.
  void SetUp() override {
    Application::shared().reset();
    AppDelegate::Screens screens;
    screens.storageClean = [this] {
      // The size is read before the push, so numbering starts at 1: the first screen made is
      // "storage1" and a second one "storage2".
      storage.push_back(std::make_shared<FakeStorageScreen>(
          "storage" + std::to_string(storage.size() + 1), &log));
      return storage.back();
    };
    screens.memoryBoost = [this] {
      memory.push_back(
          std::make_shared<FakeMemoryScreen>("memory" + std::to_string(memory.size() + 1), &log));
      return memory.back();
    };
    screens.quickBoost = [this] {
      // Quick-boost screens all share one name, so shownScreen() cannot tell them apart; tests
      // compare root pointers or the size of quickBoosts instead.
      quickBoosts.push_back(std::make_shared<LoggingScreen>("quick", &log));
      return quickBoosts.back();
    };
    screens.noTapBoostTip = [this](const Rect& frame) {
      tips.push_back(std::make_shared<View>(frame));
      return tips.back();
    };
    // Reads the member at each call instead of a copy taken here, so a test can flip the flag
    // after launch and the delegate sees the new value.
    screens.showsStorageModule = [this] { return storageModule; };
    screens.prepareQVStat = [this] { ++servicesStarted; };
    // The prefix is built when the chore runs, which lets one string comparison check both that
    // the chore ran and what existed at that moment.
    screens.removeFillFile = [this] { chores.push_back(madeSoFar() + "fill file removed"); };
    screens.resetBoostedState = [this] { chores.push_back(madeSoFar() + "boost state reset"); };
    delegate = std::make_shared<AppDelegate>(std::move(screens));
    Application::shared().setDelegate(delegate);
  }

  // The application is reset first, then the main run loop is run with a condition that never
  // holds and a limit of zero, so only the limit ends it.
  void TearDown() override {
    Application::shared().reset();
    platform::RunLoop::main().runUntil([] { return false; }, 0);
  }

  std::shared_ptr<ViewController> root() const { return delegate->window()->rootViewController(); }
  // The screen the window shows: the top of the root navigation controller, or the root.
  std::string shownScreen() const {
    // The cast gives null when the root is not a navigation controller, and the root itself is
    // then taken as the screen shown. A screen that is not a LoggingScreen, such as the plain
    // controller one test pushes, reads as "none".
    auto navigation = std::dynamic_pointer_cast<NavigationController>(root());
    auto shown = navigation ? navigation->topViewController() : root();
    auto named = std::dynamic_pointer_cast<LoggingScreen>(shown);
    return named ? named->name() : "none";
  }
  // What exists when a chore runs: the window and the screens made so far.
  std::string madeSoFar() const {
    // The parts come in a fixed order whatever was made first, for example "window, screens,
    // services, ". The empty string means that none of them exists yet. A quick-boost screen does
    // not count towards "screens".
    return std::string(delegate->window() ? "window, " : "") +
           (storage.empty() && memory.empty() ? "" : "screens, ") +
           (servicesStarted > 0 ? "services, " : "");
  }
  // Empty until a date is stored under the key, which is how tests tell a request that was refused
  // or ignored from one that started a boost.
  std::optional<platform::Date> lastRunDate() const {
    return platform::UserDefaults::standard().dateForKey(AppDelegate::kBoostNowLastRunDateKey);
  }

  platform::testing::ScopedSandbox home_;
  // Time starts at kStart and is virtual, so a stored date can be compared for exact equality with
  // the moment a test expects.
  platform::testing::ScopedVirtualClock clock_{kStart};
  platform::ui::AppDriver driver;
  bool storageModule = true;
  int servicesStarted = 0;
  Log chores;
  Log log;
  std::vector<std::shared_ptr<FakeStorageScreen>> storage;
  std::vector<std::shared_ptr<FakeMemoryScreen>> memory;
  std::vector<std::shared_ptr<LoggingScreen>> quickBoosts;
  std::vector<std::shared_ptr<View>> tips;
  // Declared last and so destroyed first: the factories it was given capture the fixture and write
  // to the members above.
  std::shared_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, SwitchRequestsSwapTheRootBetweenTheScreensMadeAtLaunch) {
  ASSERT_TRUE(driver.launch());
  EXPECT_EQ(shownScreen(), "storage1");
  delegate->switchToMemBoost();
  EXPECT_EQ(shownScreen(), "memory1");
  EXPECT_EQ(root(), delegate->memBoostNavigationController());
  delegate->switchToStorageClean();
  EXPECT_EQ(shownScreen(), "storage1");
  // Still one of each after switching there and back: the switches reuse the screens and do not
  // call the factories again.
  EXPECT_EQ(storage.size(), 1u);
  EXPECT_EQ(memory.size(), 1u);
}

TEST_F(AppDelegateTest, SecondSwitchToMemBoostChangesNothingVisible) {
  storageModule = false;
  ASSERT_TRUE(driver.launch());
  ASSERT_EQ(shownScreen(), "memory1");
  const auto subviews = delegate->window()->subviews();
  // The launch itself logs the first appearance, so the log is emptied to leave only what the
  // second switch causes.
  log.clear();
  delegate->switchToMemBoost();
  // The streamed message is evaluated only when the check fails, that is when the log has an
  // entry, so front() is never called on an empty log.
  EXPECT_TRUE(log.empty()) << log.front();
  EXPECT_EQ(delegate->window()->subviews(), subviews);
  EXPECT_EQ(shownScreen(), "memory1");
}

TEST_F(AppDelegateTest, SwitchToStorageCleanWithTheModuleHiddenKeepsTheMemoryScreen) {
  storageModule = false;
  ASSERT_TRUE(driver.launch());
  delegate->switchToStorageClean();
  EXPECT_EQ(shownScreen(), "memory1");
  // Stronger than checking what is shown: the storage factory was not called at all, neither at
  // launch nor by the refused switch.
  EXPECT_TRUE(storage.empty());
}

// The switches can arrive after the launch's wait and show the storage module the launch left
// out: the tab's request then makes the screen rather than leaving the memory screen for good.
TEST_F(AppDelegateTest, AStorageModuleShownAfterTheLaunchGetsItsScreenWhenFirstAskedFor) {
  storageModule = false;
  ASSERT_TRUE(driver.launch());
  ASSERT_EQ(shownScreen(), "memory1");
  storageModule = true;
  delegate->switchToStorageClean();
  EXPECT_EQ(shownScreen(), "storage1");
  EXPECT_EQ(root(), delegate->storageCleanNavigationController());
  delegate->switchToMemBoost();
  EXPECT_EQ(shownScreen(), "memory1");
  delegate->switchToStorageClean();
  EXPECT_EQ(shownScreen(), "storage1");
  EXPECT_EQ(storage.size(), 1u);
  EXPECT_EQ(memory.size(), 1u);
}

TEST_F(AppDelegateTest, TheSharedApplicationsDelegateAnswersTheRequests) {
  // The delegate is cast to the interface before comparing, because a base-class pointer may hold
  // a different address from the whole object's.
  EXPECT_EQ(ScreenSwitching::ofSharedApplication().get(),
            static_cast<ScreenSwitching*>(delegate.get()));
  // A plain application delegate does not implement the switching interface, so the lookup has to
  // yield null.
  Application::shared().setDelegate(std::make_shared<platform::ui::ApplicationDelegate>());
  EXPECT_EQ(ScreenSwitching::ofSharedApplication(), nullptr);
}

class LaunchChoresTest : public AppDelegateTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LaunchChoresTest, LaunchFirstClearsWhatAnEarlierRunLeftAndTerminationRemovesTheFillFile) {
  const bool byURL = GetParam();
  if (byURL) {
    ASSERT_TRUE(driver.openURL(AppDelegate::kBoostNowURL));
    ASSERT_EQ(shownScreen(), "quick");
  } else {
    ASSERT_TRUE(driver.launch());
  }
  // Before anything is made, and only once.
  EXPECT_EQ(chores, (Log{"fill file removed", "boost state reset"}));

  chores.clear();
  ASSERT_TRUE(driver.terminate());
  // A launch by URL makes no main screens, so it expects "window, services, fill file removed",
  // while a regular launch has "screens, " after the window. The boost state is not reset again at
  // termination.
  EXPECT_EQ(chores, (Log{std::string("window, ") + (byURL ? "" : "screens, ") + "services, " +
                         "fill file removed"}));
}

INSTANTIATE_TEST_SUITE_P(Launches, LaunchChoresTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ByURL" : "Regular"; });

// One request made while the app runs. The name becomes part of the test's name, so it may hold
// only letters and digits, and tipFrame is read only when tipHost is not empty.
struct RequestCase {
  const char* name;
  bool storageModule;
  bool showMemory;  // switch to the memory screen before the URL
  bool cleaning, boosting;
  const char* shownAfter;
  const char* tipHost;  // "" for no tip
  Rect tipFrame;
};

class QuickBoostRequestTest : public AppDelegateTest,
                              public ::testing::WithParamInterface<RequestCase> {};

TEST_P(QuickBoostRequestTest, WhileRunning) {
  const RequestCase& c = GetParam();
  storageModule = c.storageModule;
  ASSERT_TRUE(driver.launch());
  if (c.showMemory) delegate->switchToMemBoost();
  // With the module hidden the launch makes no storage screen, so there is nothing to index; the
  // memory screen is made in either case.
  if (!storage.empty()) storage[0]->cleaning = c.cleaning;
  memory[0]->boosting = c.boosting;

  EXPECT_TRUE(driver.openURL(AppDelegate::kBoostNowURL));
  EXPECT_EQ(shownScreen(), c.shownAfter);
  if (std::string(c.tipHost).empty()) {
    EXPECT_TRUE(tips.empty());
    // The clock has not moved since SetUp, so a boost that starts is stamped with exactly kStart.
    EXPECT_EQ(lastRunDate(), platform::Date(kStart));
    return;
  }
  ASSERT_EQ(tips.size(), 1u);
  // One side is made a std::string so that the text is compared; two const char pointers would
  // compare addresses.
  auto host = c.tipHost == std::string("storage1") ? storage[0]->view() : memory[0]->view();
  EXPECT_EQ(tips[0]->superview(), host);
  EXPECT_EQ(tips[0]->frame(), c.tipFrame);
  // A request answered with a tip must not count as a run: no date is stored and no quick-boost
  // screen is made.
  EXPECT_FALSE(lastRunDate());
  EXPECT_TRUE(quickBoosts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuickBoostRequestTest,
    ::testing::Values(
        RequestCase{"IdleOnStorage", true, false, false, false, "quick", "", {}},
        RequestCase{"IdleOnMemory", true, true, false, false, "quick", "", {}},
        RequestCase{"StorageCleaning", true, false, true, false, "storage1", "storage1",
                    AppDelegate::kTipFrameOverStorageClean},
        RequestCase{"MemoryBoosting", false, false, false, true, "memory1", "memory1",
                    AppDelegate::kTipFrameOverMemoryBoost},
        // Only the screen on show counts as busy.
        RequestCase{"CleanBehindTheMemoryScreen", true, true, true, false, "quick", "", {}},
        RequestCase{"BoostBehindTheStorageScreen", true, false, false, true, "quick", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows one tip along the virtual clock: transparent when added, opaque after the fade-in, still
// attached when its shown time is over, and detached once the fade-out has finished.
TEST_F(AppDelegateTest, TipFadesInStaysAndGoesAway) {
  ASSERT_TRUE(driver.launch());
  storage[0]->cleaning = true;
  driver.openURL(AppDelegate::kBoostNowURL);
  ASSERT_EQ(tips.size(), 1u);
  auto tip = tips[0];
  EXPECT_DOUBLE_EQ(platform::ui::presentationAlpha(*tip), 0);
  platform::RunLoop::main().runFor(AppDelegate::kTipFadeInSeconds);
  EXPECT_DOUBLE_EQ(platform::ui::presentationAlpha(*tip), 1);
  platform::RunLoop::main().runFor(AppDelegate::kTipShownSeconds);
  EXPECT_NE(tip->superview(), nullptr);
  // The extra hundredth of a second carries the loop just past the end of the fade, so the removal
  // that follows it falls inside this run.
  platform::RunLoop::main().runFor(AppDelegate::kTipFadeOutSeconds + 0.01);
  EXPECT_EQ(tip->superview(), nullptr);
  EXPECT_TRUE(storage[0]->cleaning);
  EXPECT_EQ(shownScreen(), "storage1");
}

TEST_F(AppDelegateTest, OtherURLsChangeNothing) {
  ASSERT_TRUE(driver.launch());
  EXPECT_TRUE(driver.openURL("vantrel-ktidora://boostlater"));
  // A trailing slash is enough to make it another URL. The call still returns true, so the result
  // alone does not show whether a boost was started.
  EXPECT_TRUE(driver.openURL("vantrel-ktidora://boostnow/"));
  EXPECT_EQ(shownScreen(), "storage1");
  EXPECT_TRUE(quickBoosts.empty());
  EXPECT_FALSE(lastRunDate());
}

// Any other URL, the one the app was launched by or one opened while it runs, only sets the
// light status bar, and only on system version 7, whose bar the screens draw under.
TEST_F(AppDelegateTest, OtherURLsOnlySetTheStatusBarStyle) {
  using platform::ui::StatusBarStyle;
  struct Case {
    const char* systemVersion;
    bool launchedByIt;
    StatusBarStyle style;
  };
  const Case cases[] = {
      {"7.1.2", true, StatusBarStyle::LightContent},
      {"7.1.2", false, StatusBarStyle::LightContent},
      {"6.1.3", true, StatusBarStyle::Default},
      {"8.0", false, StatusBarStyle::Default},
  };
  const platform::DeviceProfile saved = platform::DeviceProfile::current();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.systemVersion << (c.launchedByIt ? " launch" : " open"));
    // Every case needs a fresh application inside one test body, so the fixture is torn down and
    // set up by hand. The two vectors are cleared because screen numbers come from their size;
    // otherwise the second case would show "storage2".
    TearDown();
    storage.clear();
    memory.clear();
    SetUp();
    platform::DeviceProfile profile = saved;
    profile.systemVersion = c.systemVersion;
    // The profile is process-wide, so it is put in place before the launch, where a launch URL is
    // handled, and the saved one is restored once the URL has been dealt with.
    platform::DeviceProfile::setCurrent(profile);
    platform::ui::LaunchOptions options;
    if (c.launchedByIt) options.url = "vantrel-ktidora://boostnow/";
    ASSERT_TRUE(driver.launch(options));
    if (!c.launchedByIt) {
      EXPECT_TRUE(driver.openURL("https://example.invalid/boostnow"));
    }
    platform::DeviceProfile::setCurrent(saved);

    EXPECT_EQ(Application::shared().statusBarStyle(), c.style);
    // The regular launch, and nothing more.
    EXPECT_EQ(shownScreen(), "storage1");
    EXPECT_EQ(memory.size(), 1u);
    EXPECT_TRUE(quickBoosts.empty());
    EXPECT_FALSE(lastRunDate());
  }
}

TEST_F(AppDelegateTest, SecondQuickBoostRequestKeepsTheQuickBoostScreen) {
  ASSERT_TRUE(driver.launch());
  driver.openURL(AppDelegate::kBoostNowURL);
  auto first = root();
  log.clear();
  // Moving the clock makes the two requests distinguishable: a stamp by the second would read
  // kStart + 60, so finding kStart proves that it left the date alone.
  clock_->advance(60);
  driver.openURL(AppDelegate::kBoostNowURL);
  EXPECT_EQ(root(), first);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(quickBoosts.size(), 1u);
  EXPECT_EQ(lastRunDate(), platform::Date(kStart));
  // The quick-boost screen was the old root: the normal screens come back made anew.
  delegate->switchToOldViewController();
  EXPECT_EQ(shownScreen(), "storage2");
  EXPECT_EQ(memory.size(), 2u);
}

// Expected state after the boost ends. The two counts cover every screen made since SetUp, so 1
// means that the screen was made once and then reused if it was needed again.
struct EndCase {
  const char* name;
  bool coldStart;  // launched by the URL
  bool storageModule;
  const char* shownAfter;
  size_t storageMade, memoryMade;
};

class EndOfQuickBoostTest : public AppDelegateTest,
                            public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndOfQuickBoostTest, NormalScreensComeBack) {
  const EndCase& c = GetParam();
  // Stays null on a cold start, where there is no main screen to push over, and the last check is
  // then skipped.
  std::shared_ptr<NavigationController> pushedOver;
  storageModule = c.storageModule;
  if (c.coldStart) {
    ASSERT_TRUE(driver.openURL(AppDelegate::kBoostNowURL));
    EXPECT_EQ(servicesStarted, 1);
    // Launched by the URL, the app had no earlier root to remember, so ending the boost has to
    // make the normal screens for the first time.
    EXPECT_EQ(delegate->oldController(), nullptr);
  } else {
    ASSERT_TRUE(driver.launch());
    EXPECT_EQ(servicesStarted, 1);
    // A screen pushed over the main screen on show goes when the boost ends.
    pushedOver = std::dynamic_pointer_cast<NavigationController>(root());
    // The pushed controller has no name, so the later shownScreen() check passes only if it has
    // been popped and the main screen is on top again.
    pushedOver->pushViewController(std::make_shared<ViewController>(), false);
    driver.openURL(AppDelegate::kBoostNowURL);
  }
  ASSERT_EQ(shownScreen(), "quick");

  delegate->switchToOldViewController();
  EXPECT_EQ(shownScreen(), c.shownAfter);
  EXPECT_EQ(storage.size(), c.storageMade);
  EXPECT_EQ(memory.size(), c.memoryMade);
  if (pushedOver) {
    EXPECT_EQ(pushedOver->viewControllers().size(), 1u);
  }
}

// With the module hidden the storage count depends on the path: ending a cold-start boost makes
// the storage screen although the memory screen is shown, giving 1, while a regular launch leaves
// it out, giving 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndOfQuickBoostTest,
    ::testing::Values(EndCase{"ColdStartModuleShown", true, true, "storage1", 1, 1},
                      EndCase{"ColdStartModuleHidden", true, false, "memory1", 1, 1},
                      EndCase{"WhileRunningModuleShown", false, true, "storage1", 1, 1},
                      EndCase{"WhileRunningModuleHidden", false, false, "memory1", 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tidora
