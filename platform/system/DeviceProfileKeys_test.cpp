// The keys the toolkit's screen, the advertising identifier and the time texts read from the
// device profile.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/foundation/FileUtil.h"
#include "platform/system/DeviceProfile.h"

namespace platform {
namespace {

// Gives each test its own temporary folder and a helper that turns a few property list entries
// into a parsed profile. The tests therefore go through the real file reader and name only the
// keys they are about.
class DeviceProfileKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = createTemporaryDirectory(std::filesystem::temp_directory_path(), "tidora-dp-");
    // A fatal failure here skips the test body, but TearDown still runs, with the folder path left
    // empty.
    ASSERT_TRUE(made);
    dir_ = *made;
  }
  void TearDown() override {
    // The check keeps removeItem from being called with an empty path when SetUp failed.
    if (!dir_.empty()) removeItem(dir_);
  }

  // Wraps the entries in a property list document and reads it back. Each call overwrites the same
  // file, so no key carries over from an earlier call. The entries go in unescaped and must be
  // well-formed XML themselves.
  DeviceProfile read(const std::string& entries) {
    const auto path = dir_ / "profile.plist";
    // The view refers to a temporary string, which lasts until the write has returned.
    EXPECT_TRUE(
        writeFileAtomically(path, std::string_view("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                   "<plist version=\"1.0\"><dict>" +
                                                   entries + "</dict></plist>")));
    return DeviceProfile::fromFile(path);
  }

  std::filesystem::path dir_;
};

TEST_F(DeviceProfileKeysTest, TheModelIdentifierAndTheModelNameAreApart) {
  const DeviceProfile profile = read(
      "<key>model</key><string>iPhone4,1</string>"
      "<key>modelName</key><string>iPod touch</string>"
      "<key>advertisingIdentifier</key><string></string>"
      "<key>identifierForVendor</key><string>0F6E2C1A-3B4D-4E5F-8A9B-C0D1E2F3A4B5</string>"
      "<key>uses24HourClock</key><false/>"
      "<key>screenHeight</key><integer>480</integer>");
  EXPECT_EQ(profile.model, "iPhone4,1");
  EXPECT_EQ(profile.modelName, "iPod touch");
  EXPECT_EQ(profile.advertisingIdentifier, "") << "a device without an identifier";
  EXPECT_EQ(profile.identifierForVendor, "0F6E2C1A-3B4D-4E5F-8A9B-C0D1E2F3A4B5");
  EXPECT_FALSE(profile.uses24HourClock);
  EXPECT_EQ(profile.screenHeight, 480);

  // An empty dictionary is a valid file without keys, so this gives the defaults by way of the
  // reader.
  const DeviceProfile defaults = read("");
  EXPECT_EQ(defaults.model, "iPhone5,2");
  EXPECT_EQ(defaults.modelName, "iPhone");
  // UUID text is 32 hex digits and 4 hyphens, hence 36 characters.
  EXPECT_EQ(defaults.advertisingIdentifier.size(), 36u);
  EXPECT_EQ(defaults.identifierForVendor.size(), 36u);
  EXPECT_NE(defaults.identifierForVendor, defaults.advertisingIdentifier);
  // An empty string is a value of the right type and replaces the default, unlike the integer in
  // the next check.
  EXPECT_EQ(read("<key>identifierForVendor</key><string></string>").identifierForVendor, "")
      << "a device that does not answer the query";
  EXPECT_EQ(read("<key>identifierForVendor</key><integer>1</integer>").identifierForVendor,
            defaults.identifierForVendor);
  EXPECT_TRUE(defaults.uses24HourClock);
}

// Both number types are accepted, but only for the two known heights. The text "480" is refused
// although its digits name one of them, and so is a boolean.
TEST_F(DeviceProfileKeysTest, OnlyThePhonesScreenHeightsAreTaken) {
  struct Case {
    const char* value;
    double height;
  };
  // Taken from the struct, so the refused rows follow the default if it changes.
  const double fallback = DeviceProfile{}.screenHeight;
  const Case cases[] = {
      {"<integer>480</integer>", 480},       {"<real>568.0</real>", 568},
      {"<integer>1024</integer>", fallback}, {"<integer>0</integer>", fallback},
      {"<string>480</string>", fallback},    {"<true/>", fallback},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read("<key>screenHeight</key>" + std::string(c.value)).screenHeight, c.height)
        << c.value;
  }
}

