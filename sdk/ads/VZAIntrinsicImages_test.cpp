/*
 * Checks the button images, the choice of text, decoding and screenshots through the process's
 * shared instance. Because that instance outlives each test, the fixture sets a fixed density,
 * empties the kept images, and restores the default specs afterwards. Expected sizes and pixels
 * come from the embedded drawings themselves, so new artwork can call for new numbers here.
 */
#include "sdk/ads/VZAIntrinsicImages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/DataCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "sdk/ads/VZAIntrinsicImageData.h"

namespace tidora {
namespace {

using platform::ui::Image;

class IntrinsicImagesDensity : public VZADeviceSpecsProtocol {
 public:
  explicit IntrinsicImagesDensity(std::optional<double> density) : density_(density) {}
  std::optional<double> screenDensity() const override { return density_; }

 private:
  std::optional<double> density_;
};

// The shared instance with the screen density given, fresh images, and the default put back.
class VZAIntrinsicImagesTest : public ::testing::Test {
 protected:
  void use(std::optional<double> density) {
    // Frees the specs of an earlier use() while the instance still points at them, so nothing may
    // ask for a density before the next line replaces the pointer.
    density_ = std::make_unique<IntrinsicImagesDensity>(density);
    images().setDeviceSpecs(density_.get());
    // Without this, an image kept at density 1 would be returned again at density 2, with 27
    // pixels where 54 are expected.
    images().resetForTesting();
  }
  // Runs before the fixture's members are destroyed, so the instance lets go of density_ while it
  // still exists.
  void TearDown() override {
    images().setDeviceSpecs(&VZAIntrinsicImages::defaultDeviceSpecs());
    images().resetForTesting();
  }
  static VZAIntrinsicImages& images() { return VZAIntrinsicImages::sharedInstance(); }

  // Owned here because the instance does not retain its specs.
  std::unique_ptr<IntrinsicImagesDensity> density_;
};

TEST_F(VZAIntrinsicImagesTest, EachImageHasItsPointSizeAtEveryDensity) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<Image>()> image;
    double points;
  };
  const Case images[] = {
      {"back", [] { return VZAIntrinsicImages::sharedInstance().browserBackButton(); }, 27},
      {"forward", [] { return VZAIntrinsicImages::sharedInstance().browserForwardButton(); }, 27},
      {"close", [] { return VZAIntrinsicImages::sharedInstance().closeButton(); }, 25},
  };
  struct Density {
    double density;
    // Belongs to the drawing, not the screen: density 3 still uses the double drawing, so 27
    // points are 54 pixels, not 81.
    int pixelsPerPoint;
  };
  for (const Density d : {Density{1, 1}, Density{2, 2}, Density{3, 2}}) {
    use(d.density);
    for (const Case& c : images) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(d.density));
      const auto image = c.image();
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->size().width, c.points);
      EXPECT_EQ(image->size().height, c.points);
      EXPECT_EQ(image->pixelWidth(), c.points * d.pixelsPerPoint);
      EXPECT_EQ(image->pixelHeight(), c.points * d.pixelsPerPoint);
      // Compares pointers: a second call must return the same object, not an equal copy.
      EXPECT_EQ(c.image(), image) << "kept for the process";
    }
  }
}

TEST_F(VZAIntrinsicImagesTest, ImagesLookAsTheButtonsNeed) {
  use(2);
  const platform::ui::Rgba8 clear{0, 0, 0, 0};
  const platform::ui::Rgba8 white{255, 255, 255, 255};
  const platform::ui::Rgba8 black{0, 0, 0, 255};
  // 54 x 54 pixels: the arrowheads point from the middle of one side.
  const auto back = images().browserBackButton();
  const auto forward = images().browserForwardButton();
  EXPECT_EQ(back->pixelAt(0, 0), clear);
  EXPECT_EQ(back->pixelAt(34, 27), white);
  // Columns 17 and 36 mirror each other in a 54-pixel row (17 + 36 = 53), so this check and the
  // forward one tell the two directions apart.
  EXPECT_EQ(back->pixelAt(17, 10), clear) << "the back arrow's tip is on the left";
  EXPECT_EQ(forward->pixelAt(20, 27), white);
  EXPECT_EQ(forward->pixelAt(36, 10), clear) << "the forward arrow's tip is on the right";
  // 50 x 50 pixels: a white cross in a black disc with a white rim.
  const auto close = images().closeButton();
  EXPECT_EQ(close->pixelAt(0, 0), clear);
  // Column 25 is read from the centre upwards: row 25 meets the cross, row 8 the disc and row 2
  // the rim.
  EXPECT_EQ(close->pixelAt(25, 25), white);
  EXPECT_EQ(close->pixelAt(25, 8), black);
  EXPECT_EQ(close->pixelAt(25, 2), white);
}

TEST_F(VZAIntrinsicImagesTest, NoDensityOrBadTextGivesNoImage) {
  use(std::nullopt);
  EXPECT_EQ(images().chooseImage("a", "b"), std::nullopt);
  EXPECT_EQ(images().closeButton(), nullptr);
  images().setDeviceSpecs(nullptr);
  // Needs no reset first: use() emptied the slots and nothing has filled this one, so the call
  // does reach the null specs.
  EXPECT_EQ(images().browserBackButton(), nullptr);

  use(1);
  EXPECT_EQ(images().chooseImage("a", "b"), "a");
  use(2);
  EXPECT_EQ(images().chooseImage("a", "b"), "b");
  // The last two texts are well-formed Base64, so the image step has to refuse them: one is a PNG
  // signature followed by plain words, the other the first 200 characters, or 150 bytes, of a real
  // drawing.
  for (const std::string& text :
       {std::string(), std::string("not base64 at all!"),
        platform::base64Encode(std::string_view("\x89PNG\r\n\x1a\n but cut short")),
        std::string(intrinsic_images::kCloseButton2x.substr(0, 200))}) {
    EXPECT_EQ(images().createImageFromEncoding(text), nullptr) << text;
  }
  const auto image = images().createImageFromEncoding(intrinsic_images::kCloseButton2x);
  ASSERT_NE(image, nullptr);
  // The scale comes from use(2), still in force, and not from the choice of the 2x text.
  EXPECT_EQ(image->scale(), 2);
}

TEST_F(VZAIntrinsicImagesTest, ScreenshotOfAViewIsItsBoundsAtTheScreenScale) {
  // The origin of 10, 10 must not count: the shot covers the bounds alone, 30 by 20 points. No
  // use() is needed, since screenshots take their scale from the main screen.
  auto view = std::make_shared<platform::ui::View>(platform::ui::Rect::make(10, 10, 30, 20));
  view->setBackgroundColor(platform::ui::Color::redColor());
  const auto shot = VZAIntrinsicImages::screenshotOfView(*view);
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->size().width, 30);
  EXPECT_EQ(shot->size().height, 20);
  EXPECT_EQ(shot->pixelAt(5, 5), (platform::ui::Rgba8{255, 0, 0, 255}));

  auto empty = std::make_shared<platform::ui::View>();
  EXPECT_EQ(VZAIntrinsicImages::screenshotOfView(*empty), nullptr);
}

}  // namespace
}  // namespace tidora
