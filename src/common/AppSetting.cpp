/*
 * Keeps the app's settings in the user defaults, where each accessor pair reads and writes one key
 * directly, so there is hardly any state in the object. Building the shared instance first moves
 * values from an old settings file to the current keys and then stores the running app's version.
 * Flags pass through two helpers that supply a default for a missing key and flush after each
 * write. Storing a newer app version also resets the tab bar's checked flag and posts a
 * notification.
 */
#include "src/common/AppSetting.h"

#include <cstdio>
#include <utility>

#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "publish/ZNCommon/DottedVersion.h"
#include "publish/ZNCommon/Extensions/NSUserDefaults+ZNExtension.h"
#include "publish/ZNCommon/UIView+ZNExtension.h"
#include "src/common/ZNApp.h"

namespace tidora {
namespace {

using platform::UserDefaults;
using platform::Value;

// These strings are the storage format: with a changed key the value a user has stored is no
// longer found, and the setting falls back to its default.
constexpr char kIsFirstDisplayProcessInfoKey[] = "ProcessInfo.FirstDisplay";
constexpr char kScreenAutoDisplayKey[] = "General.AutoDisplayScreenSaver";
constexpr char kNoInterruptKey[] = "General.AutoDisplayNoInterrupt";
constexpr char kAlertWhenChargeCompleteKey[] = "General.ChargingCompleteRemind";
constexpr char kAlertWhenBatteryLevelLowKey[] = "General.LowBatteryLevelRemind";
constexpr char kPushMessageIndexKey[] = "General.pushMessageIndex";
constexpr char kRemindFullChargeEveryMonthKey[] = "General.MonthlyFCCRemind";
constexpr char kRemindWriteAReviewKey[] = "General.AlreadyRemindWriteReview";
constexpr char kShow24HourKey[] = "General.24HourDisplayScreenSaver";
constexpr char kCheckedNewVersionTabBarKey[] = "General.CheckedNewVersionTabBar";
constexpr char kCheckedNewAppmoduleTabBarKey[] = "General.CheckedNewAppmoduleTabBar";
// The spelling of these two keys is what earlier versions stored under.
constexpr char kShowedAlarmClockTipKey[] = "Settting.ShowedAlarmClockTip";
constexpr char kShowedScreenSaverTipKey[] = "Settting.ShowedScreenSaverTip";
constexpr char kNewestAppVersionKey[] = "NewestAppVersion";
constexpr char kAppVersionKey[] = "AppVersion";

// The type an old value must have to be moved; see isOfKind().
enum class Kind { Number, String, Date };

struct Migration {
  const char* oldKey;
  const char* newKey;
  Kind kind;
};

// Old keys and their successors. Rows that share a constant with an accessor cannot drift away
// from it, and an old key without a row is not carried over. For example, a number under
// "bAutoDisplayScreen" becomes the value that bScreenAutoDisplay() reads.
constexpr Migration kMigrations[] = {
    {"bAlarmBySound", "General.AlertBySound", Kind::Number},
    {"strAlarmSoundFile", "General.AlarmSoundName", Kind::String},
    {"bAlertWhenChargeComplete", kAlertWhenChargeCompleteKey, Kind::Number},
    {"bAlertWhenBatteryLevelLow", kAlertWhenBatteryLevelLowKey, Kind::Number},
    {"bRemindFullChargeEveryMonth", kRemindFullChargeEveryMonthKey, Kind::Number},
    {"dateLastFullChargeTime", "General.LastFCCTime", Kind::Date},
    {"bRemindWriteAReview", kRemindWriteAReviewKey, Kind::Number},
    {"bAutoDisplayScreen", kScreenAutoDisplayKey, Kind::Number},
    {"b24HourDisplayScreen", kShow24HourKey, Kind::Number},
    {"bIsFirstDisplayProcessInfo", kIsFirstDisplayProcessInfoKey, Kind::Number},
};

bool isOfKind(const Value& value, Kind kind) {
  switch (kind) {
    case Kind::Number:
      return value.isNumber();
    case Kind::String:
      return value.isString();
    case Kind::Date:
      return value.isDate();
  }
  // Reached only by a value outside the enumeration, which then matches nothing.
  return false;
}

UserDefaults& defaults() {
  return UserDefaults::standard();
}

// The stored object's integer value as a flag, or `defaultValue` when nothing is stored.
bool readFlag(const char* key, bool defaultValue) {
  const UserDefaults& store = defaults();
  // Tells a missing key from a stored 0: with a default of true, a missing key reads true and a
  // stored 0 reads false. Any other integer counts as true.
  if (store.object(key).isNull()) return defaultValue;
  return store.integerForKey(key) != 0;
}

// Flushes at once, so a change does not wait for a later write.
void writeFlag(const char* key, bool value) {
  defaults().setBool(key, value);
  defaults().synchronize();
}

}  // namespace

// Only builds the new entries and stores nothing; the caller writes them. A value of the wrong
// kind is skipped by itself, and the remaining rows are still moved.
Value::Dictionary migratedSettings(const Value& oldSettings) {
  Value::Dictionary moved;
  if (!oldSettings.isDictionary()) return moved;
  for (const Migration& migration : kMigrations) {
    const Value& value = oldSettings[migration.oldKey];
    if (isOfKind(value, migration.kind)) moved[migration.newKey] = value;
  }
  return moved;
}

// The migration runs in the constructor, so no accessor can answer a default while the old value
// still waits in the file.
CAppSetting::CAppSetting(ZNApp& app) : app_(app) {
  migrateOldSettingsFile();
  defaults().setString(kAppVersionKey, app_.appInternalVersion());
}

CAppSetting& CAppSetting::sharedInstance() {
  // Built on the first call, with the language guarding against two threads doing so at once. It
  // is never deleted, so it stays usable while other statics are destroyed at exit.
  static CAppSetting* instance = new CAppSetting(ZNApp::sharedInstance());
  return *instance;
}

void CAppSetting::installReviewReminderReset(ZNApp& app) {
  // The lambda looks up the instance when it runs, so installing the hook does not itself build
  // the settings or start the migration.
  app.setReviewReminderReset(
      [] { CAppSetting::sharedInstance().setBRemindWriteAReview(true); });
}

// Moves the old file's values into the user defaults and deletes the file once they are stored.
// Each early return leaves the file in place, so the next start tries again.
void CAppSetting::migrateOldSettingsFile() {
  const std::filesystem::path file = app_.documentsPath() / kOldSettingsFileName;
  // Absent, or said by the open and left as it is.
  const platform::StoredFile stored = platform::openStoredFile(file, kOldSettingsFileRules);
  if (!stored.read()) return;
  std::string error;
  const std::optional<Value> read = platform::parsePropertyList(stored.bytes, &error);
  if (!read || !read->isDictionary()) {
    // Kept: deleting it would lose the user's old settings for good, while a later start may
    // still read it (a file being restored, a full disk at the last write).
    std::fprintf(stderr, "tidora: old settings %s not read, kept: %s\n", file.c_str(),
                 read ? "not a dictionary" : error.c_str());
    return;
  }
  // A moved value replaces whatever the new key holds. The dictionary is a temporary that lives as
  // long as the loop, so its values can be moved out.
  for (auto& [key, value] : migratedSettings(*read)) defaults().setObject(key, std::move(value));
  // The file is the only other copy, so it goes only after the defaults report a successful flush.
  if (!defaults().synchronize()) return;
  platform::removeItem(file);
}

bool CAppSetting::bIsFirstDisplayProcessInfo() const {
  return readFlag(kIsFirstDisplayProcessInfoKey, true);
}
void CAppSetting::setBIsFirstDisplayProcessInfo(bool value) {
  writeFlag(kIsFirstDisplayProcessInfoKey, value);
}

bool CAppSetting::bScreenAutoDisplay() const {
  return readFlag(kScreenAutoDisplayKey, true);
}
void CAppSetting::setBScreenAutoDisplay(bool value) {
  writeFlag(kScreenAutoDisplayKey, value);
}

// Uses the boolVal() helpers instead of readFlag() and writeFlag(), so the answer for a missing
// key is settled there and not by a default given here.
bool CAppSetting::bNoInterrupt() const {
  return boolVal(defaults(), kNoInterruptKey);
}
void CAppSetting::setBNoInterrupt(bool value) {
  boolVal(defaults(), kNoInterruptKey, value);
}

bool CAppSetting::bScreenAuto24HourDisplay() {
  // Asked of the status bar once and then kept, so later calls are cheap but do not notice a
  // change. Unlike getbShow24hour(), this is not a stored setting.
  if (!is24HourDisplay_) is24HourDisplay_ = fetchIs24HDisplayFromStatusBar();
  return *is24HourDisplay_;
}

bool CAppSetting::bAlertWhenChargeComplete() const {
  return readFlag(kAlertWhenChargeCompleteKey, true);
}
void CAppSetting::setBAlertWhenChargeComplete(bool value) {
  writeFlag(kAlertWhenChargeCompleteKey, value);
}

bool CAppSetting::bAlertWhenBatteryLevelLow() const {
  return readFlag(kAlertWhenBatteryLevelLowKey, true);
}
void CAppSetting::setBAlertWhenBatteryLevelLow(bool value) {
  writeFlag(kAlertWhenBatteryLevelLowKey, value);
}

// Has no default of its own; a missing key gives whatever integerForKey() answers for it.
int64_t CAppSetting::pushMessageIndex() const {
  return defaults().integerForKey(kPushMessageIndexKey);
}
void CAppSetting::setPushMessageIndex(int64_t value) {
  defaults().setInteger(kPushMessageIndexKey, value);
  defaults().synchronize();
}

bool CAppSetting::bRemindFullChargeEveryMonth() const {
  return readFlag(kRemindFullChargeEveryMonthKey, true);
}
void CAppSetting::setBRemindFullChargeEveryMonth(bool value) {
  writeFlag(kRemindFullChargeEveryMonthKey, value);
}

// True when nothing is stored, the same value that the hook from installReviewReminderReset()
// writes.
bool CAppSetting::bRemindWriteAReview() const {
  return readFlag(kRemindWriteAReviewKey, true);
}
void CAppSetting::setBRemindWriteAReview(bool value) {
  writeFlag(kRemindWriteAReviewKey, value);
}

bool CAppSetting::getbShow24hour() const {
  return readFlag(kShow24HourKey, true);
}
void CAppSetting::setbShow24hour(bool value) {
  writeFlag(kShow24HourKey, value);
}

bool CAppSetting::bCheckedNewVersionTabBar() const {
  return readFlag(kCheckedNewVersionTabBarKey, false);
}
void CAppSetting::setBCheckedNewVersionTabBar(bool value) {
  writeFlag(kCheckedNewVersionTabBarKey, value);
}

bool CAppSetting::bCheckedNewAppmoduleTabBar() {
  // On the first launch the flag is set to false, once per instance. Without the guard every read
  // during that launch would write false again and undo a true set in between. On later launches
  // nothing is written, and a missing key reads as true.
  if (!checkedNewAppmoduleTabBarRead_) {
    checkedNewAppmoduleTabBarRead_ = true;
    if (app_.launchCount() == 1) setBCheckedNewAppmoduleTabBar(false);
  }
  return readFlag(kCheckedNewAppmoduleTabBarKey, true);
}
void CAppSetting::setBCheckedNewAppmoduleTabBar(bool value) {
  writeFlag(kCheckedNewAppmoduleTabBarKey, value);
}

bool CAppSetting::bIsShowedAlarmClockTip() const {
  return readFlag(kShowedAlarmClockTipKey, false);
}
void CAppSetting::setBIsShowedAlarmClockTip(bool value) {
  writeFlag(kShowedAlarmClockTipKey, value);
}

bool CAppSetting::bIsShowedScreenSaverTip() const {
  return readFlag(kShowedScreenSaverTipKey, false);
}
void CAppSetting::setBIsShowedScreenSaverTip(bool value) {
  writeFlag(kShowedScreenSaverTipKey, value);
}

// An empty text stands for "no version known", which bHasNewVersion() relies on.
std::string CAppSetting::newestAppVersion() const {
  return defaults().stringForKey(kNewestAppVersionKey).value_or("");
}

void CAppSetting::setNewestAppVersion(std::string_view version) {
  // Reporting the same version again must neither clear the checked flag that the user has already
  // earned nor post a second time.
  if (version == newestAppVersion()) return;
  setBCheckedNewVersionTabBar(false);
  defaults().setString(kNewestAppVersionKey, version);
  defaults().synchronize();
  // Comes after the store because bHasNewVersion() reads the version back from the defaults. A
  // version equal to the app's own is stored without a notification.
  if (bHasNewVersion()) {
    platform::NotificationCenter::defaultCenter().post(kOnCheckHasNewAppVersionNotification);
  }
}

bool CAppSetting::bHasNewVersion() const {
  const std::string newest = newestAppVersion();
  if (newest.empty()) return false;
  // Strictly greater, so the version that is already running does not count as new.
  return CompareDottedVersions(newest, app_.appInternalVersion()) > 0;
}

std::optional<std::filesystem::path> CAppSetting::pathForFile(std::string_view fileName) {
  return ZNApp::pathForFile(fileName);
}

bool CAppSetting::checkIsCanPlaySoundFile(std::string_view name) {
  // A name that reads as a non-zero integer is accepted without looking for a file; every other
  // name, "0" included, needs a file that pathForFile() can find.
  return platform::integerValue(name) != 0 || pathForFile(name).has_value();
}

}  // namespace tidora
