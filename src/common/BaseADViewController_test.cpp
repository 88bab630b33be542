// The main screens' ad strip: when a screen gets one (the configuration, the storage-clean
// switch, the screen being shown), where it slides to on system versions 6 and 7, the banner
// kind with its colour extras served by an ad server peer in the process, its refresh, the close
// button, and the strip's weak hold on its screen and its banner's on the strip.
#include "src/common/BaseADViewController.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "publish/QVStat/QVStat.h"
#include "sdk/ads/VZAWebView.h"
#include "src/common/KAdMgrHelper.h"
#include "src/common/RemoteSwitchConfig.h"
#include "src/common/ServedBannerTestSupport.h"

namespace tidora {
namespace {

using platform::Value;
using platform::ui::Rect;

// A main screen whose view stands at a known frame.
class Screen : public BaseADViewController {
 public:
  explicit Screen(Rect frame) : frame_(frame) {}
  void loadView() override { setView(std::make_shared<platform::ui::View>(frame_)); }

  void adViewLoadingFail(kADView& view) override { ++failures; }
  std::shared_ptr<platform::ui::View> raisedBottomControl() const override { return raised; }
  double adStripCeiling() const override { return ceiling; }
  int failures = 0;
  std::shared_ptr<platform::ui::View> raised;
  double ceiling = 0;

 private:
  Rect frame_;
};

class BaseADViewControllerTest : public ::testing::Test {
 protected:
  BaseADViewControllerTest() : savedProfile_(platform::DeviceProfile::current()) {
    useSystemVersion("7.1.2");
    setCleanModule(true);
    stat_ = QVStat::initSharedInstanceWithArgs(QVStatInitArgs{});
  }
  ~BaseADViewControllerTest() override {
    QVStat::releaseSharedInstance();
    KAdMgrHelper::resetInstance();
    setCleanModule(false);
    platform::DeviceProfile::setCurrent(savedProfile_);
  }

  static void useSystemVersion(const std::string& version) {
    platform::DeviceProfile profile = platform::DeviceProfile::current();
    profile.systemVersion = version;
    platform::DeviceProfile::setCurrent(profile);
  }
  static void setCleanModule(bool on) {
    auto& switches = RemoteSwitchConfigManager::sharedSingleton();
    switches.saveToCurrentConfig(Value::Dictionary{{"i.s.c", on}});
    switches.loadCurrentConfig();
  }
  static void configure(const std::string& json) {
    ASSERT_TRUE(KAdMgrHelper::Instance().GetSrvADConfig(json)) << json;
  }

  // A screen at `frame`, shown.
  std::shared_ptr<Screen> show(Rect frame = Rect::make(0, 0, 320, 568)) {
    auto screen = std::make_shared<Screen>(frame);
    appear(*screen);
    return screen;
  }
  static void appear(Screen& screen) {
    screen.beginAppearanceTransition(true, false);
    screen.endAppearanceTransition();
  }
  static void runFor(double seconds) { platform::RunLoop::main().runFor(seconds); }
  // Runs the loop until the strip has been told whether its ad came.
  static bool settle(const kADView& strip) {
    return platform::RunLoop::main().runUntil([&strip] { return strip.isSettled(); }, 60);
  }

