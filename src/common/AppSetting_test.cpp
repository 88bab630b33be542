// The settings store: defaults that need no writes, the move of an old settings file, the
// first-launch rule of the new-module tab mark, the announced version, the 24-hour flag, the
// review reminder after a version change and the bundle look-ups.
#include "src/common/AppSetting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/DeviceProfile.h"
#include "src/common/ZNApp.h"

namespace tidora {
namespace {

using platform::Date;
using platform::UserDefaults;
using platform::Value;

constexpr double kNow = 1700000000;

std::string plist(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
         "</dict></plist>";
}

// A sandbox, a virtual clock and a bundle of our own with CFBundleVersion "2.3.1" and a sound.
class AppSettingTest : public ::testing::Test {
 protected:
  AppSettingTest() { useVersion("2.3.1"); }
  ~AppSettingTest() override { platform::Bundle::setMainPath({}); }

  void useVersion(const std::string& version) {
    const std::string name = "bundle-" + version;
    bundleDir_.write(name + "/Info.plist",
                     plist("<key>CFBundleVersion</key><string>" + version + "</string>"));
    bundleDir_.write(name + "/sound1.caf", "caff");
    platform::Bundle::setMainPath(bundleDir_ / name);
  }

  // One launch as the start-up runs it; the review hook is the settings store's.
  std::unique_ptr<ZNApp> launch() {
    auto app = std::make_unique<ZNApp>();
    CAppSetting::installReviewReminderReset(*app);
    app->initialize();
    app->countLaunch();
    app->flushContext();
    return app;
  }

  std::filesystem::path oldSettingsFile() const {
    return platform::Sandbox::documents() / "setting.plist";
  }

  // Moves the sandbox to a fresh home inside this test's one, for one case of a table.
  void freshHome(const std::string& name) {
    platform::Sandbox::setHome(sandbox_ / name);
    UserDefaults::resetStandardForTesting();
  }

