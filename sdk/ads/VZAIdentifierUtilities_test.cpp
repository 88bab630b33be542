#include "sdk/ads/VZAIdentifierUtilities.h"

#include <gtest/gtest.h>

#include <string>

#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/VZANumberUtilities.h"

namespace tidora {
namespace {

platform::DeviceProfile profileOf(const char* version, const char* identifier, bool tracking) {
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
  const Case cases[] = {
      {"7.1.2", 7, 1, 2}, {"6.0", 6, 0, 0}, {"5", 5, 0, 0},
      {"8.4.1.9", 8, 4, 1}, {"", 0, 0, 0}, {"x.2", 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    testing::ScopedAdsDeviceProfile scoped(profileOf(c.version, "", true));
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

  testing::ScopedAdsDeviceProfile scoped(profileOf("6.1.3", "", true));
  EXPECT_EQ(VZAIdentifierUtilities::sharedInstance().osVersion(), "6.1.3");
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
    testing::ScopedAdsDeviceProfile scoped(profileOf(c.version, c.identifier, c.tracking));
    VZAIdentifierUtilities& utilities = VZAIdentifierUtilities::sharedInstance();
    EXPECT_EQ(utilities.deviceIdentifier(), c.deviceIdentifier);
    EXPECT_EQ(utilities.deviceOptedOut(), c.optedOut);
  }
}

TEST(VZAIdentifierUtilitiesTest, AMissingIdentifierIsAskedForAgainAFoundOneKept) {
  testing::ScopedAdsDeviceProfile scoped(profileOf("7.0", "", true));
  VZAIdentifierUtilities& utilities = VZAIdentifierUtilities::sharedInstance();
  EXPECT_EQ(utilities.deviceIdentifier(), "");

  platform::DeviceProfile withIdentifier = profileOf("7.0", "AAAA", true);
  platform::DeviceProfile::setCurrent(withIdentifier);
  EXPECT_EQ(utilities.deviceIdentifier(), VZANumberUtilities::md5OfString("AAAA"));

  platform::DeviceProfile::setCurrent(profileOf("7.0", "BBBB", true));
  EXPECT_EQ(utilities.deviceIdentifier(), VZANumberUtilities::md5OfString("AAAA"));
}

TEST(VZAIdentifierUtilitiesTest, ModelAndSubmodel) {
  platform::DeviceProfile profile;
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
  const Case cases[] = {
      {1.5f, "1.5"},   {2, "2"},         {0.25f, "0.25"},   {3, "3"},        {0, "0"},
      {320, "320"},    {-12.5f, "-12.5"}, {0.0000001f, "0"}, {100, "100"},   {1e7f, "10000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VZANumberUtilities::stringWithFloat(c.value), c.text);
  }
  EXPECT_EQ(VZANumberUtilities::md5OfString(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(VZANumberUtilities::md5OfString("5E0C27A4-9B13-4F6D-8A2E-71C3D94B0F58"),
            "3c55310c0c4a762c2803f0f4203dfa65");
}

}  // namespace
}  // namespace tidora
