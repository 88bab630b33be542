/*
 * Checks both texts through tables of inputs chosen around the limits where the text changes form.
 */
#include "src/common/CleanFigureTexts.h"

#include <gtest/gtest.h>

namespace tidora {
namespace {

TEST(CleanFigureTextsTest, SizesChangeUnitAtEachThousandAndTwentyFour) {
  // 1048575 MB is still below the T limit, so it is divided once, to 1023.999, and one decimal
  // rounds that to "1024.0G".
  const struct {
    int64_t mb;
    const char* text;
  } cases[] = {
      {0, "0M"},          {1023, "1023M"},          {1024, "1.0G"},
      {1536, "1.5G"},     {1048575, "1024.0G"},     {1048576, "1.00T"},
      {3145728, "3.00T"}, {2147483647, "2048.00T"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sizeTextOfMB(c.mb), c.text) << c.mb;
  }
}

TEST(CleanFigureTextsTest, CountsRoundUpAndStopAt999Plus) {
  // 2998 / 3 is 999.33, which rounds up to 1000 and so gives "999+", while 1498 / 1.5 is 998.67
  // and gives "999".
  const struct {
    int64_t mb;
    float each;
    const char* text;
  } cases[] = {
      {4, kMBPerSong, "2"},        {0, kMBPerSong, "0"},        {2997, kMBPerSong, "999"},
      {2998, kMBPerSong, "999+"},  {3, kMBPerPicture, "2"},     {1, kMBPerPicture, "1"},
      {1498, kMBPerPicture, "999"}, {1500, kMBPerPicture, "999+"},
      {int64_t{1} << 40, kMBPerSong, "999+"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(estimatedCountText(c.mb, c.each), c.text) << c.mb << " / " << c.each;
  }
}

}  // namespace
}  // namespace tidora