  static Value::Dictionary stored() { return UserDefaults::standard().dictionaryRepresentation(); }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{kNow};
  platform::testing::ScopedTempDir bundleDir_;
};

TEST_F(AppSettingTest, AFreshInstallReadsTheDefaultsWithoutWritingThem) {
  ZNApp app;
  app.initialize();
  CAppSetting setting(app);
  EXPECT_TRUE(setting.bAlarmBySound());
  EXPECT_TRUE(setting.bIsFirstDisplayProcessInfo());
  EXPECT_TRUE(setting.bScreenAutoDisplay());
  EXPECT_FALSE(setting.bNoInterrupt());
  EXPECT_EQ(setting.strAlarmSoundFile(), "alarm_default4.caf");
  EXPECT_TRUE(setting.bAlertWhenChargeComplete());
  EXPECT_TRUE(setting.bAlertWhenBatteryLevelLow());
  EXPECT_EQ(setting.pushMessageIndex(), 0);
  EXPECT_TRUE(setting.bRemindFullChargeEveryMonth());
  EXPECT_TRUE(setting.bRemindWriteAReview());
  EXPECT_TRUE(setting.getbShow24hour());
  EXPECT_FALSE(setting.bCheckedNewVersionTabBar());
  EXPECT_TRUE(setting.bCheckedNewAppmoduleTabBar());  // not counted as a launch: no first-run mark
  EXPECT_FALSE(setting.bIsShowedAlarmClockTip());
  EXPECT_FALSE(setting.bIsShowedScreenSaverTip());
  EXPECT_EQ(setting.newestAppVersion(), "");
  EXPECT_FALSE(setting.bHasNewVersion());
  EXPECT_FALSE(setting.dateLastFullChargeTime().has_value());

  // Only the running version is recorded, and not saved by the store itself.
  EXPECT_EQ(stored(), (Value::Dictionary{{"AppVersion", "2.3.1"}}));
}

TEST_F(AppSettingTest, SettersSaveAndGettersReadWhatIsStored) {
  ZNApp app;
  CAppSetting setting(app);
  setting.setBScreenAutoDisplay(false);
  setting.setBNoInterrupt(true);
  setting.setPushMessageIndex(7);
  setting.setBIsShowedScreenSaverTip(true);
  setting.setStrAlarmSoundFile("other.caf");  // the sound is fixed

  UserDefaults::resetStandardForTesting();  // what reached the file, as after a restart
  EXPECT_FALSE(setting.bScreenAutoDisplay());
  EXPECT_TRUE(setting.bNoInterrupt());
  EXPECT_EQ(setting.pushMessageIndex(), 7);
  EXPECT_TRUE(setting.bIsShowedScreenSaverTip());
  EXPECT_EQ(setting.strAlarmSoundFile(), "alarm_default4.caf");

  // A flag reads the stored object's integer value, whatever its type.
  UserDefaults& defaults = UserDefaults::standard();
  defaults.setString("General.MonthlyFCCRemind", "0");
  defaults.setString("General.ChargingCompleteRemind", "yes");  // integer value 0
  defaults.setInteger("General.CheckedNewVersionTabBar", 2);
  EXPECT_FALSE(setting.bRemindFullChargeEveryMonth());
  EXPECT_FALSE(setting.bAlertWhenChargeComplete());
  EXPECT_TRUE(setting.bCheckedNewVersionTabBar());
}

TEST_F(AppSettingTest, OldSettingsMoveWhenTheyHaveTheirKindAndTheFileGoes) {
  const Value old = Value::Dictionary{
      {"bRemindWriteAReview", false},
      {"strAlarmSoundFile", int64_t{3}},  // a number where a name belongs: dropped
      {"bAlarmBySound", int64_t{0}},
      {"bAutoDisplayScreen", "0"},  // a string where a number belongs: dropped
      {"b24HourDisplayScreen", 0.0},
      {"dateLastFullChargeTime", Date(kNow - 86400)},
      {"bIsFirstDisplayProcessInfo", Value::Array{}},
      {"somethingElse", true},
  };
  const auto bytes = platform::serializePropertyList(old, platform::PlistFormat::Binary);
  ASSERT_TRUE(bytes);
  ASSERT_TRUE(platform::writeFileAtomically(oldSettingsFile(), *bytes));

  ZNApp app;
  app.initialize();
  CAppSetting setting(app);
  EXPECT_FALSE(platform::fileExists(oldSettingsFile()));
  EXPECT_FALSE(setting.bRemindWriteAReview());
  EXPECT_FALSE(setting.getbShow24hour());
  EXPECT_TRUE(setting.bScreenAutoDisplay());
  EXPECT_TRUE(setting.bIsFirstDisplayProcessInfo());

  UserDefaults::resetStandardForTesting();  // the moved values were saved before the file went
  EXPECT_EQ(stored(), (Value::Dictionary{
                          {"General.AlertBySound", int64_t{0}},
                          {"General.AlreadyRemindWriteReview", false},
                          {"General.24HourDisplayScreenSaver", 0.0},
                          {"General.LastFCCTime", Date(kNow - 86400)},
                      }));
}

TEST_F(AppSettingTest, AnOldSettingsFileThatCannotBeReadIsKept) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"damaged", "<?xml version=\"1.0\"?><plist><dict><key>bRemindWriteAReview</key>"},
      {"empty", ""},
      {"no dictionary", "<?xml version=\"1.0\"?><plist><array><false/></array></plist>"},
  };
  for (const Case& c : cases) {
    freshHome(c.name);
    ASSERT_TRUE(platform::writeFileAtomically(oldSettingsFile(), c.bytes)) << c.name;
    ZNApp app;
    CAppSetting setting(app);
    EXPECT_TRUE(platform::fileExists(oldSettingsFile())) << c.name;
    const auto kept = platform::readFile(oldSettingsFile());
    EXPECT_EQ(kept ? std::string(kept->begin(), kept->end()) : "?", c.bytes) << c.name;
    EXPECT_TRUE(setting.bRemindWriteAReview()) << c.name;
  }

  // A folder of that name is no settings file and stays as it is.
  freshHome("folder");
  std::filesystem::create_directories(oldSettingsFile());
  ZNApp app;
  CAppSetting setting(app);
  EXPECT_TRUE(platform::isDirectory(oldSettingsFile()));
}

TEST_F(AppSettingTest, TheNewModuleTabIsMarkedOnTheFirstCallOfAFirstLaunch) {
  {
    auto first = launch();  // launch count 1
    CAppSetting setting(*first);
    EXPECT_FALSE(setting.bCheckedNewAppmoduleTabBar());
    setting.setBCheckedNewAppmoduleTabBar(true);
    EXPECT_TRUE(setting.bCheckedNewAppmoduleTabBar());  // only the first call marks
  }
  {
    auto second = launch();  // launch count 2: the user's choice stays
    CAppSetting setting(*second);
    EXPECT_TRUE(setting.bCheckedNewAppmoduleTabBar());
  }
  useVersion("2.4.0");
  auto updated = launch();  // a version change counts from 1 again
  CAppSetting setting(*updated);
  EXPECT_FALSE(setting.bCheckedNewAppmoduleTabBar());
}