  std::vector<std::string> trackedFunctions() const {
    std::vector<std::string> functions;
    for (const QVStatRecord& record : stat_->records()) {
      if (auto func = record.values.find("func"); func != record.values.end()) {
        functions.push_back(func->second.asString().value_or(""));
      }
    }
    return functions;
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1'700'000'000};
  testing::ScopedServedBanners served_;
  platform::DeviceProfile savedProfile_;
  std::shared_ptr<QVStat> stat_;
};

TEST_F(BaseADViewControllerTest, DecisionTable) {
  struct Case {
    const char* config;  // null: no configuration arrived
    bool cleanModule;
    double height;  // 0: no strip
  };
  const Case cases[] = {
      {nullptr, true, 0},
      {R"({"e": true, "t": 1})", true, 40},
      {R"({"e": true, "t": 2})", true, 50},
      {R"({"e": false, "t": 2})", true, 0},
      {R"({"e": true, "t": 0})", true, 0},
      {R"({"e": true, "t": 3})", true, 0},
      {R"({"e": true, "t": 2})", false, 0},
      {R"({"e": true, "t": 1})", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.config ? c.config : "no configuration") +
                 (c.cleanModule ? "" : ", clean module off"));
    KAdMgrHelper::resetInstance();
    if (c.config) configure(c.config);
    setCleanModule(c.cleanModule);
    auto screen = show();
    if (c.height == 0) {
      EXPECT_EQ(screen->adView(), nullptr);
      continue;
    }
    ASSERT_NE(screen->adView(), nullptr);
    EXPECT_TRUE(screen->adView()->isHidden());
    EXPECT_EQ(screen->adView()->superview(), screen->view());
    EXPECT_EQ(screen->adView()->getAdViewHeight(), c.height);
    EXPECT_EQ(screen->adView()->delegate(), screen);
  }
}

// The strip is made only while the screen is shown, once; a screen that appeared before the
// configuration gets it at its next appearance.
TEST_F(BaseADViewControllerTest, StripComesAtTheNextAppearanceAndOnlyOnce) {
  auto screen = show();
  configure(R"({"e": true, "t": 2})");
  runFor(0.01);
  EXPECT_EQ(screen->adView(), nullptr);
  screen->beginAppearanceTransition(false, false);
  screen->endAppearanceTransition();
  screen->checkShowAdView();
  EXPECT_EQ(screen->adView(), nullptr) << "made for a screen that is not shown";
  appear(*screen);
  const auto strip = screen->adView();
  ASSERT_NE(strip, nullptr);
  screen->checkShowAdView();
  EXPECT_EQ(screen->adView(), strip);
  EXPECT_EQ(screen->view()->subviews().size(), 1u);
}

// When the ad server fails the banner, the strip stays hidden.
TEST_F(BaseADViewControllerTest, BannerWithoutAdStaysHidden) {
  served_.peer().setCoreScriptMode(platform::AdCoreScriptMode::NotFound);
  configure(R"({"e": true, "t": 2})");
  auto screen = show();
  ASSERT_NE(screen->adView(), nullptr);
  ASSERT_TRUE(settle(*screen->adView()));
  EXPECT_EQ(screen->failures, 1);
  EXPECT_FALSE(screen->adView()->failure().empty());
  EXPECT_TRUE(screen->adView()->isHidden());
  EXPECT_EQ(screen->adView()->closeButton()->superview(), nullptr);
}

// A round button rising out of the bottom bar is drawn over the strip: the ad moves up to end
// above the button and its ring, as far as the screen above leaves room, and stays hidden where
// that room is too short for it.
TEST_F(BaseADViewControllerTest, TheAdEndsAboveARaisedButtonWhereThereIsRoom) {
  // The view below the bars on 7: the banner shows from 405 to 455, right above the bottom bar.
  const Rect viewFrame = Rect::make(0, 64, 320, 504);
  const struct {
    const char* name;
    double buttonY;
    bool ringShown;
    double ceiling;
    double bannerBottom;  // 0: the strip stays hidden
  } cases[] = {
      {"a button below the bar's top", 460, true, 0, 455},
      {"a ring over the ad", 430, true, 0, 426},
      {"a hidden ring leaves the button's own top", 430, false, 0, 430},
      {"room right down to the ring", 430, true, 376, 426},
      // The ad would lie under the ring or over what the screen shows above: none rather.
      {"the room above is too short for the ad", 430, true, 395, 0},
  };
  configure(R"({"e": true, "t": 2})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto screen = std::make_shared<Screen>(viewFrame);
    screen->view();
    auto button = std::make_shared<platform::ui::View>(Rect::make(106, c.buttonY, 108, 70));
    auto ring = std::make_shared<platform::ui::View>(Rect::make(-2.5, -4, 114, 114));
    ring->setHidden(!c.ringShown);
    button->addSubview(ring);
    screen->view()->addSubview(button);
    screen->raised = button;
    screen->ceiling = c.ceiling;
    appear(*screen);
    const auto strip = screen->adView();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(settle(*strip));
    runFor(1);
    if (c.bannerBottom == 0) {
      EXPECT_TRUE(strip->isHidden());
      continue;
    }
    ASSERT_FALSE(strip->isHidden());
    const auto banner = strip->bannerView();
    ASSERT_NE(banner, nullptr);
    const Rect shown = banner->convertRect(banner->bounds(), screen->view().get());
    EXPECT_DOUBLE_EQ(shown.maxY(), c.bannerBottom);
    EXPECT_GE(shown.minY(), c.ceiling);
  }
}

TEST_F(BaseADViewControllerTest, BannerAdSlidesInAboveTheBottomBar) {
  struct Case {
    const char* version;
    Rect viewFrame;
    double top;  // from the frame's bottom: 49 for the bottom bar, 64 more on 7, then 40 higher
  };
  const Case cases[] = {
      {"6.1.3", Rect::make(0, 20, 320, 460), 20 + 460 - 89},
      {"7.1.2", Rect::make(0, 0, 320, 568), 568 - 153},
      {"7.0", Rect::make(0, 0, 320, 480), 480 - 153},
      // Below the bars, as its navigation controller sets it on 7: right above the bottom bar.
      {"7.1.2", Rect::make(0, 64, 320, 504), 504 - 89},
  };
  configure(R"({"e": true, "t": 2})");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + ", view at y " + std::to_string(c.viewFrame.origin.y));
    useSystemVersion(c.version);
    auto screen = show(c.viewFrame);
    const auto strip = screen->adView();
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(settle(*strip));
    EXPECT_EQ(strip->failure(), "");
    EXPECT_FALSE(strip->isHidden());
    EXPECT_EQ(strip->frame(), Rect::make(0, c.top, 320, 50));
    EXPECT_EQ(strip->closeButton()->superview(), strip);
    EXPECT_EQ(strip->closeButton()->frame(), Rect::make(295, 5, 20, 20));
    EXPECT_DOUBLE_EQ(strip->closeButton()->alpha(), 0.8);

