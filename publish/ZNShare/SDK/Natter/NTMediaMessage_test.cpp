#include "publish/ZNShare/SDK/Natter/NTMediaMessage.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "platform/ui/Image.h"

namespace tidora {
namespace {

using platform::Data;
using platform::ui::Image;

// The thumbnail is the picture as JPEG at quality 0.6; no picture keeps the one there was, and a
// picture that cannot be encoded leaves none rather than the earlier one.
TEST(NTMediaMessageTest, ThumbImageBecomesJpegAtQualitySixTenths) {
  // Noise, so that the quality changes the bytes.
  std::vector<uint32_t> pixels(64 * 64);
  uint32_t seed = 12345;
  for (uint32_t& pixel : pixels) {
    seed = seed * 1103515245 + 12345;
    pixel = 0xff000000u | (seed >> 8);
  }
  const std::shared_ptr<Image> picture = Image::withPixels(64, 64, pixels);
  ASSERT_TRUE(picture);
  const Data earlier{1, 2, 3};
  struct Case {
    const char* name;
    std::shared_ptr<Image> image;
    std::optional<Data> expected;
  };
  const Case cases[] = {
      {"a picture", picture, picture->jpegData(0.6)},
      {"no picture", nullptr, earlier},
      {"a placeholder", Image::missing("gone"), std::nullopt},
  };
  ASSERT_NE(picture->jpegData(0.6), picture->jpegData(0.9));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto message = NTMediaMessage::message();
    message->setThumbData(earlier);
    message->setThumbImage(c.image);
    EXPECT_EQ(message->thumbData(), c.expected);
  }
  auto message = NTMediaMessage::message();
  message->setThumbImage(picture);
  const std::shared_ptr<Image> decoded = Image::withData(
      std::span<const uint8_t>(message->thumbData()->data(), message->thumbData()->size()));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pixelWidth(), 64);
}

}  // namespace
}  // namespace tidora