// Both fields come from the file alone: absent or wrongly typed keys leave an empty interface name
// and a false flag.
TEST_F(DeviceProfileKeysTest, TheWifiInterfaceAndTheJailbreakFlagAreStatedNotGuessed) {
  const DeviceProfile defaults = read("");
  EXPECT_EQ(defaults.wifiInterface, "");
  EXPECT_FALSE(defaults.jailbroken) << "a shell on the machine does not make it jailbroken";

  const DeviceProfile stated = read(
      "<key>wifiInterface</key><string>wlan0</string>"
      "<key>jailbroken</key><true/>");
  EXPECT_EQ(stated.wifiInterface, "wlan0");
  EXPECT_TRUE(stated.jailbroken);

  // "YES" reads like a true flag but is text, so the default stands.
  const DeviceProfile wrongTypes = read(
      "<key>wifiInterface</key><integer>0</integer>"
      "<key>jailbroken</key><string>YES</string>");
  EXPECT_EQ(wrongTypes.wifiInterface, "");
  EXPECT_FALSE(wrongTypes.jailbroken);
}

// The path is only stored, so the file it names need not exist for this test.
TEST_F(DeviceProfileKeysTest, TheNetworkIdentificationFileIsNoneUnlessNamed) {
  EXPECT_EQ(read("").networkIdentificationFile, "");
  EXPECT_EQ(read("<key>networkIdentificationFile</key><string>/var/lib/net.plist</string>")
                .networkIdentificationFile,
            "/var/lib/net.plist");
  EXPECT_EQ(read("<key>networkIdentificationFile</key><true/>").networkIdentificationFile, "");
}

// Were the integer 0 converted, it would turn the clock's default of true into false; the flag
// staying true shows that only a real boolean counts.
TEST_F(DeviceProfileKeysTest, AWrongTypeKeepsTheClockDefault) {
  EXPECT_TRUE(read("<key>uses24HourClock</key><integer>0</integer>").uses24HourClock);
}

// The integer and the empty string are dropped while their neighbours stay, in file order and with
// their case: "Maps" is not lowered. A single string in place of the array gives no schemes.
TEST_F(DeviceProfileKeysTest, InstalledSchemesKeepTheArraysTextEntries) {
  const DeviceProfile profile = read(
      "<key>installedURLSchemes</key><array><string>chat</string><integer>3</integer>"
      "<string></string><string>Maps</string></array>");
  EXPECT_EQ(profile.installedURLSchemes, (std::vector<std::string>{"chat", "Maps"}));
  EXPECT_TRUE(
      read("<key>installedURLSchemes</key><string>chat</string>").installedURLSchemes.empty());
}

TEST_F(DeviceProfileKeysTest, ThePushTokenIsTakenOnlyAsHex) {
  struct Case {
    const char* entry;
    const char* token;
  };
  // "0a1B2c" is six digits, so three bytes, and keeps its mixed case. "0x12" has an even length
  // too, so it is the "x" that rules it out.
  const Case cases[] = {
      {"", ""},
      {"<key>pushToken</key><string>0a1B2c</string>", "0a1B2c"},
      {"<key>pushToken</key><string>abc</string>", ""},  // an odd number of digits
      {"<key>pushToken</key><string>0x12</string>", ""},
      {"<key>pushToken</key><data>AAEC</data>", ""},  // bytes are no text
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.entry).pushToken, c.token) << c.entry;
}

