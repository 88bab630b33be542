// The settings screen as a user first meets it, for the gallery pages that draw it or what it
// opens: pushed over a screen that dresses the navigation bar, as the main screens push it, on a
// version-7 phone with the plans a new user has, in a scratch home, in the language and with the
// storage module shown or hidden as asked. The clock, the zone, the profile, the language, the
// module switch and the settings hooks are the sample's own while it lives and come back after,
// so the pictures are the same on every machine and nothing of the user's shows or changes.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/gallery/Gallery.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "src/common/RemoteSwitchConfig.h"
#include "src/device/SettingScreenHooks.h"
#include "src/device/SettingViewController.h"
#include "src/device/ZNChargePlan.h"

namespace tidora::app {

class GallerySettingsSample {
 public:
  struct Options {
    std::string language = "zh-Hans";
    bool showClearModule = true;
    std::string systemVersion = "7.1.2";
    bool canSendMail = false;
  };

  explicit GallerySettingsSample(const Options& options);
  ~GallerySettingsSample();
  GallerySettingsSample(const GallerySettingsSample&) = delete;
  GallerySettingsSample& operator=(const GallerySettingsSample&) = delete;

  platform::ui::Window& window() { return *window_; }
  const std::shared_ptr<SettingViewController>& screen() const { return screen_; }
  const std::shared_ptr<platform::ui::NavigationController>& navigation() const {
    return navigation_;
  }

 private:
  GalleryScratchHome home_;
  platform::DeviceProfile savedProfile_;
  std::string savedLanguage_;
  // The screen's hours are UTC's, whatever the machine's zone: the reference pictures hold them.
  platform::LocalZoneAsUtc utc_;
  RemoteSwitchConfig savedSwitches_;
  SettingScreenHooks savedHooks_;
  std::shared_ptr<platform::VirtualClock> clock_;
  std::unique_ptr<ZNChargePlan> chargePlan_;
  std::shared_ptr<platform::ui::Window> window_;
  std::shared_ptr<platform::ui::NavigationController> navigation_;
  std::shared_ptr<SettingViewController> screen_;
};

}  // namespace tidora::app
