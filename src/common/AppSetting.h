// CAppSetting: the app's settings store. Each setting is one typed property kept in the standard
// user defaults under a fixed key, with a fixed default for a key that was never written, so a
// fresh install reads its defaults without anything being stored. Most of these settings belong
// to earlier products built from the same code and have no reader here; they stay, since their
// keys are what those versions left on the device.
//
// Made once per process (sharedInstance). Its construction moves the settings of old versions,
// kept in Documents/"setting.plist", into the user defaults, and records the running version.
//
// Main thread in practice; every read and write goes through UserDefaults::standard(), which any
// thread may use. Every setter saves the user defaults at once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Date.h"
#include "platform/foundation/StoredFile.h"
#include "platform/foundation/Value.h"

namespace tidora {

class ZNApp;

// The user-defaults values that the old settings file `oldSettings` holds, under their new keys.
// Only the known old keys move, and only with a value of the kind their setting takes (a number
// for the flags, a string for the alarm sound, a date for the last full charge); anything else
// is dropped. Empty when `oldSettings` is no dictionary. Pure; any thread.
platform::Value::Dictionary migratedSettings(const platform::Value& oldSettings);

class CAppSetting {
 public:
  // The store of `app`: moves Documents/"setting.plist" of `app` into the user defaults (the
  // file goes once its settings are read and saved; one that cannot be read stays, settings and
  // all, for a later start to try again) and records `app`'s internal version under
  // "AppVersion" (left for the next save).
  explicit CAppSetting(ZNApp& app);
  // How the old settings file is read: a few flags. One that does not parse is left where it
  // is (nothing is ever written there again), so no copy is made.
  static constexpr platform::StoredFileRules kOldSettingsFileRules = {
      "old settings", 1 << 20, platform::LinkAtPath::kFollow};
  static constexpr char kOldSettingsFileName[] = "setting.plist";
  CAppSetting(const CAppSetting&) = delete;
  CAppSetting& operator=(const CAppSetting&) = delete;

  // The process's store over ZNApp::sharedInstance(), made on the first call.
  static CAppSetting& sharedInstance();

  // Sets `app`'s review-reminder hook so that a version change asks for a review again
  // (setBRemindWriteAReview(true) on the shared store, made then if need be, once `app` knows
  // the new version). Call before ZNApp::initialize().
  static void installReviewReminderReset(ZNApp& app);

  // Sounding the alarm is always on; the setter is kept for its callers and does nothing.
  bool bAlarmBySound() const { return true; }
  void setBAlarmBySound(bool) {}

  bool bIsFirstDisplayProcessInfo() const;  // default YES
  void setBIsFirstDisplayProcessInfo(bool value);
  bool bScreenAutoDisplay() const;  // default YES
  void setBScreenAutoDisplay(bool value);

  // Whether the user asked not to be interrupted: the icon badge then stays at 0. NO when never
  // set.
  bool bNoInterrupt() const;
  void setBNoInterrupt(bool value);

  // Whether the device shows 24-hour time, read from the status bar's clock on the first call
  // (main thread) and kept. The setter does nothing: the device decides.
  bool bScreenAuto24HourDisplay();
  void setBScreenAuto24HourDisplay(bool) {}

  // The alarm sound is always the bundle's "alarm_default4.caf"; the setter does nothing.
  std::string strAlarmSoundFile() const { return "alarm_default4.caf"; }
  void setStrAlarmSoundFile(std::string_view) {}

  bool bAlertWhenChargeComplete() const;  // default YES
  void setBAlertWhenChargeComplete(bool value);
  bool bAlertWhenBatteryLevelLow() const;  // default YES
  void setBAlertWhenBatteryLevelLow(bool value);
  int64_t pushMessageIndex() const;  // default 0
  void setPushMessageIndex(int64_t value);
  bool bRemindFullChargeEveryMonth() const;  // default YES
  void setBRemindFullChargeEveryMonth(bool value);
  bool bRemindWriteAReview() const;  // default YES
  void setBRemindWriteAReview(bool value);
  bool getbShow24hour() const;  // default YES
  void setbShow24hour(bool value);
  bool bCheckedNewVersionTabBar() const;  // default NO
  void setBCheckedNewVersionTabBar(bool value);

  // Default YES; but the first call of this store on the first launch after an install or a
  // version change (ZNApp's launch count is 1) stores NO first, so the new module's tab is
  // marked once per version.
  bool bCheckedNewAppmoduleTabBar();
  void setBCheckedNewAppmoduleTabBar(bool value);

  bool bIsShowedAlarmClockTip() const;  // default NO
  void setBIsShowedAlarmClockTip(bool value);
  bool bIsShowedScreenSaverTip() const;  // default NO
  void setBIsShowedScreenSaverTip(bool value);

  // The newest version the maker's service announced; "" when none was.
  std::string newestAppVersion() const;
  // A version other than the stored one is stored, the new-version tab mark is cleared and,
  // when it is above the running version, kOnCheckHasNewAppVersionNotification is posted on the
  // default centre (no object, no user info). The same version again does nothing.
  void setNewestAppVersion(std::string_view version);
  // Whether the announced version is above the running one.
  bool bHasNewVersion() const;

  // Never recorded by this store: always nullopt.
  std::optional<platform::Date> dateLastFullChargeTime() const { return std::nullopt; }

  // The main bundle's resource "name.ext", nullopt when there is none. Any thread.
  static std::optional<std::filesystem::path> pathForFile(std::string_view fileName);
  // Whether `name` can be played: a text whose integer value is not 0 names a built-in system
  // sound; anything else must be a bundle resource. Any thread.
  static bool checkIsCanPlaySoundFile(std::string_view name);

  static constexpr char kOnCheckHasNewAppVersionNotification[] =
      "onCheckHasNewAppVersion.notification";

 private:
  void migrateOldSettingsFile();

  ZNApp& app_;
  std::optional<bool> is24HourDisplay_;
  bool checkedNewAppmoduleTabBarRead_ = false;
};

}  // namespace tidora
