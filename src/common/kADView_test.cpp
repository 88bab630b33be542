// The own ad page in the strip, on the real web engine against the maker's peer: the page's
// address, the marker that shows the strip, every kind of page that keeps it hidden, the close
// list and an installed promoted app, and a tap on the ad.
#include "src/common/kADView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/net/HostRoles.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "publish/QVStat/QVStat.h"
#include "src/common/BaseADViewController.h"
#include "src/common/KAdMgrHelper.h"
#include "src/common/RemoteSwitchConfig.h"
#include "src/common/ZNApp.h"
#include "tools/peers/MakerServicePeer.h"

namespace tidora {
namespace {

using platform::MakerServicePeer;
using platform::OwnAdPage;
using platform::Value;
using platform::ui::Rect;

// Counts the failures the strip reports in place of the base class's handling. Refusals made with
// fail(..., false) never arrive here, which is how the tests tell the two kinds apart.
class Screen : public BaseADViewController {
 public:
  void adViewLoadingFail(kADView&) override { ++failures; }
  int failures = 0;
};

class OwnAdStripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // Without a web engine the test is skipped, not failed. TearDown still runs after a skip, so
    // it must cope with a fixture that was only partly set up.
    if (!platform::ui::WebView::engineAvailable(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(peer_.isRunning());
    // The roles must point at the peer before a screen is made, because the strip builds its page
    // address as soon as it starts loading.
    peer_.pointRoles(platform::HostRoles::shared());
    auto& switches = RemoteSwitchConfigManager::sharedSingleton();
    switches.saveToCurrentConfig(Value::Dictionary{{"i.s.c", true}});
    switches.loadCurrentConfig();
    ASSERT_TRUE(KAdMgrHelper::Instance().GetSrvADConfig(R"({"e": true, "t": 1})"));
    stat_ = QVStat::initSharedInstanceWithArgs(QVStatInitArgs{});
  }
  void TearDown() override {
    // The statistics, ad helper, application, host roles and switches are process-wide, so
    // whatever is left in them would leak into the next test.
    QVStat::releaseSharedInstance();
    KAdMgrHelper::resetInstance();
    platform::ui::Application::shared().reset();
    platform::HostRoles::shared().clearOverrides();
    auto& switches = RemoteSwitchConfigManager::sharedSingleton();
    switches.saveToCurrentConfig(Value::Dictionary{});
    switches.loadCurrentConfig();
  }

  // A screen shown in the window, with its strip settled.
  std::shared_ptr<Screen> showSettled() {
    auto screen = std::make_shared<Screen>();
    window_->makeKeyAndVisible();
    window_->setRootViewController(screen);
    EXPECT_NE(screen->adView(), nullptr);
    // A missing strip is already recorded as a failure above; returning here avoids a null access
    // in the wait, and callers check adView() again for themselves.
    if (!screen->adView()) return screen;
    // The 40 second limit exceeds the strip's own worst case of 30 seconds for the page plus 2 for
    // the marker script, so a slow page ends as a settled failure and not as a timeout of the
    // wait.
    EXPECT_TRUE(platform::RunLoop::main().runUntil(
        [&screen] { return screen->adView()->isSettled(); }, 40));
    // Lets the slide finish, so that frames and tap positions are read at rest.
    platform::RunLoop::main().runFor(BaseADViewController::kSlideDuration);
    return screen;
  }

  // Members are destroyed in reverse order: the window goes first and the sandbox last, after
  // everything that might still use its files.
  platform::testing::ScopedSandbox sandbox_;
  MakerServicePeer peer_;
  std::shared_ptr<QVStat> stat_;
  std::shared_ptr<platform::ui::Window> window_ =
      std::make_shared<platform::ui::Window>(Rect::make(0, 0, 320, 568));
};

TEST_F(OwnAdStripTest, PageWithItsMarkerShowsTheStrip) {
  auto screen = showSettled();
  const auto strip = screen->adView();
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->failure(), "");
  EXPECT_FALSE(strip->isHidden());
  EXPECT_EQ(strip->adId(), "17");
  EXPECT_EQ(strip->urlScheme(), "peerad://");
  EXPECT_EQ(strip->adWebView()->superview(), strip);
  EXPECT_EQ(strip->closeButton()->superview(), strip);
  // The strip's top edge is at 568 - 153 = 415 and it is 40 points high, the height of an own ad
  // page, so it ends at 455.
  EXPECT_EQ(strip->frame(), Rect::make(0, 568 - 153, 320, 40));
  EXPECT_FALSE(strip->adWebView()->scrollView().isScrollEnabled());
  EXPECT_EQ(screen->failures, 0);

