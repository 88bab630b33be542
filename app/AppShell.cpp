/*
 * Builds the table of closures through which the application delegate reaches its screens and
 * services, then makes that delegate and connects the screens back to it. The table comes first
 * and is moved into the delegate, so a caller swaps entries between the two calls. Control also
 * runs the other way: widgets call process-wide hook objects, which forward to the delegate, the
 * statistics or the stored switches. Those hook objects and the screens' settings factories are
 * shared state, so making a second delegate points them all at the newer one.
 */
#include "app/AppShell.h"

#include <optional>
#include <string>
#include <utility>

#include "app/AppServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Geometry.h"
#include "publish/QVStat/QVStat.h"
#include "publish/ZNShare/SDK/Natter/NTApi.h"
#include "src/clean/BackgroundGuide.h"
#include "src/clean/BoostNowGuideView.h"
#include "src/clean/BoostNowViewController.h"
#include "src/clean/BottomTabPanel.h"
#include "src/clean/MainScreenHooks.h"
#include "src/clean/MemBooster.h"
#include "src/clean/NewMemoryCleaningViewController.h"
#include "src/clean/NoTapBoostTipView.h"
#include "src/clean/StorageCleanViewController.h"
#include "src/clean/StorageHelper.h"
#include "src/clean/ZNLowMemoryAlertCell.h"
#include "src/common/AppInfoDataLoader.h"
#include "src/common/KAdMgrHelper.h"
#include "src/common/RemoteBlackListHelper.h"
#include "src/common/RemoteSwitchConfig.h"
#include "src/common/kAppCPA.h"
#include "src/device/DeviceInfoDataSource.h"
#include "src/device/SettingScreenHooks.h"
#include "src/device/SettingViewController.h"
#include "src/device/ZNChargePlan.h"

