// The settings screen in Simplified Chinese and in English, with the storage module shown (the
// plan sections, the low-memory row of a version-7 phone and every feature row the language
// has; the list is taller than the screen, so it is drawn at the top and scrolled to its end)
// and hidden (the feedback, rating and version rows alone).
#include "app/gallery/SettingsGallery.h"

#include <filesystem>
#include <string>

#include "app/AppShell.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TableView.h"
#include "publish/ZNCommon/NavigationBarConfig.h"
#include "src/common/ZNApp.h"
#include "src/device/ZNChargePlanTextManager.h"

namespace tidora::app {
namespace {

// Monday 2026-03-02 20:00:00 UTC.
constexpr double kSettingsGalleryNow = 1772481600;

}  // namespace

GallerySettingsSample::GallerySettingsSample(const Options& options)
    : savedProfile_(platform::DeviceProfile::current()),
      savedLanguage_(platform::Bundle::language()),
      savedSwitches_(RemoteSwitchConfigManager::sharedSingleton().config()),
      savedHooks_(SettingScreenHooks::shared()),
      clock_(std::make_shared<platform::VirtualClock>(kSettingsGalleryNow)) {
  platform::Clock::install(clock_);
  platform::DeviceProfile profile = savedProfile_;
  profile.systemVersion = options.systemVersion;
  profile.canSendMail = options.canSendMail;
  platform::DeviceProfile::setCurrent(profile);
  platform::Bundle::setLanguage(options.language);
  // The weekday names are read once per run, as the app reads them in its one language.
  ZNChargePlanTextManager::forgetWeekDayTextsForTesting();
  RemoteSwitchConfigManager::sharedSingleton().holdForThisRun(
      RemoteSwitchConfig(platform::Value::Dictionary{{"i.s.c", options.showClearModule}}));
  installSettingScreenHooks();
  // No plans file yet: the plans a new user starts with.
  chargePlan_ = std::make_unique<ZNChargePlan>(ZNChargePlan::defaultFile(),
                                               [](std::function<void()> job) { job(); });

  window_ = galleryWindow(568);
  auto root = std::make_shared<platform::ui::ViewController>();
  navigation_ = std::make_shared<platform::ui::NavigationController>(root);
  window_->setRootViewController(navigation_);
  window_->makeKeyAndVisible();
  // The screen under the settings builds the bar's background; the pushed screens keep it.
  NavigationBarConfig::configNavigationBar(*root, nullptr, nullptr, "");
  screen_ = std::make_shared<SettingViewController>(chargePlan_.get());
  navigation_->pushViewController(screen_, false);
  // The app reads its version from the bundle at launch, which the gallery does not go through:
  // the row shows what it would.
  auto version = screen_->featureRow("version");
  const auto info = platform::Bundle::main().pathForResource("znapp", "info");
  const auto read = info ? platform::readPropertyListFile(*info) : std::nullopt;
  if (version && ZNApp::sharedInstance().appVersion().empty() && read) {
    version->setValue((*read)["appversion"]);
  }
  platform::RunLoop::main().runFor(0.5);
}

GallerySettingsSample::~GallerySettingsSample() {
  if (navigation_->presentedViewController()) {
    navigation_->dismissViewControllerAnimated(false);
  }
  window_->setRootViewController(nullptr);
  screen_.reset();
  navigation_.reset();
  window_.reset();
  platform::RunLoop::main().runFor(2);
  chargePlan_.reset();
  SettingScreenHooks::shared() = savedHooks_;
  RemoteSwitchConfigManager::sharedSingleton().holdForThisRun(savedSwitches_);
  platform::Bundle::setLanguage(savedLanguage_);
  ZNChargePlanTextManager::forgetWeekDayTextsForTesting();
  platform::DeviceProfile::setCurrent(savedProfile_);
  platform::Clock::install(nullptr);
}

namespace {

void renderSettings(const std::filesystem::path& dir) {
  for (const char* language : {"zh-Hans", "en"}) {
    for (const bool shown : {true, false}) {
      GallerySettingsSample sample({.language = language, .showClearModule = shown});
      const std::string name =
          std::string("settings-") + (shown ? "" : "hidden-") + language;
      writeGalleryPng(sample.window(), dir, name + ".png");
      if (!shown) continue;
      const auto& table = sample.screen()->settingTableView();
      const double end = table->contentSize().height - table->bounds().height();
      if (end > 0) {
        table->setContentOffset(platform::ui::Point{0, end});
        platform::RunLoop::main().runFor(0.1);
        writeGalleryPng(sample.window(), dir, name + "-end.png");
      }
    }
  }
}

TIDORA_GALLERY_ENTRY(settings, renderSettings);

}  // namespace
}  // namespace tidora::app
