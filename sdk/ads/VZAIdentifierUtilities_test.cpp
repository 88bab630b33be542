/*
 * Checks the device readings by feeding them made-up device profiles and comparing exact results,
 * mostly through tables of cases. The first tests set only a profile; the VZADeviceKeysTest
 * fixture adds a temporary home, a written bundle and a language, and its tests vary the
 * surroundings and inspect the dictionary from parameters(). Since the utilities object is shared
 * and keeps some readings, the cases rely on each ScopedAdsDeviceProfile starting from fresh
 * readings, whereas DeviceProfile::setCurrent changes the profile under readings already kept. The
 * number and digest helpers are checked here too.
 */
#include "sdk/ads/VZAIdentifierUtilities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/TestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/SoundSink.h"
#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/VZANumberUtilities.h"

namespace tidora {
namespace {

platform::DeviceProfile identifierTestProfile(const char* version, const char* identifier,
                                              bool tracking) {
  platform::DeviceProfile profile;
  profile.systemVersion = version;
  profile.advertisingIdentifier = identifier;
  profile.advertisingTrackingEnabled = tracking;
  return profile;
}

TEST(VZAIdentifierUtilitiesTest, VersionPiecesAndTests) {
  struct Case {
    const char* version;
    int major;
    int minor;
    int bugFix;
  };
  // A fourth component is dropped and absent ones become 0. A non-numeric piece does not stop the
  // reading: "x.2" gives major 0 and still minor 2.
  const Case cases[] = {
      {"7.1.2", 7, 1, 2},   {"6.0", 6, 0, 0}, {"5", 5, 0, 0},
      {"8.4.1.9", 8, 4, 1}, {"", 0, 0, 0},    {"x.2", 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    testing::ScopedAdsDeviceProfile scoped(identifierTestProfile(c.version, "", true));
    // Starting from -1 shows that a 0 in the result was written by the call and not left over.
    int major = -1;
    int minor = -1;
    int bugFix = -1;
    VZAIdentifierUtilities::getOSMajor(&major, &minor, &bugFix);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
    EXPECT_EQ(bugFix, c.bugFix);
    VZAIdentifierUtilities::getOSMajor(nullptr, &minor, nullptr);  // any pointer may be left out
    EXPECT_EQ(minor, c.minor);
  }

  testing::ScopedAdsDeviceProfile scoped(identifierTestProfile("6.1.3", "", true));
  EXPECT_EQ(VZAIdentifierUtilities::sharedInstance().osVersion(), "6.1.3");
  // Against 6.1.3, equality passes, 6.0.9 and 5.9.9 pass because an earlier component already
  // wins, and 6.1.4, 6.2.0 and 7.0.0 each fail at a different component.
  EXPECT_TRUE(VZAIdentifierUtilities::isOSAtLeastMajor(6, 1, 3));
  EXPECT_TRUE(VZAIdentifierUtilities::isOSAtLeastMajor(6, 0, 9));
  EXPECT_TRUE(VZAIdentifierUtilities::isOSAtLeastMajor(5, 9, 9));
  EXPECT_FALSE(VZAIdentifierUtilities::isOSAtLeastMajor(6, 1, 4));
  EXPECT_FALSE(VZAIdentifierUtilities::isOSAtLeastMajor(6, 2, 0));
  EXPECT_FALSE(VZAIdentifierUtilities::isOSAtLeastMajor(7, 0, 0));
}

TEST(VZAIdentifierUtilitiesTest, DeviceIdentifierAndOptOutFromTheProfile) {
  struct Case {
    const char* version;
    const char* identifier;
    bool tracking;
    const char* deviceIdentifier;
    bool optedOut;
  };
  // The "6.0" row sits exactly on the version limit, and 5.1.1 yields neither identifier nor
  // opt-out even with tracking off. The fourth row shows that the opt-out does not depend on an
  // identifier being present.
  const Case cases[] = {
      {"7.1.2", "5E0C27A4-9B13-4F6D-8A2E-71C3D94B0F58", true, "3c55310c0c4a762c2803f0f4203dfa65",
       false},
      {"6.0", "5E0C27A4-9B13-4F6D-8A2E-71C3D94B0F58", false, "3c55310c0c4a762c2803f0f4203dfa65",
       true},
      {"7.1.2", "", true, "", false},
      {"7.1.2", "", false, "", true},
      {"5.1.1", "5E0C27A4-9B13-4F6D-8A2E-71C3D94B0F58", false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.identifier);
    testing::ScopedAdsDeviceProfile scoped(
        identifierTestProfile(c.version, c.identifier, c.tracking));
    VZAIdentifierUtilities& utilities = VZAIdentifierUtilities::sharedInstance();
    EXPECT_EQ(utilities.deviceIdentifier(), c.deviceIdentifier);
    EXPECT_EQ(utilities.deviceOptedOut(), c.optedOut);
  }
}

TEST(VZAIdentifierUtilitiesTest, AMissingIdentifierIsAskedForAgainAFoundOneKept) {
  testing::ScopedAdsDeviceProfile scoped(identifierTestProfile("7.0", "", true));
  VZAIdentifierUtilities& utilities = VZAIdentifierUtilities::sharedInstance();
  EXPECT_EQ(utilities.deviceIdentifier(), "");

  platform::DeviceProfile withIdentifier = identifierTestProfile("7.0", "AAAA", true);
  // Swaps the profile without opening a new scope, so whatever the utilities object has kept
  // stays. The empty answer was not kept, hence the new identifier is hashed now.
  platform::DeviceProfile::setCurrent(withIdentifier);
  EXPECT_EQ(utilities.deviceIdentifier(), VZANumberUtilities::md5OfString("AAAA"));

  // By now the digest of "AAAA" is kept, so the change to "BBBB" must not show.
  platform::DeviceProfile::setCurrent(identifierTestProfile("7.0", "BBBB", true));
  EXPECT_EQ(utilities.deviceIdentifier(), VZANumberUtilities::md5OfString("AAAA"));
}

TEST(VZAIdentifierUtilitiesTest, ModelAndSubmodel) {
  platform::DeviceProfile profile;
  // The profile's model is the hardware identifier that deviceSubmodel() returns, while modelName
  // is what deviceModel() returns; the two are easily swapped.
  profile.model = "iPad3,4";
  profile.modelName = "iPad";
  profile.tablet = true;
  testing::ScopedAdsDeviceProfile scoped(profile);
  VZAIdentifierUtilities& utilities = VZAIdentifierUtilities::sharedInstance();
  EXPECT_EQ(utilities.deviceModel(), "iPad");
  EXPECT_EQ(utilities.deviceSubmodel(), "iPad3,4");
}

TEST(VZANumberUtilitiesTest, FloatTextsAndDigests) {
  struct Case {
    float value;
    const char* text;
  };
  // Texts carry no trailing zeros and no exponent: 2 gives "2", 1e7 is written out in full, and
  // 0.0000001 comes out as "0".
  const Case cases[] = {
      {1.5f, "1.5"}, {2, "2"},          {0.25f, "0.25"},   {3, "3"},     {0, "0"},
      {320, "320"},  {-12.5f, "-12.5"}, {0.0000001f, "0"}, {100, "100"}, {1e7f, "10000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VZANumberUtilities::stringWithFloat(c.value), c.text);
  }
  EXPECT_EQ(VZANumberUtilities::md5OfString(""), "d41d8cd98f00b204e9800998ecf8427e");
  // The same identifier and digest as in the identifier test above, so that test's expected value
  // is tied to the hash function itself.
  EXPECT_EQ(VZANumberUtilities::md5OfString("5E0C27A4-9B13-4F6D-8A2E-71C3D94B0F58"),
            "3c55310c0c4a762c2803f0f4203dfa65");
}

// A home, a bundle of our own (bundle version 1.2, identifier com.example.app unless a test
// writes another), the language zh-Hans and the given device profile; the application, the
// sound route, the language and the bundle go back to their defaults at the end.
class VZADeviceKeysTest : public ::testing::Test {
 protected:
  // The destructor body runs before the members are destroyed, so the main bundle path is dropped
  // while bundlesDir_ still exists.
  ~VZADeviceKeysTest() override {
    platform::ui::Application::shared().reset();
    platform::ui::SoundSink::shared().setAudioRouteForTesting(std::nullopt);
    platform::Bundle::setLanguage("");
    platform::Bundle::setMainPath({});
  }

  void SetUp() override {
    writeBundle("<key>CFBundleVersion</key><string>1.2</string>"
                "<key>CFBundleIdentifier</key><string>com.example.app</string>");
    platform::Bundle::setLanguage("zh-Hans");
  }

  // Each call writes to a new directory (bundle-1, then bundle-2) and points the main bundle
  // there, so a test can replace the bundle from SetUp() without touching the earlier Info.plist.
  void writeBundle(const std::string& entries) {
    const std::string name = "bundle-" + std::to_string(++bundles_);
    bundlesDir_.write(std::filesystem::path(name) / "Info.plist",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" +
                           entries + "</dict></plist>");
    platform::Bundle::setMainPath(bundlesDir_ / name);
  }

  // The device keys on `profile`, read afresh.
  platform::Value::Dictionary deviceKeys(platform::DeviceProfile profile = {}) {
    testing::ScopedAdsDeviceProfile scoped(std::move(profile));
    return VZAIdentifierUtilities::sharedInstance().parameters();
  }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedTempDir bundlesDir_;
  int bundles_ = 0;
};

TEST_F(VZADeviceKeysTest, AnOrdinaryPhoneGivesTheWholeDictionary) {
  // Comparing the whole dictionary also proves which keys are absent: no ios_ipadc, ios_base_sdk,
  // ios_jb or cap_bs on a plain phone. The fixture's "zh-Hans" comes back in lower case.
  const platform::Value::Dictionary expected = {
      {"ios_metadata", platform::Value::Dictionary{}},
      {"app_name", "1.2.iphone.com.example.app"},
      {"platform", "iPhone"},
      {"submodel", "iPhone5,2"},
      {"hl", "zh-hans"},
      {"u_audio", "1"},
      {"u_so", "p"},
      {"u_sd", "2"},
      {"u_w", "320"},
      {"u_h", "568"},
  };
  EXPECT_EQ(platform::Value(deviceKeys()), platform::Value(expected));

  platform::DeviceProfile older;
  older.screenHeight = 480;
  EXPECT_EQ(deviceKeys(older)["u_h"], platform::Value("480"));

  // Without a bundle version the name starts at the platform's word.
  writeBundle("<key>CFBundleIdentifier</key><string>com.example.app</string>");
  EXPECT_EQ(deviceKeys()["app_name"], platform::Value("iphone.com.example.app"));
}

TEST_F(VZADeviceKeysTest, TabletAndJailbreakKeysFollowTheProfile) {
  struct Case {
    const char* modelName;
    bool tablet;
    bool jailbroken;
    bool ipadc;
  };
  // "iPad mini" gets no tablet key although it is not a tablet app either, because the model name
  // is compared whole.
  const Case cases[] = {
      {"iPad", false, false, true},   // a phone app on a tablet
      {"iPad", true, false, false},   // a tablet app on a tablet
      {"iPhone", false, true, false},
      {"iPad mini", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.modelName) + (c.tablet ? " tablet" : " phone"));
    platform::DeviceProfile profile;
    profile.modelName = c.modelName;
    profile.tablet = c.tablet;
    profile.jailbroken = c.jailbroken;
    platform::Value::Dictionary keys = deviceKeys(profile);
    EXPECT_EQ(keys.count("ios_ipadc"), c.ipadc ? 1u : 0u);
    if (c.ipadc) {
      EXPECT_EQ(keys["ios_ipadc"], platform::Value("1"));
    }
    EXPECT_EQ(keys.count("ios_jb"), c.jailbroken ? 1u : 0u);
    EXPECT_EQ(keys["platform"], platform::Value(c.modelName));
  }
}

TEST_F(VZADeviceKeysTest, AudioRouteNamesAreComparedWhole) {
  struct Case {
    const char* route;
    int code;
  };
  // The cases giving 5 include near misses: a different case, a longer name or a plural counts as
  // some other route.
  const Case cases[] = {
      {"Speaker", 1},   {"Headphone", 2},      {"Headset", 2},     {"", 3},
      {"speaker", 5},   {"HeadsetInOut", 5},   {"Headphones", 5},  {"ReceiverAndMicrophone", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    platform::ui::SoundSink::shared().setAudioRouteForTesting(c.route);
    EXPECT_EQ(VZAIdentifierUtilities::sharedInstance().audioRoute(), c.code);
    EXPECT_EQ(deviceKeys()["u_audio"], platform::Value(std::to_string(c.code)));
  }
}

TEST_F(VZADeviceKeysTest, OrientationAndBookProbes) {
  using platform::ui::InterfaceOrientation;
  struct OrientationCase {
    InterfaceOrientation orientation;
    const char* key;
  };
  const OrientationCase orientations[] = {
      {InterfaceOrientation::Portrait, "p"},
      {InterfaceOrientation::PortraitUpsideDown, "p"},
      {InterfaceOrientation::LandscapeLeft, "l"},
      {InterfaceOrientation::LandscapeRight, "l"},
  };
  for (const OrientationCase& c : orientations) {
    platform::ui::Application::shared().setStatusBarOrientation(c.orientation);
    EXPECT_EQ(deviceKeys()["u_so"], platform::Value(c.key)) << static_cast<int>(c.orientation);
  }

  struct ProbeCase {
    std::set<std::string> schemes;
    int capBs;  // 0: no key
  };
  const ProbeCase probes[] = {
      {{"http"}, 0},
      {{"tidora-books"}, 1},
      {{"tidora-reader"}, 2},
      {{"TIDORA-BOOKS", "tidora-reader"}, 3},
  };
  for (const ProbeCase& c : probes) {
    SCOPED_TRACE(c.capBs);
    platform::ui::Application::shared().setInstalledURLSchemes(c.schemes);
    platform::Value::Dictionary keys = deviceKeys();
    if (c.capBs == 0) {
      EXPECT_EQ(keys.count("cap_bs"), 0u);
    } else {
      EXPECT_EQ(keys["cap_bs"], platform::Value(static_cast<long long>(c.capBs)));
    }
  }
}

TEST_F(VZADeviceKeysTest, StoreMetadataIsADictionaryOrNothing) {
  struct Case {
    const char* name;
    const char* bytes;  // nullptr: no file
    platform::Value::Dictionary metadata;
  };
  // Only a root dictionary counts: a well-formed array, cut-off XML and a binary header followed
  // by stray bytes read the same as no file.
  const Case cases[] = {
      {"missing", nullptr, {}},
      {"dictionary",
       "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>itemId</key>"
       "<integer>783421096</integer></dict></plist>",
       {{"itemId", platform::Value(783421096LL)}}},
      {"array", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>", {}},
      {"damaged", "<plist><dict><key>itemId", {}},
      {"binary garbage", "bplist00\xff\xff", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = sandbox_ / "iTunesMetadata.plist";
    // Clears the file of the previous case; removing one that is absent is not an error. The
    // temporary stream in the next statement is closed when that statement ends, so the bytes are
    // written out before the read.
    std::filesystem::remove(file);
    if (c.bytes) std::ofstream(file, std::ios::binary) << c.bytes;
    EXPECT_EQ(platform::Value(VZAIdentifierUtilities::readITunesMetadataFileAt(file)),
              platform::Value(c.metadata));
    // The same file is reached a second way, since it sits at the root of the sandbox home, where
    // iTunesMetadata() looks.
    EXPECT_EQ(deviceKeys()["ios_metadata"], platform::Value(c.metadata));
  }
}

}  // namespace
}  // namespace tidora