namespace tidora::app {

// Filling the table runs none of its entries. The closures look their singletons up when called,
// so a service is first touched when the delegate uses it.
AppDelegate::Screens appScreens() {
  AppDelegate::Screens screens;
  screens.memoryBoost = [] { return NewMemoryCleaningViewController::create(); };
  screens.storageClean = [] { return StorageCleanViewController::create(); };
  screens.quickBoost = [] { return std::make_shared<BoostNowViewController>(); };
  screens.noTapBoostTip = [](const platform::ui::Rect& frame) {
    return std::make_shared<NoTapBoostTipView>(frame);
  };

  screens.removeFillFile = [] { StorageHelper::removeLeftoverFillFile(); };
  screens.installFillFileCleanup = [] { StorageHelper::installFillFileCleanup(); };
  screens.resetBoostedState = [] { MemBooster::sharedInstance().resetBoostedState(); };
  screens.prepareQVStat = prepareQVStat;
  screens.trackUserActivity = [] {
    // The shared statistics object can be absent, for example after releaseSharedInstance(); the
    // activity then goes unrecorded.
    if (auto stat = QVStat::sharedInstance()) stat->trackUserActivity();
  };

  // The written return type matters: a deduced one would drop the reference, and callers would no
  // longer work on the shared manager itself.
  screens.remoteSwitches = []() -> RemoteSwitchConfigManager& {
    return RemoteSwitchConfigManager::sharedSingleton();
  };
  screens.checkBlackListVersion = [] {
    RemoteBlackListHelper::sharedInstance().getRemoteBlackListVersion();
  };
  screens.checkDeviceTable = [] {
    DeviceInfoDataSource::sharedSingleton().getRemoteVersionInServer();
  };
  // The chat app answers whether it took the registration; the app goes on either way.
  screens.registerChatApp = [](const std::string& appId) { NTApi::registerApp(appId); };
  screens.startActivationPing = [] { kAppCPA::start(); };
  screens.loadAppLists = [] {
    // A fresh loader for each call, because a second run of the same one would add its not-running
    // apps again. It is destroyed when the closure returns, so the run has to be over by the time
    // start() returns.
    AppInfoDataLoader loader;
    loader.setAutoCache(true);
    loader.start();
  };
  screens.launchedByReminder = [](const platform::ui::LocalNotification* reminder) {
    ZNChargePlan::sharedInstance().applicationFinishLaunchingWithLocalNotification(reminder);
  };
  screens.requestAdConfig = [] { KAdMgrHelper::Instance().HttpRequestSrvADConfig(); };
  screens.reportAlarmStatus = [] {
    ZNChargePlan::sharedInstance().planManger().reportAlarmStatus();
  };
  screens.setLowMemAlertOnIfNil = [] {
    // The default goes in before the switch is read, so the delegate gets the value that holds
    // afterwards, on a first launch too.
    BackgroundGuide::setLowMemAlertOnIfNil();
    return BackgroundGuide::getLowMemAlertSwitch();
  };

  screens.memoryFigures = [](uint64_t& used, uint64_t& freeMem) {
    MemBooster::sharedInstance().getUsedMem(used, freeMem);
  };
  screens.popLowMemoryAlert = [] { BackgroundGuide::popLowMemoryAlert(); };
  screens.highlightBadgeValue = [] { BackgroundGuide::highlightBadgeValue(); };
  screens.registerAllNotifications = [] {
    ZNChargePlan::sharedInstance().registerAllNotifications();
  };
  screens.chargePlanNotification = [](const platform::ui::LocalNotification& notification,
                                      bool background) {
    ZNChargePlan::sharedInstance().applicationDidReceiveLocalNotification(notification, background);
  };
  return screens;
}

void installSettingScreenHooks() {
  SettingScreenHooks& hooks = SettingScreenHooks::shared();
  hooks.showBoostNowGuide = [](const std::shared_ptr<platform::ui::View>& view) {
    // showGuide takes a reference, so a null view has to be stopped here; no guide appears then.
    if (view) BoostNowGuideView::showGuide(*view);
  };
  hooks.makeLowMemoryAlertRow = []() -> std::shared_ptr<platform::ui::TableViewCell> {
    const auto& bundle = platform::Bundle::main();
    auto row = std::make_shared<ZNLowMemoryAlertCell>(platform::ui::TableViewCellStyle::Default,
                                                      "LowMemoryAlertSwitchCell");
    row->titleLabel()->setText(bundle.localizedString("setting_low_memory_alert_title"));
    row->detailLabel()->setText(bundle.localizedString("setting_low_memory_alert_subtitle"));
    row->detailLabel()->setAdjustsFontSizeToFitWidth(true);
    row->setSelectionStyle(platform::ui::TableViewCellSelectionStyle::None);
    row->beginInit();
    // The stored state is set before the value-changed target is added below, so showing it does
    // not write it back through that target.
    row->setOn(BackgroundGuide::getLowMemAlertSwitch());
    row->endInit();
    auto background = std::make_shared<platform::ui::ImageView>(
        platform::ui::Rect::make(0, 0, 320, SettingViewController::kPlanRowHeight));
    // If the image cannot be loaded, the row still gets its background view, only without a
    // picture.
    if (auto image = platform::ui::Image::named("state_cell_separatorbottom.png")) {
      background->setImage(image->stretchableImage(10, 10));
    }
    row->setBackgroundView(background);
    // The row lives with its table; it is its own target, so its flips are stored while it does.
    std::weak_ptr<const void> target = std::static_pointer_cast<const void>(row);
    // The callback works on the cell it is handed and does not capture the row. A captured
    // shared_ptr would make the row own itself through its own target list, and it would never be
    // freed.
    row->addValueChangedTarget(target, [](ZNTableViewCell& changed) {
      if (auto* cell = dynamic_cast<ZNLowMemoryAlertCell*>(&changed)) {
        BackgroundGuide::setLowMemAlertSwitch(cell->on());
      }
    });
    return row;
  };
  hooks.makeBottomTabPanel = [](const platform::ui::Rect& frame) {
    return std::static_pointer_cast<platform::ui::View>(BottomTabPanel::create(frame, true, false));
  };
}

std::shared_ptr<AppDelegate> makeAppDelegate(AppDelegate::Screens screens) {
  auto delegate = std::make_shared<AppDelegate>(std::move(screens));
  platform::ui::Application::shared().setDelegate(delegate);

  MainScreenHooks& hooks = MainScreenHooks::shared();
  // The configuration is read at each call, so switches loaded after this point count without
  // installing the hook again.
  hooks.isShowClearModule = [] {
    return RemoteSwitchConfigManager::sharedSingleton().config().isShowClearModule();
  };
  hooks.trackFuncUsing = [](const std::string& funcName, const std::string& action) {
    if (auto stat = QVStat::sharedInstance()) {
      stat->trackFuncUsing(funcName, std::optional<std::string>(action));
    }
  };
  installSettingScreenHooks();
  // One closure serves both main screens. It captures nothing, so each can keep its own copy, and
  // every call makes a new settings screen.
  const auto settings = []() -> std::shared_ptr<platform::ui::ViewController> {
    return std::make_shared<SettingViewController>();
  };
  NewMemoryCleaningViewController::setSettingsFactory(settings);
  StorageCleanViewController::setSettingsFactory(settings);
  // The hooks are process-wide and can outlive the delegate. A strong pointer in them would keep
  // it alive after its owner let go; with the weak one, lock() holds it just for the call, and a
  // request after its end does nothing.
  std::weak_ptr<AppDelegate> weak = delegate;
  hooks.switchToStorageClean = [weak] {
    if (auto shown = weak.lock()) shown->switchToStorageClean();
  };
  hooks.switchToMemBoost = [weak] {
    if (auto shown = weak.lock()) shown->switchToMemBoost();
  };
  return delegate;
}

}  // namespace tidora::app
