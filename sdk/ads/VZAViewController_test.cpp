#include "sdk/ads/VZAViewController.h"

#include <gtest/gtest.h>

namespace tidora {
namespace {

TEST(VZAViewControllerTest, OrientationFromStringKnowsThreeWordsExactly) {
  struct Case {
    const char* text;
    int orientation;
  };
  const Case cases[] = {
      {"any", 1},      {"portrait", 2},  {"landscape", 3},     {"", 0},
      {"Portrait", 0}, {" portrait", 0}, {"landscapeLeft", 0}, {"2", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VZAViewController::orientationFromString(c.text), c.orientation) << c.text;
  }
}

}  // namespace
}  // namespace tidora