// Checks the defaults first, then a profile that changes all of them at once, then idioms that
// must leave the device a phone.
TEST_F(DeviceProfileKeysTest, TheDevicesNameKindAndMultitaskingAreRead) {
  const DeviceProfile defaults = read("");
  EXPECT_EQ(defaults.deviceName, "iPhone");
  EXPECT_FALSE(defaults.tablet);
  EXPECT_TRUE(defaults.multitaskingSupported);

  const DeviceProfile tablet = read(
      "<key>deviceName</key><string>Ann's iPad</string>"
      "<key>userInterfaceIdiom</key><string>pad</string>"
      "<key>multitaskingSupported</key><false/>"
      "<key>model</key><string>iPad3,4</string>");
  EXPECT_EQ(tablet.deviceName, "Ann's iPad");
  EXPECT_TRUE(tablet.tablet);
  EXPECT_FALSE(tablet.multitaskingSupported);
  EXPECT_EQ(tablet.model, "iPad3,4") << "the older keys still read";

  struct Case {
    const char* entry;
    bool tablet;
  };
  // The default is already false, so the rows after the first show that neither a capital letter
  // nor a wrong type is read as a tablet.
  const Case idioms[] = {
      {"<key>userInterfaceIdiom</key><string>phone</string>", false},
      {"<key>userInterfaceIdiom</key><string>Pad</string>", false},  // not a known idiom
      {"<key>userInterfaceIdiom</key><integer>1</integer>", false},
      {"<key>userInterfaceIdiom</key><true/>", false},
  };
  for (const Case& c : idioms) EXPECT_EQ(read(c.entry).tablet, c.tablet) << c.entry;
  // Text in place of a flag keeps the default, here true.
  EXPECT_TRUE(read("<key>multitaskingSupported</key><string>NO</string>").multitaskingSupported);
}

// The default is true, so the rows with "NO" and 0 would come out false if text or numbers were
// converted to a flag.
TEST_F(DeviceProfileKeysTest, WhetherTheDeviceCanSendTextIsAFlagThatDefaultsToYes) {
  struct Case {
    const char* entry;
    bool canSendText;
  };
  const Case cases[] = {
      {"", true},
      {"<key>canSendText</key><false/>", false},
      {"<key>canSendText</key><true/>", true},
      {"<key>canSendText</key><string>NO</string>", true},  // not a flag: the default stays
      {"<key>canSendText</key><integer>0</integer>", true},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.entry).canSendText, c.canSendText) << c.entry;
}

// No mail account is set up on this machine unless the profile says so; the two flags are apart.
TEST_F(DeviceProfileKeysTest, WhetherTheDeviceCanSendMailIsAFlagThatDefaultsToNo) {
  struct Case {
    const char* entry;
    bool canSendMail;
  };
  // The default is false here, so "YES" and 1 are the values that would show a conversion. The
  // last row sets the other flag, which must not reach this one.
  const Case cases[] = {
      {"", false},
      {"<key>canSendMail</key><true/>", true},
      {"<key>canSendMail</key><false/>", false},
      {"<key>canSendMail</key><string>YES</string>", false},  // not a flag: the default stays
      {"<key>canSendMail</key><integer>1</integer>", false},
      {"<key>canSendText</key><true/>", false},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.entry).canSendMail, c.canSendMail) << c.entry;
  // The same independence the other way round: turning mail on leaves the text flag at its
  // default.
  EXPECT_TRUE(read("<key>canSendMail</key><true/>").canSendText);
}

// Tracking is allowed unless the profile turns it off; the identifier stays either way.
TEST_F(DeviceProfileKeysTest, AdvertisingTrackingIsAFlagThatDefaultsToOnAndKeepsTheIdentifier) {
  struct Case {
    const char* entry;
    bool enabled;
  };
  // Only a real false turns tracking off; "NO" and 0 leave it on.
  const Case cases[] = {
      {"", true},
      {"<key>advertisingTrackingEnabled</key><false/>", false},
      {"<key>advertisingTrackingEnabled</key><true/>", true},
      {"<key>advertisingTrackingEnabled</key><string>NO</string>", true},
      {"<key>advertisingTrackingEnabled</key><integer>0</integer>", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read(c.entry).advertisingTrackingEnabled, c.enabled) << c.entry;
  }
  // Turning tracking off must not blank the identifier, which stays equal to the default one.
  EXPECT_EQ(read("<key>advertisingTrackingEnabled</key><false/>").advertisingIdentifier,
            DeviceProfile{}.advertisingIdentifier);
}

}  // namespace
}  // namespace platform