    const auto banner = strip->bannerView();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->frame(), Rect::make(0, -10, 320, 50));
    EXPECT_EQ(banner->adUnitID(), kADView::kBannerAdUnitID);
    EXPECT_EQ(banner->rootViewController(), screen);
    EXPECT_EQ(banner->objectPrivate()->request()->additionalParameters(),
              (platform::Value::Dictionary{{"color_bg", "AAAAFF"},
                                           {"color_bg_top", "FFFFFF"},
                                           {"color_border", "FFFFFF"},
                                           {"color_link", "000080"},
                                           {"color_text", "808080"},
                                           {"color_url", "008000"}}));
    EXPECT_EQ(banner->objectPrivate()->state(), VZAObjectPrivate::kStateAdShown);
  }
  // The colours went the whole way: the script carried them on in the ad address.
  const std::vector<platform::AdServerRequest> requests = served_.peer().requests();
  size_t ads = 0;
  for (const platform::AdServerRequest& request : requests) {
    if (request.path != "/ad") continue;
    ++ads;
    std::map<std::string, std::string> query(request.query.begin(), request.query.end());
    EXPECT_EQ(query["slotname"], kADView::kBannerAdUnitID);
    EXPECT_EQ(query["color_bg"], "AAAAFF");
    EXPECT_EQ(query["color_link"], "000080");
    EXPECT_EQ(query["color_url"], "008000");
  }
  EXPECT_EQ(ads, std::size(cases));
  EXPECT_EQ(trackedFunctions(), std::vector<std::string>(std::size(cases), "adView"));
}