  const auto sent = peer_.lastRequest(MakerServicePeer::kOwnAd);
  ZNApp& app = ZNApp::sharedInstance();
  // Exactly the ten characters up to "lang=" are compared, since the language that follows depends
  // on the machine. The search below picks the query up again after it.
  EXPECT_EQ(sent.rawQuery.substr(0, 10), "id=0&lang=");
  EXPECT_NE(sent.rawQuery.find("&@&d=" + app.udid() + "&m=" + app.pureWifiMacAddress() + "&dv=" +
                               ZNApp::systemVersion() + "&idfa=" + ZNApp::advertisingIdentifier()),
            std::string::npos)
      << sent.rawQuery;
}

TEST_F(OwnAdStripTest, PagesWithoutAReadableMarkerKeepTheStripHidden) {
  struct Case {
    const char* name;
    OwnAdPage page;
  };
  // The page that keeps the engine busy goes last: the web process is shared.
  const Case cases[] = {
      {"no marker", OwnAdPage::WithoutMeta},
      {"broken marker JSON", OwnAdPage::BrokenMetaJson},
      {"script error", OwnAdPage::ScriptError},
      {"over the size bound", OwnAdPage::Oversized},
      {"no answer in time", OwnAdPage::ScriptNeverAnswers},
  };
  // Each round builds a new screen and strip, as a strip loads only once. The peer's page is
  // switched before that, because showing the screen starts the load.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer_.setOwnAdPage(c.page);
    auto screen = showSettled();
    const auto strip = screen->adView();
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isHidden());
    // Only the presence of a reason is checked, not its text: a script that never answers ends as
    // an empty answer after the 2 second limit, while broken JSON may fail at parsing.
    EXPECT_NE(strip->failure(), "");
    EXPECT_EQ(strip->adWebView()->superview(), nullptr);
    // Exactly one report per page; a second would mean the strip had settled twice.
    EXPECT_EQ(screen->failures, 1);
  }
}

TEST_F(OwnAdStripTest, ClosedAdOrInstalledAppKeepsTheStripHidden) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string failure;
  };
  const Case cases[] = {
      {"closed before", [] { KAdMgrHelper::Instance().smadAddAdidToCloseList("17"); },
       "the user closed this ad before"},
      {"app installed", [] { platform::ui::Application::shared().addInstalledURLScheme("peerad"); },
       "the promoted app is installed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous round: ad 17 would otherwise still be on the close list in the second
    // case and hide the installed app, since the strip asks that list first. The helper's
    // configuration goes with the reset and is given again.
    KAdMgrHelper::resetInstance();
    platform::removeItem(KAdMgrHelper::smadCloseListFilePath());
    ASSERT_TRUE(KAdMgrHelper::Instance().GetSrvADConfig(R"({"e": true, "t": 1})"));
    platform::ui::Application::shared().reset();
    // Must follow the resets, which would wipe what it arranges.
    c.arrange();
    auto screen = showSettled();
    ASSERT_NE(screen->adView(), nullptr);
    EXPECT_TRUE(screen->adView()->isHidden());
    EXPECT_EQ(screen->adView()->failure(), c.failure);
    // Both refusals are silent: the strip settles with a reason but does not call
    // adViewLoadingFail.
    EXPECT_EQ(screen->failures, 0);
  }
}

// A tap on the ad is a click: recorded with the ad's id and opened outside with the device's
// parameters, while the strip keeps its page. Closing it then keeps it closed across a restart.
TEST_F(OwnAdStripTest, TapOpensTheAdOutsideAndCloseKeepsItClosed) {
  auto screen = showSettled();
  const auto strip = screen->adView();
  ASSERT_FALSE(strip->isHidden());
  // Kept from before the tap, to show below that the vetoed navigation left the page where it was.
  const std::string page = strip->adWebView()->url();

  // Converting to a null view gives window coordinates, which is what the tap needs. With the
  // strip at y 415 and 40 high, the tap lands at x 160, y 435, clear of the close button.
  const Rect target = strip->adWebView()->convertRect(strip->adWebView()->bounds(), nullptr);
  window_->tap({target.midX(), target.origin.y + target.size.height / 2});
  auto& application = platform::ui::Application::shared();
  // The click passes through the web engine before the strip hears of it, so the opened address is
  // awaited.
  ASSERT_TRUE(
      platform::RunLoop::main().runUntil([&] { return !application.openedURLs().empty(); }, 10));
  ZNApp& app = ZNApp::sharedInstance();
  EXPECT_EQ(application.openedURLs().back(),
            peer_.url(MakerServicePeer::kOwnAdClick) + "?id=17&m=" + app.pureWifiMacAddress() +
                "&d=" + app.udid() + "&dv=" + ZNApp::systemVersion() +
                "&idfa=" + ZNApp::advertisingIdentifier());
  EXPECT_EQ(strip->adWebView()->url(), page);
  std::vector<std::string> clicked;
  for (const QVStatRecord& record : stat_->records()) {
    // Records without an "adid" value are passed over; the comparison below then demands a single
    // click, carrying id 17.
    if (record.values.count("adid")) clicked.push_back(*record.values.at("adid").asString());
  }
  EXPECT_EQ(clicked, std::vector<std::string>{"17"});

  // Fires the button's registered action, so the wiring made in makeCloseButton is tested along
  // with closeButtonDidClicked.
  strip->closeButton()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
  platform::RunLoop::main().runFor(BaseADViewController::kSlideDuration);
  EXPECT_EQ(screen->adView(), nullptr);
  // Dropping the instance forces the next one to read the close list from storage, so the check
  // cannot pass on memory alone.
  KAdMgrHelper::resetInstance();
  EXPECT_TRUE(KAdMgrHelper::Instance().smadIsAdidInCloseList("17"));
}

}  // namespace
}  // namespace tidora
