// The quick-boost screen's bundle images that stand over its night sky (the resting broom's glow
// and stars, the flying broom and its trail, the wand): each must have faded out before its own
// border, at both scales, or the picture shows a straight cut where the image ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/ui/Image.h"

namespace tidora {
namespace {

// Below this the sky shows no seam (alpha of 255).
constexpr int kInvisibleAlpha = 6;

struct Seam {
  int x = 0, y = 0, alpha = 0;
};

// The most opaque pixel on the image's outermost rows and columns.
Seam strongestBorderPixel(const platform::ui::Image& image) {
  Seam strongest;
  const int w = image.pixelWidth();
  const int h = image.pixelHeight();
  auto look = [&](int x, int y) {
    const int alpha = image.pixelAt(x, y).a;
    if (alpha > strongest.alpha) strongest = {x, y, alpha};
  };
  for (int x = 0; x < w; ++x) {
    look(x, 0);
    look(x, h - 1);
  }
  for (int y = 0; y < h; ++y) {
    look(0, y);
    look(w - 1, y);
  }
  return strongest;
}

TEST(QuickBoostArtworkTest, ImagesOverTheSkyFadeOutBeforeTheirEdges) {
  const char* const names[] = {"broomStayLight", "broomStayStar", "broomStay", "broomMovingStar",
                               "broomMoving1",   "broomMoving2",  "magicWand"};
  for (const char* name : names) {
    for (const std::string suffix : {"", "@2x"}) {
      const std::string file = name + suffix;
      const auto path = platform::Bundle::main().pathForResource(file, "png");
      ASSERT_TRUE(path) << file << " is in the bundle";
      const auto image = platform::ui::Image::withContentsOfFile(*path);
      ASSERT_TRUE(image) << file;
      const Seam seam = strongestBorderPixel(*image);
      EXPECT_LE(seam.alpha, kInvisibleAlpha)
          << file << " is cut at pixel (" << seam.x << ", " << seam.y << ")";
    }
  }
}

}  // namespace
}  // namespace tidora