// The server's refresh rate of 30 s brings a new creative into the same strip, which the screen
// is told to show again; the strip stays where it is.
TEST_F(BaseADViewControllerTest, ShownBannerIsReplacedByTheNextAdAfterTheRefreshRate) {
  configure(R"({"e": true, "t": 2})");
  auto screen = show();
  const auto strip = screen->adView();
  ASSERT_TRUE(settle(*strip));
  ASSERT_FALSE(strip->isHidden());
  const auto banner = strip->bannerView();
  const auto title = [&] {
    return banner->webView()->stringByEvaluatingJavaScriptFromString("document.title", 5);
  };
  EXPECT_EQ(title(), "Ad 1 banner " + std::string(kADView::kBannerAdUnitID));
  const Rect shownAt = strip->frame();
  ASSERT_TRUE(banner->objectPrivate()->isReloadTimerArmed());

  clock_->advance(30);
  ASSERT_TRUE(platform::RunLoop::main().runUntil(
      [&] {
        return served_.hits("/ad") == 2 &&
               banner->objectPrivate()->state() == VZAObjectPrivate::kStateAdShown;
      },
      60));
  EXPECT_TRUE(banner->hasAutoRefreshed());
  EXPECT_EQ(title(), "Ad 2 banner " + std::string(kADView::kBannerAdUnitID));
  runFor(BaseADViewController::kSlideDuration);
  EXPECT_FALSE(strip->isHidden());
  EXPECT_EQ(strip->frame(), shownAt);
  EXPECT_EQ(trackedFunctions(), (std::vector<std::string>{"adView", "adView"}));
  EXPECT_TRUE(platform::RunLoop::main().runUntil(
      [&] { return served_.hits("/t/impression") == 2; }, 60));
}

// Slid in from a zero height 40 points below its end.
TEST_F(BaseADViewControllerTest, SlideStartsAtZeroHeight) {
  useSystemVersion("6.1.3");
  configure(R"({"e": true, "t": 2})");
  auto screen = show(Rect::make(0, 0, 320, 480));
  const auto strip = screen->adView();
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !strip->isHidden(); }, 60));
  const auto shown = [&](double y, double height) {
    const Rect frame = platform::ui::presentationFrame(*strip);
    EXPECT_NEAR(frame.origin.y, y, 0.01);
    EXPECT_NEAR(frame.size.height, height, 0.01);
    EXPECT_EQ(frame.origin.x, 0);
    EXPECT_EQ(frame.size.width, 320);
  };
  shown(431, 0);
  // A quarter of the way in, a quarter of the height: linear, not eased.
  runFor(0.075);
  shown(421, 12.5);
  runFor(0.3);
  shown(391, 50);
}

TEST_F(BaseADViewControllerTest, CloseButtonSlidesTheStripOutAndTheNextAppearanceMakesANewOne) {
  configure(R"({"e": true, "t": 2})");
  auto screen = show();
  const auto strip = screen->adView();
  ASSERT_TRUE(settle(*strip));
  ASSERT_FALSE(strip->isHidden());

  strip->closeButton()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  EXPECT_EQ(strip->superview(), nullptr);
  EXPECT_EQ(strip->frame(), Rect::make(0, 110, 320, 0));
  EXPECT_EQ(screen->adView(), strip) << "dropped before the slide ended";
  runFor(BaseADViewController::kSlideDuration);
  EXPECT_EQ(screen->adView(), nullptr);
  // A banner has no id: the close list stays as it was.
  EXPECT_TRUE(KAdMgrHelper::Instance().closeList().empty());
  EXPECT_EQ(trackedFunctions(), (std::vector<std::string>{"adView", "ADView"}));

  screen->beginAppearanceTransition(false, false);
  screen->endAppearanceTransition();
  appear(*screen);
  EXPECT_NE(screen->adView(), nullptr);
  EXPECT_NE(screen->adView(), strip);
}

// The original's strip retained its screen, which holds the strip: neither would ever go.
TEST_F(BaseADViewControllerTest, StripDoesNotKeepItsScreen) {
  configure(R"({"e": true, "t": 2})");
  auto screen = show();
  ASSERT_TRUE(settle(*screen->adView()));
  std::weak_ptr<kADView> strip = screen->adView();
  std::weak_ptr<Screen> weakScreen = screen;
  screen.reset();
  EXPECT_TRUE(weakScreen.expired());
  EXPECT_TRUE(strip.expired());
}

}  // namespace
}  // namespace tidora
