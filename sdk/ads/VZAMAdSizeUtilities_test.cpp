/*
 * Runs the boxed-size helpers over boxes that hold an ad size and boxes that hold some other
 * value. The first test compares each answer with that of the plain size, the second expects the
 * empty answer from every helper.
 */
#include "sdk/ads/VZAMAdSizeUtilities.h"

#include <gtest/gtest.h>

#include <string>

namespace tidora {
namespace {

using platform::Value;

TEST(VZAMAdSizeUtilitiesTest, BoxesThatHoldASize) {
  struct Case {
    VZAAdSize size;
    bool valid;
    std::string name;
  };
  const Case cases[] = {
      {kVZAAdSizeBanner, true, "kVZAAdSizeBanner"},
      {kVZAAdSizeLeaderboard, true, "kVZAAdSizeLeaderboard"},
      {kVZAAdSizeInvalid, false, NSStringFromVZAAdSize(kVZAAdSizeInvalid)},
      {VZAAdSize{{250, 40}, kVZAAdSizeFlagCustom}, true,
       NSStringFromVZAAdSize(VZAAdSize{{250, 40}, kVZAAdSizeFlagCustom})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VZAAdSizeBox box = c.size;
    // Starts as a size that no case uses, so a decode that answered true without writing would
    // show in the next comparison.
    VZAAdSize out = kVZAAdSizeSkyscraper;
    ASSERT_TRUE(VZAMAdSizeUtilities::decodeNSValue(box, out));
    EXPECT_TRUE(VZAAdSizeEqualToSize(out, c.size));
    EXPECT_TRUE(VZAMAdSizeUtilities::VZAAdSizeEqualToSize(box, VZAAdSizeBox(c.size)));
    EXPECT_FALSE(
        VZAMAdSizeUtilities::VZAAdSizeEqualToSize(box, VZAAdSizeBox(kVZAAdSizeSkyscraper)));
    EXPECT_EQ(VZAMAdSizeUtilities::isVZAAdSizeValid(box), c.valid);
    EXPECT_EQ(VZAMAdSizeUtilities::stringFromVZAAdSize(box), c.name);
  }
  // 300 by 250 is a fixed size, so the result does not hang on the screen.
  const platform::ui::Size size =
      VZAMAdSizeUtilities::CGSizeFromVZAAdSize(VZAAdSizeBox(kVZAAdSizeMediumRectangle));
  EXPECT_EQ(size.width, 300);
  EXPECT_EQ(size.height, 250);
}

TEST(VZAMAdSizeUtilitiesTest, BoxesWithoutASizeAnswerNothing) {
  // A box of plain figures, even the banner's own, is no ad size.
  for (const Value& held : {Value(Value::Dictionary{{"width", 320}, {"height", 50}}), Value(),
                            Value("kVZAAdSizeBanner")}) {
    const VZAAdSizeBox box = held;
    VZAAdSize out = kVZAAdSizeSkyscraper;
    EXPECT_FALSE(VZAMAdSizeUtilities::decodeNSValue(box, out));
    // The skyscraper put in beforehand is still there: a failed decode leaves the caller's value
    // alone.
    EXPECT_TRUE(VZAAdSizeEqualToSize(out, kVZAAdSizeSkyscraper));
    EXPECT_FALSE(VZAMAdSizeUtilities::VZAAdSizeEqualToSize(box, VZAAdSizeBox(kVZAAdSizeBanner)));
    EXPECT_FALSE(VZAMAdSizeUtilities::VZAAdSizeEqualToSize(VZAAdSizeBox(kVZAAdSizeBanner), box));
    // Even one and the same box is unequal to itself, because equality needs both sides to decode.
    EXPECT_FALSE(VZAMAdSizeUtilities::VZAAdSizeEqualToSize(box, box));
    EXPECT_FALSE(VZAMAdSizeUtilities::isVZAAdSizeValid(box));
    EXPECT_EQ(VZAMAdSizeUtilities::stringFromVZAAdSize(box), "");
    const platform::ui::Size size = VZAMAdSizeUtilities::CGSizeFromVZAAdSize(box);
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);
  }
}

}  // namespace
}  // namespace tidora
