/*
 * Checks the device, screen, JSON, date and language-pack helpers against small tables of inputs.
 * Tests that depend on the device install an altered profile through useProfile, then call the
 * helpers, which read that profile or the screen figures kept from it. Because the profile and the
 * kept figures are shared by the whole process, the fixture clears the figures before each test
 * and restores both afterwards. The JSON and language-pack tests need no fixture, and the date
 * tests only a fixed time zone.
 */
#include "publish/ZNCommon/common.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/DeviceProfile.h"

namespace tidora {
namespace {

using platform::DeviceProfile;
using platform::Value;

// Puts the device profile and the kept screen figures back after each test.
class CommonTest : public ::testing::Test {
 protected:
  // Figures kept by code that ran earlier in the process would otherwise answer in place of this
  // test's profile.
  void SetUp() override { common::resetScreenCacheForTesting(); }
  void TearDown() override {
    // The profile goes back before the figures are forgotten, so whatever reads the screen next
    // sees the original one.
    DeviceProfile::setCurrent(saved_);
    common::resetScreenCacheForTesting();
  }

  // Builds on the saved profile, not the current one, so changes from an earlier call in the same
  // test do not pile up. It leaves the kept screen figures alone, which
  // ScreenFiguresAreReadOnceAndTruncated relies on.
  void useProfile(const std::string& version, const std::string& model, double height = 568) {
    DeviceProfile profile = saved_;
    profile.systemVersion = version;
    profile.model = model;
    profile.screenHeight = height;
    DeviceProfile::setCurrent(profile);
  }

  // Set while the fixture is constructed, before SetUp and the test body, so it holds the profile
  // from before any change.
  const DeviceProfile saved_ = DeviceProfile::current();
};

struct VersionCase {
  const char* version;
  bool ios5Later, ios6Later, ios6, ios7;
};

// googletest finds this by its name and argument type, and shows a failing case by its version
// instead of the struct's raw bytes.
void PrintTo(const VersionCase& c, std::ostream* out) {
  *out << '"' << c.version << '"';
}

class CommonVersionTest : public CommonTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(CommonVersionTest, ReadsTheSystemVersionAsANumber) {
  const VersionCase& c = GetParam();
  useProfile(c.version, "iPhone5,2");
  EXPECT_EQ(common::isIos5Later(), c.ios5Later);
  EXPECT_EQ(common::isIos6Later(), c.ios6Later);
  EXPECT_EQ(common::isIos6(), c.ios6);
  EXPECT_EQ(common::isIos7(), c.ios7);
}

// The rows sit on both sides of each limit: 6.1.4 is still iOS 6, while 7.0 leaves it. "10.0"
// guards against comparing versions as text, and the last two rows pin that a text without a
// number passes no test.
INSTANTIATE_TEST_SUITE_P(Versions, CommonVersionTest,
                         ::testing::Values(VersionCase{"4.3.5", false, false, false, false},
                                           VersionCase{"5.0", true, false, false, false},
                                           VersionCase{"6.0", true, true, true, false},
                                           VersionCase{"6.1.4", true, true, true, false},
                                           VersionCase{"7.0", true, true, false, true},
                                           VersionCase{"7.1.2", true, true, false, true},
                                           VersionCase{"8.0", true, true, false, false},
                                           VersionCase{"10.0", true, true, false, false},
                                           VersionCase{"", false, false, false, false},
                                           VersionCase{"beta", false, false, false, false}));

TEST_F(CommonTest, OnlyTheTenLowEndModelsAreNotHighDevices) {
  // The ten listed models come first. The rest include "iPod4,1 " with a trailing space, which
  // shows that the match is exact and not by prefix.
  const struct {
    const char* model;
    bool high;
  } cases[] = {{"iPhone1,1", false}, {"iPhone1,2", false}, {"iPhone2,1", false},
               {"iPhone3,1", false}, {"iPhone3,2", false}, {"iPhone3,3", false},
               {"iPod1,1", false},   {"iPod2,1", false},   {"iPod3,1", false},
               {"iPod4,1", false},   {"iPhone4,1", true},  {"iPhone5,2", true},
               {"iPod5,1", true},    {"x86_64", true},     {"iPod4,1 ", true}};
  for (const auto& c : cases) {
    useProfile("7.0", c.model);
    EXPECT_EQ(common::isHighDevice(), c.high) << c.model;
  }
}

TEST_F(CommonTest, FourInchScreenIsToldApartByItsPixels) {
  useProfile("7.0", "iPhone5,2", 568);
  EXPECT_TRUE(common::isIphone5orTouch5());
  // No reset is needed between the two profiles, because the pixel size is read from the screen
  // each time and not from the kept figures. A height of 568 points at two pixels per point gives
  // the 1136 looked for; 480 does not.
  useProfile("7.0", "iPhone4,1", 480);
  EXPECT_FALSE(common::isIphone5orTouch5());
}

TEST_F(CommonTest, ScreenFiguresAreReadOnceAndTruncated) {
  useProfile("7.0", "iPhone5,2", 568);
  EXPECT_EQ(common::screenWidth(), 320);
  EXPECT_EQ(common::screenHeight(), 568);
  EXPECT_EQ(common::frameLeft(), 0);
  // The application frame starts below the 20-point status bar, so its height is 568 - 20 = 548.
  EXPECT_EQ(common::frameTop(), 20);
  EXPECT_EQ(common::frameWidth(), 320);
  EXPECT_EQ(common::frameHeight(), 548);

  // A later change of screen is not seen: layouts made for the first stay consistent.
  useProfile("7.0", "iPhone4,1", 480);
  EXPECT_EQ(common::screenHeight(), 568);
  EXPECT_EQ(common::frameHeight(), 548);
  // Only this reset lets the 480-point screen through; switching the profile alone left 568 in
  // place.
  common::resetScreenCacheForTesting();
  EXPECT_EQ(common::screenHeight(), 480);
}

TEST_F(CommonTest, DeviceTokenFallsBackToTheDefault) {
  platform::testing::ScopedSandbox sandbox;
  // Must come before the token is stored, since it checks the case where nothing is found.
  EXPECT_EQ(common::deviceToken(Value("none")), Value("none"));
  platform::UserDefaults::standard().setString("General.DeviceToken", "abc123");
  EXPECT_EQ(common::deviceToken(Value("none")), Value("abc123"));
}

TEST(CommonJsonTest, AnswersWhateverTheTextHoldsAndNothingForMalformedText) {
  EXPECT_EQ(common::jsonStringToDictionary(R"({"a":1})"), Value(Value::Dictionary{{"a", 1}}));
  EXPECT_EQ(common::jsonStringToDictionary("[1,2]"), Value(Value::Array{1, 2}));
  EXPECT_EQ(common::jsonStringToDictionary("\"x\""), Value("x"));
  // Cutting the input short is not the only error: a comma before the closing bracket and text
  // after a complete value are refused too.
  for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "nul", "{} trailing"}) {
    EXPECT_FALSE(common::jsonStringToDictionary(bad)) << bad;
  }
}

