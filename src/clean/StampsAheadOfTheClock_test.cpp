// Every interval the app measures from a stamp kept in its home, with the stamp put ahead of the
// clock, as a clock set back or a home copied from another machine leaves it: such a stamp
// counts as none, so what waits for the interval goes ahead instead of waiting for the clock to
// catch up, maybe for decades. A stamp within the interval still holds it, so each row shows that
// it reaches its gate.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/FakeServer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Geometry.h"
#include "src/clean/BackgroundGuide.h"
#include "src/clean/StorageFullAlertView.h"
#include "src/common/AppDelegate.h"
#include "src/common/AppInfoManager.h"
#include "src/common/AppInfoTestSupport.h"
#include "src/common/LightUpdate.h"

namespace tidora {
namespace {

using platform::Date;
using platform::Value;

constexpr double kOneDay = 86400;
// 1 January 2099.
constexpr Date kAhead{4070908800.0};

class StampsAheadOfTheClockTest : public testing::AppInfoTest {
 protected:
  static platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

  // The hot update's entry "cfg", checked at most every hour, last checked at `stamp`; true
  // when a pass asks for its manifest.
  bool hotUpdateChecks(Date stamp) {
    const Value context = Value::Dictionary{
        {"cfg", Value::Dictionary{{"lastVersion", "0.0.0.0"}, {"lastCheckTime", stamp}}}};
    EXPECT_TRUE(platform::writeFileAtomically(
        platform::Sandbox::documents() / LightUpdate::kContextFileName,
        std::string_view(testing::plistText(context))));
    const auto asked = [this] {
      size_t count = 0;
      for (const auto& request : server_.requests()) count += request.path == "/lu/cfg.plist";
      return count;
    };
    const size_t before = asked();
    LightUpdate update;
    update.addUrl(server_.url("/lu/cfg.plist"), "cfg", 3600);
    EXPECT_TRUE(update.doCheckUpdate());
    return asked() > before;
  }

  // true when the regular launch's background job shows the storage badge.
  bool storageBadgeShows() {
    bool shown = false;
    auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        AppDelegate::kStorageShowBadgeNotification, nullptr,
        [&shown](const platform::Notification&) { shown = true; });
    const auto delegate = std::make_shared<AppDelegate>(AppDelegate::Screens{});
    delegate->finishLaunchingInBackground();
    platform::RunLoop::main().runFor(0.1);
    return shown;
  }

  // true when asking for the installed apps starts a check of a list checked at `stamp`.
  bool installedAppsChecked(Date stamp) {
    environment().disposeEnvironment();
    EXPECT_TRUE(platform::writeFileAtomically(AppInfoManager::filePath(),
                                              std::string_view(testing::plistText(Value::Dictionary{
                                                  {"list", Value::Array{}}, {"time", stamp}}))));
    auto manager = environment().findAppInfoManager();
    manager->getInstalledApps();
    const bool checking = manager->isRuning();
    EXPECT_TRUE(runUntil([&] { return !manager->isRuning(); }));
    return checking;
  }

  platform::FakeServer server_;
};

TEST_F(StampsAheadOfTheClockTest, AStampAheadOfTheClockHoldsNothing) {
  const struct {
    const char* name;
    // How long the stamp holds what waits for it.
    double interval;
    // Keeps `stamp` where the caller reads it and answers whether the held thing went ahead.
    std::function<bool(Date stamp)> goesAhead;
  } cases[] = {
      {"the hot update's entry", 3600, [this](Date stamp) { return hotUpdateChecks(stamp); }},
      {"the low-memory reminder", 12 * 3600,
       [](Date stamp) {
         defaults().setDate(BackgroundGuide::kAlertLastRunDateKey, stamp);
         return BackgroundGuide::popLowMemoryAlert().dueSinceLastAlert;
       }},
      {"the reminder after a boost", 2 * 3600,
       [](Date stamp) {
         defaults().setDate(BackgroundGuide::kLastBoostDateKey, stamp);
         return !BackgroundGuide::popLowMemoryAlert().recentBoost;
       }},
      {"the background badge", 4 * 3600,
       [](Date stamp) {
         defaults().setDate(BackgroundGuide::kBadgeLastRunDateKey, stamp);
         // A badge showing ends the decision before the memory is read.
         platform::ui::Application::shared().setApplicationIconBadgeNumber(1);
         return !BackgroundGuide::highlightBadgeValue().setRecently;
       }},
      {"the background badge's storage reason", 2 * kOneDay,
       [](Date stamp) {
         defaults().setDate(BackgroundGuide::kLastStorageCleanDateKey, stamp);
         return BackgroundGuide::isMissingJunkCleanAWhile();
       }},
      {"the launch's storage badge", 2 * kOneDay,
       [this](Date stamp) {
         defaults().setDate(AppDelegate::kStorageLastRunDateKey, stamp);
         return storageBadgeShows();
       }},
      {"the storage-full tip", 7 * kOneDay,
       [](Date stamp) {
         defaults().setDate(StorageFullAlertView::kLastShowDateKey, stamp);
         return StorageFullAlertView::create(platform::ui::Rect::make(0, 0, 320, 568))
             ->shouldShow();
       }},
      {"the installed-app list", kOneDay,
       [this](Date stamp) { return installedAppsChecked(stamp); }},
  };
  const Date now = platform::Clock::now();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.goesAhead(now.addingTimeInterval(-c.interval / 2))) << "not held at all";
    EXPECT_TRUE(c.goesAhead(kAhead));
    EXPECT_TRUE(c.goesAhead(now.addingTimeInterval(1)));
  }
}

}  // namespace
}  // namespace tidora
