/*
 * Checks how frames, ad sizes, points, names and ad types turn into one another. A size is a frame
 * plus a number of flags, and many rows turn on the flags: the same 320 by 50 frame is the named
 * banner, a custom size or no valid size at all depending on them. The first five tests walk
 * tables of inputs with the expected results written out, and the last builds VZAAdType values on
 * top of those sizes. Only the conversion to points on a phone needs a device profile installed
 * first; the full-width test passes its idiom and screen in.
 */
#include "sdk/ads/VZAAdSize.h"

#include <gtest/gtest.h>

#include <string>

#include "sdk/ads/AdsTestSupport.h"
#include "sdk/ads/VZAAdType.h"

namespace tidora {
namespace {

using platform::ui::Size;

// Sets just the height and the idiom, so a test that expects a width of 320 leans on what the
// profile holds by default.
platform::DeviceProfile phoneProfile(double screenHeight) {
  platform::DeviceProfile profile;
  profile.screenHeight = screenHeight;
  profile.tablet = false;
  return profile;
}

// Compares exactly, without a tolerance, which holds because the expected values are whole
// numbers. Both checks are non-fatal, so a wrong width does not hide a wrong height.
void expectSize(Size actual, double width, double height) {
  EXPECT_EQ(actual.width, width);
  EXPECT_EQ(actual.height, height);
}

TEST(VZAAdSizeTest, FramesBecomeNamedOrCustomSizes) {
  struct Case {
    Size frame;
    VZAAdSize expected;
  };
  // A frame must match a named size in both numbers and in order: 320 by 51 and 50 by 320 come
  // back as custom sizes with flag 1. An empty frame is custom too; of these rows only -1 by -1
  // gives the invalid size.
  const Case cases[] = {
      {{320, 50}, kVZAAdSizeBanner},
      {{300, 250}, kVZAAdSizeMediumRectangle},
      {{468, 60}, kVZAAdSizeFullBanner},
      {{728, 90}, kVZAAdSizeLeaderboard},
      {{120, 600}, kVZAAdSizeSkyscraper},
      {{-1, -1}, kVZAAdSizeInvalid},
      {{320, 51}, {{320, 51}, 1}},
      {{0, 0}, {{0, 0}, 1}},
      {{50, 320}, {{50, 320}, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NSStringFromVZAAdSize(c.expected));
    EXPECT_TRUE(VZAAdSizeEqualToSize(VZAAdSizeFromCGSize(c.frame), c.expected));
  }
}

TEST(VZAAdSizeTest, SizesBecomePointsOnAPhone) {
  // Must stand before the loop, since CGSizeFromVZAAdSize is given no screen: the landscape row's
  // width of 480 is the height set here.
  testing::ScopedAdsDeviceProfile profile(phoneProfile(480));
  struct Case {
    VZAAdSize adSize;
    double width;
    double height;
  };
  const Case cases[] = {
      {kVZAAdSizeBanner, 320, 50},
      {kVZAAdSizeLeaderboard, 728, 90},
      {{{320, 50}, 1}, 320, 50},             // custom, through the custom rule
      {kVZAAdSizeInvalid, 0, 0},
      {{{0, 0}, 2}, 0, 0},                   // full width alone
      {kVZAAdSizeSmartBannerPortrait, 320, 50},
      {kVZAAdSizeSmartBannerLandscape, 480, 32},
      {kVZAAdSizeSmartBannerSkinnyPortrait, 320, 50},
      {{{0, 90}, 3}, 320, 90},               // custom full width keeps its own height
      {{{320, 50}, 4}, 0, 0},                // skinny alone names nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NSStringFromVZAAdSize(c.adSize));
    expectSize(CGSizeFromVZAAdSize(c.adSize), c.width, c.height);
  }
}

TEST(VZAAdSizeTest, FullWidthSizesFollowTheIdiomAndScreen) {
  struct Case {
    VZAAdSize adSize;
    int idiom;
    Size screen;
    double width;
    double height;
  };
  const Size phone{320, 568};
  const Size pad{768, 1024};
  // Portrait takes the screen's width and landscape its height, so the 320 by 568 phone gives 568
  // by 32 in landscape. On the pad the height depends on skinny instead of orientation: 66 with
  // it, 90 without.
  const Case cases[] = {
      {kVZAAdSizeSmartBannerPortrait, kVZAAdSizeIdiomPhone, phone, 320, 50},
      {kVZAAdSizeSmartBannerLandscape, kVZAAdSizeIdiomPhone, phone, 568, 32},
      {kVZAAdSizeSmartBannerSkinnyLandscape, kVZAAdSizeIdiomPhone, phone, 568, 32},
      {kVZAAdSizeSmartBannerSkinnyPortrait, kVZAAdSizeIdiomPad, pad, 768, 66},
      {kVZAAdSizeSmartBannerLandscape, kVZAAdSizeIdiomPad, pad, 1024, 90},
      {kVZAAdSizeSmartBannerSkinnyLandscape, kVZAAdSizeIdiomPad, pad, 1024, 66},
      {kVZAAdSizeSmartBannerPortrait, kVZAAdSizeIdiomPad, pad, 768, 90},
      {kVZAAdSizeSmartBannerPortrait, 2, pad, 0, 0},   // neither phone nor pad
      {kVZAAdSizeSmartBannerPortrait, -1, phone, 0, 0},
      {kVZAAdSizeBanner, kVZAAdSizeIdiomPhone, phone, 0, 0},  // no full-width flag
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NSStringFromVZAAdSize(c.adSize) + " idiom " + std::to_string(c.idiom));
    expectSize(VZAAdSizeFullWidthSize(c.adSize, c.idiom, c.screen), c.width, c.height);
  }
}

TEST(VZAAdSizeTest, ValidityAndKinds) {
  struct Case {
    VZAAdSize adSize;
    bool standard;
    bool standardOrSmart;
    bool valid;
  };
  // The flags add up: 18 is 16 for smart plus 2 for full width, and still fails because its width
  // is 1. The custom flag alone is enough for validity, even with a width of -3.
  const Case cases[] = {
      {kVZAAdSizeBanner, true, true, true},
      {kVZAAdSizeSkyscraper, true, true, true},
      {kVZAAdSizeSmartBannerSkinnyLandscape, false, true, true},
      {{{5, 5}, 1}, false, false, true},
      {{{-3, 0}, 1}, false, false, true},
      {kVZAAdSizeInvalid, false, false, false},
      {{{0, 0}, 16}, false, false, false},  // smart without full width
      {{{320, 50}, 4}, false, false, false},
      {{{320, 50}, 2}, false, false, false},
      {{{1, 0}, 18}, false, false, false},  // smart flags but a width
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NSStringFromVZAAdSize(c.adSize));
    EXPECT_EQ(VZAAdSizeIsStandard(c.adSize), c.standard);
    EXPECT_EQ(VZAAdSizeIsStandardOrSmart(c.adSize), c.standardOrSmart);
    EXPECT_EQ(IsVZAAdSizeValid(c.adSize), c.valid);
  }
  EXPECT_TRUE(VZAAdSizeIsFullWidth(kVZAAdSizeSmartBannerPortrait));
  EXPECT_TRUE(VZAAdSizeIsSmartBanner(kVZAAdSizeSmartBannerPortrait));
  EXPECT_FALSE(VZAAdSizeIsFullWidth(kVZAAdSizeBanner));
  // Flags 3 are custom plus full width, which does not make a smart banner.
  EXPECT_FALSE(VZAAdSizeIsSmartBanner(VZAAdSize{{0, 50}, 3}));
}

TEST(VZAAdSizeTest, NamesAndDescriptions) {
  struct Case {
    VZAAdSize adSize;
    const char* text;
  };
  // The last rows fall through to the general form, which prints the flags in hexadecimal: 0x30
  // appears as 30, not 48. A frame of -1 by -1 with flag 8 does not get the invalid size's name.
  const Case cases[] = {
      {kVZAAdSizeBanner, "kVZAAdSizeBanner"},
      {kVZAAdSizeMediumRectangle, "kVZAAdSizeMediumRectangle"},
      {kVZAAdSizeFullBanner, "kVZAAdSizeFullBanner"},
      {kVZAAdSizeLeaderboard, "kVZAAdSizeLeaderboard"},
      {kVZAAdSizeSkyscraper, "kVZAAdSizeSkyscraper"},
      {kVZAAdSizeSmartBannerPortrait, "kVZAAdSizeSmartBannerPortrait"},
      {kVZAAdSizeSmartBannerLandscape, "kVZAAdSizeSmartBannerLandscape"},
      {kVZAAdSizeSmartBannerSkinnyPortrait, "kVZAAdSizeSmartBannerSkinnyPortrait"},
      {kVZAAdSizeSmartBannerSkinnyLandscape, "kVZAAdSizeSmartBannerSkinnyLandscape"},
      {kVZAAdSizeInvalid, "kVZAAdSizeInvalid"},
      {{{0, 90}, 3}, "Full width VZAAdSize with height: 90.000000"},
      {{{320, 51}, 1}, "Custom VZAAdSize: {320, 51}"},
      {{{320.5, 50}, 1}, "Custom VZAAdSize: {320.5, 50}"},
      {{{320, 50}, 4}, "VZAAdSize: {320, 50}, 4"},
      {{{0, 0}, 0x30}, "VZAAdSize: {0, 0}, 30"},
      {{{-1, -1}, 8}, "VZAAdSize: {-1, -1}, 8"},
  };
  for (const Case& c : cases) {
    // The left side is a std::string, so this compares the characters and not the pointers.
    EXPECT_EQ(NSStringFromVZAAdSize(c.adSize), c.text);
  }
}

TEST(VZAAdSizeTest, AdTypesCompareByKindAndSize) {
  const VZAAdType interstitial = VZAAdType::forInterstitial();
  EXPECT_TRUE(interstitial.isInterstitial());
  EXPECT_TRUE(VZAAdSizeEqualToSize(interstitial.adSize(), kVZAAdSizeInvalid));
  // Dereferenced because the factory returns a new shared object on each call; comparing pointers
  // would never match.
  EXPECT_TRUE(interstitial == *VZAAdType::interstitialAdType());

  VZAAdType banner(kVZAAdSizeBanner);
  EXPECT_FALSE(banner.isInterstitial());
  EXPECT_TRUE(banner == *VZAAdType::bannerAdTypeForSize(kVZAAdSizeBanner));
  // The frames are equal and the flags are not, so the types differ.
  EXPECT_FALSE(banner == VZAAdType(VZAAdSize{{320, 50}, 1}));
  // With one side a banner, isEqual goes by size alone, so these differ because the banner's size
  // is not the invalid one.
  EXPECT_FALSE(banner == interstitial);
  banner.setAdSize(kVZAAdSizeLeaderboard);
  EXPECT_TRUE(banner == VZAAdType(kVZAAdSizeLeaderboard));

  EXPECT_EQ(interstitial.description(), "VZAAdType is an interstitial type.");
  EXPECT_EQ(banner.description(), "VZAAdType is banner with size: kVZAAdSizeLeaderboard");
}

}  // namespace
}  // namespace tidora