// Runs with the local zone fixed, and puts the previous one back.
class CommonDateTest : public ::testing::Test {
 protected:
  // In this notation the number is what must be added to local time to reach UTC, so -8 means
  // eight hours ahead. No summer-time rule is given, so the expected seconds hold all year.
  platform::testing::ScopedTimeZone zone_{"CST-8"};
};

TEST_F(CommonDateTest, ParsesLocalTimeAndRefusesOtherTexts) {
  // 2024-06-01 18:00:00 at UTC+8 is 10:00:00 UTC.
  EXPECT_EQ(common::dateFromString(std::string("2024-06-01 18:00:00")),
            platform::Date{1717236000.0});
  // Digits need no leading zero. 08:00 at UTC+8 is midnight UTC, ten hours or 36000 s before the
  // value above.
  EXPECT_EQ(common::dateFromString(std::string("2024-6-1 8:0:0")), platform::Date{1717200000.0});
  EXPECT_FALSE(common::dateFromString(std::nullopt));
  // In turn: nothing at all, a date without a time, another field order and a month above 12.
  for (const char* bad : {"", "2024-06-01", "01/06/2024 18:00:00", "2024-13-01 18:00:00"}) {
    EXPECT_FALSE(common::dateFromString(std::string(bad))) << bad;
  }
}

TEST(CommonLanguagePackTest, PicksByPrefixThenLanguageThenDefault) {
  // There is no "zh-Hans" or "fr" entry, so those keys can match a language and still find
  // nothing; the search then falls through to "hi".
  const Value pack = Value::Dictionary{{"en", "hello"}, {"default", "hi"}, {"ja", "konnichiwa"}};
  const struct {
    std::vector<std::string> keys;
    const char* language;
    Value expected;
  } cases[] = {
      {{"zh-Hans", "en"}, "en-GB", Value("hello")},    // prefix key with a value
      {{"zh-Hans", "en"}, "zh-Hans-CN", Value("hi")},  // prefix key without a value
      {{"zh-Hans", "en"}, "ja", Value("konnichiwa")},  // the language itself
      {{}, "ja", Value("konnichiwa")},
      {{"ja"}, "j", Value("hi")},  // a key longer than the language
      {{"fr"}, "fr-CA", Value("hi")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::findCurrentStringWithLanguagePack(pack, c.keys, c.language), c.expected)
        << c.language;
  }
  // Without a "default" entry the search ends in an empty string, not null.
  EXPECT_EQ(common::findCurrentStringWithLanguagePack(Value::Dictionary{{"en", "x"}}, {}, "ja"),
            Value(""));
  // A null pack holds no value under any key, so it ends the same way.
  EXPECT_EQ(common::findCurrentStringWithLanguagePack(Value(), {"en"}, "en"), Value(""));
}

}  // namespace
}  // namespace tidora
