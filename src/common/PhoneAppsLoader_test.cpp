// The app list of the scan screens: the saved installed apps and the predefined ones with the
// clean module on, the review apps alone with it off, icons from the folder the system version
// picks, and names by the user's language.
#include "src/common/PhoneAppsLoader.h"

#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/DeviceProfile.h"
#include "src/common/AppInfoDataLoader.h"
#include "src/common/RemoteSwitchConfig.h"

namespace tidora {
namespace {

using platform::Value;

std::string plistText(const Value& value) {
  const auto bytes = platform::serializePropertyList(value, platform::PlistFormat::Xml);
  return std::string(bytes->begin(), bytes->end());
}

// Builds a temporary main bundle with both app lists and a saved list of one installed app, so
// every source has something to show and a test can tell which ones were used. The profile, the
// language, the main path and the switches are process-wide, which is why TearDown puts them back.
class PhoneAppsLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "mail" has a picture in both system folders and "nowhere" has none, which covers the found
    // and the removed icon.
    const Value predefined =
        Value::Array{Value::Dictionary{{"icon", "mail"}, {"df", "Mail"}, {"zh-Hans", "邮件"}},
                     Value::Dictionary{{"icon", "nowhere"}, {"df", "Lost"}}};
    bundle_.write("predefinedApps.bundle/predefined.plist", plistText(predefined));
    bundle_.write("predefinedApps.bundle/ios6/mail.png", "6");
    bundle_.write("predefinedApps.bundle/ios7/mail.png", "7");
    bundle_.write("reviewApps.bundle/predefined.plist",
                  plistText(Value::Array{Value::Dictionary{{"icon", "notes"}, {"df", "Notes"}}}));
    // Review pictures lie at the top of their bundle, because the loader uses no system folder for
    // them.
    bundle_.write("reviewApps.bundle/notes.png", "r");
    platform::Bundle::setMainPath(bundle_.path());
    // Saved before any test changes the version; systemVersion starts from this copy and TearDown
    // restores it.
    savedProfile_ = platform::DeviceProfile::current();

    // The "0" and the empty text are the two values getItemString must replace, while "Chat" must
    // pass unchanged.
    Value::Dictionary info{{"id", "chat"},
                           {"lo", "http://127.0.0.1/chat.png"},
                           {"en", "Chat"},
                           {"Cn", "0"},
                           {"tw", ""}};
    // Written to the loader's own file path, so loadInstalledApps finds it as if an earlier run
    // had saved it.
    ASSERT_TRUE(platform::writeFileAtomically(
        AppInfoDataLoader::filePath(),
        std::string_view(plistText(Value::Dictionary{
            {"notRunningAppsCache", Value::Array{Value::Dictionary{{"info", info}}}}}))));
  }

  void TearDown() override {
    // The file goes first and the reload follows; the other way round, the shared manager would
    // read this test's switch again and carry it into the next test. The sandbox is still in place
    // here, since members are destroyed after TearDown.
    platform::removeItem(RemoteSwitchConfigManager::getConfigFile());
    RemoteSwitchConfigManager::sharedSingleton().loadCurrentConfig();
    platform::DeviceProfile::setCurrent(savedProfile_);
    platform::Bundle::setLanguage("");
    platform::Bundle::setMainPath({});
  }

  void showCleanModule(bool on) {
    auto& switches = RemoteSwitchConfigManager::sharedSingleton();
    ASSERT_TRUE(switches.saveToCurrentConfig(Value::Dictionary{{"i.s.c", on}}));
    // Saving is followed by a load so that the shared configuration, which getAllApps asks, takes
    // up the new value.
    switches.loadCurrentConfig();
  }
  void systemVersion(const char* version) {
    // Only the version differs from the saved profile, so a second call does not build on the
    // first.
    platform::DeviceProfile profile = savedProfile_;
    profile.systemVersion = version;
    platform::DeviceProfile::setCurrent(profile);
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedTempDir bundle_;
  platform::DeviceProfile savedProfile_;
};

TEST_F(PhoneAppsLoaderTest, WithTheCleanModuleOffOnlyTheReviewAppsAreListed) {
  showCleanModule(false);
  const auto apps = PhoneAppsLoader::getAllApps();
  // The installed and predefined apps exist here too, so a size of 1 shows that they were left
  // out.
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(apps[0].getName(), "Notes");
  EXPECT_EQ(apps[0].getType(), MBAppInfo::kIconFile);
  EXPECT_EQ(apps[0].getIconPath(), (bundle_ / "reviewApps.bundle/notes.png").string());
}

TEST_F(PhoneAppsLoaderTest, InstalledAppsComeFirstThenThePredefinedOnesOfTheSystemsLook) {
  showCleanModule(true);
  for (const char* version : {"7.1.2", "6.1.3"}) {
    SCOPED_TRACE(version);
    // The version is looked up on each getAllApps call, so the same bundle gives the other folder
    // on the second pass with no reload.
    systemVersion(version);
    const auto apps = PhoneAppsLoader::getAllApps();
    // One saved app plus two predefined ones; the entry without a picture still counts.
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(apps[0].getType(), MBAppInfo::kIconUrl);
    EXPECT_EQ(apps[0].getIconPath(), "http://127.0.0.1/chat.png");
    EXPECT_EQ(apps[0].dict()["zh-Hans"].asString(), "APP") << "a name of \"0\"";
    EXPECT_EQ(apps[0].dict()["zh-Hant"].asString(), "APP") << "an empty name";
    // The first character is enough to tell "7.1.2" from "6.1.3".
    const std::string folder = version[0] == '7' ? "ios7" : "ios6";
    EXPECT_EQ(apps[1].getIconPath(),
              (bundle_ / "predefinedApps.bundle" / folder / "mail.png").string());
    // The last app is "Lost", whose icon name "nowhere" matches no PNG, so the key itself must be
    // gone.
    EXPECT_FALSE(apps[2].dict().contains("icon")) << "a picture the bundle lacks";
  }
}

TEST_F(PhoneAppsLoaderTest, NamesFollowTheUsersLanguage) {
  const MBAppInfo app(Value::Dictionary{{"df", "Chat"}, {"zh-Hans", "聊天"}}, MBAppInfo::kIconUrl);
  struct Case {
    const char* language;
    const char* name;
  };
  // Neither "en" nor "ja" is a key of this app, so both fall back to "df". One app serves all
  // three cases because getName reads the preferred language at each call.
  for (const Case& c : {Case{"zh-Hans", "聊天"}, Case{"en", "Chat"}, Case{"ja", "Chat"}}) {
    platform::Bundle::setLanguage(c.language);
    EXPECT_EQ(app.getName(), c.name) << c.language;
  }
  // A number is not text, so it gives "APP" just as the text "0" does.
  EXPECT_EQ(PhoneAppsLoader::getItemString(Value(0)), "APP");
  EXPECT_EQ(PhoneAppsLoader::getItemString(Value("Maps")), "Maps");
}

}  // namespace
}  // namespace tidora