TEST_F(AppSettingTest, AVersionChangeAsksForAReviewAgain) {
  auto first = launch();
  CAppSetting(*first).setBRemindWriteAReview(false);
  EXPECT_FALSE(CAppSetting(*launch()).bRemindWriteAReview());  // same version: left alone

  useVersion("2.4.0");
  auto updated = launch();
  EXPECT_TRUE(CAppSetting(*updated).bRemindWriteAReview());
  EXPECT_EQ(stored()["AppVersion"], Value("2.4.0"));
}

TEST_F(AppSettingTest, AnnouncedVersions) {
  struct Case {
    const char* name;
    const char* stored;  // nullptr: none stored yet
    const char* announced;
    bool posts;
    bool storesAndClearsTheTabMark;
    bool hasNewVersion;
  };
  const Case cases[] = {
      {"the running version", nullptr, "2.3.1", false, true, false},
      {"a higher version", nullptr, "2.10.0", true, true, true},
      {"a lower version", "2.10.0", "2.3.0", false, true, false},
      {"a longer running one", nullptr, "2.3.1.1", true, true, true},
      {"the stored version again", "2.10.0", "2.10.0", false, false, true},
      {"nothing announced, nothing stored", nullptr, "", false, false, false},
  };
  for (const Case& c : cases) {
    freshHome(c.name);
    ZNApp app;
    app.initialize();
    CAppSetting setting(app);
    if (c.stored) UserDefaults::standard().setString("NewestAppVersion", c.stored);
    setting.setBCheckedNewVersionTabBar(true);

    int posts = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        CAppSetting::kOnCheckHasNewAppVersionNotification, nullptr,
        [&posts](const platform::Notification& n) {
          EXPECT_EQ(n.object, nullptr);
          EXPECT_TRUE(n.userInfo.isNull());
          ++posts;
        });
    setting.setNewestAppVersion(c.announced);
    EXPECT_EQ(posts, c.posts ? 1 : 0) << c.name;
    EXPECT_EQ(setting.bCheckedNewVersionTabBar(), !c.storesAndClearsTheTabMark) << c.name;
    UserDefaults::resetStandardForTesting();  // saved at once
    EXPECT_EQ(setting.newestAppVersion(), c.storesAndClearsTheTabMark || !c.stored
                                              ? std::string(c.announced)
                                              : std::string(c.stored))
        << c.name;
    EXPECT_EQ(setting.bHasNewVersion(), c.hasNewVersion) << c.name;
  }
}

TEST_F(AppSettingTest, TheTwentyFourHourFlagIsReadOnceFromTheStatusBar) {
  const platform::DeviceProfile saved = platform::DeviceProfile::current();
  platform::DeviceProfile profile = saved;
  for (const bool uses24Hours : {true, false}) {
    profile.uses24HourClock = uses24Hours;
    platform::DeviceProfile::setCurrent(profile);
    ZNApp app;
    CAppSetting setting(app);
    EXPECT_EQ(setting.bScreenAuto24HourDisplay(), uses24Hours);
    profile.uses24HourClock = !uses24Hours;
    platform::DeviceProfile::setCurrent(profile);
    setting.setBScreenAuto24HourDisplay(!uses24Hours);
    EXPECT_EQ(setting.bScreenAuto24HourDisplay(), uses24Hours);  // kept for the process
  }
  platform::DeviceProfile::setCurrent(saved);
}

TEST_F(AppSettingTest, SoundsThatCanBePlayed) {
  struct Case {
    const char* name;
    bool playable;
  };
  for (const Case& c : {Case{"sound1.caf", true}, Case{"1007", true}, Case{"-3", true},
                        Case{"0", false}, Case{"missing.caf", false}, Case{"", false}}) {
    EXPECT_EQ(CAppSetting::checkIsCanPlaySoundFile(c.name), c.playable) << c.name;
  }
  EXPECT_EQ(CAppSetting::pathForFile("sound1.caf"), bundleDir_ / "bundle-2.3.1" / "sound1.caf");
  EXPECT_FALSE(CAppSetting::pathForFile("sound2.caf"));
}

}  // namespace
}  // namespace tidora
