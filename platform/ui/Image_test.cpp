/*
 * Checks how images are found by name, decoded, encoded, cropped and given stretch caps, mostly by
 * building small bitmaps in memory and comparing pixels after a round trip. The bundle tests write
 * files into a temporary folder that stands in for the main bundle, and they clear the shared name
 * cache on both sides of a test. The refusal tests start from valid PNG and JPEG bytes and patch
 * or cut them at known offsets, so that one property at a time is wrong. Bitmaps hold
 * premultiplied pixels, while pixelAt answers plain colours.
 */
#include "platform/ui/Image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/TestSupport.h"

namespace platform::ui {
namespace {

namespace fs = std::filesystem;

uint32_t argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  // Premultiplies with rounding to the nearest value by adding 127, about half the divisor: 255 at
  // alpha 128 gives (32640 + 127) / 255 = 128.
  auto pre = [a](uint8_t c) { return static_cast<uint32_t>((c * a + 127) / 255); };
  return (uint32_t{a} << 24) | (pre(r) << 16) | (pre(g) << 8) | pre(b);
}

// An image whose every pixel is distinct: red counts x, green counts y, blue is fixed.
std::shared_ptr<Image> gradient(int width, int height, double scale = 1, uint8_t blue = 7) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The casts wrap at 32 pixels a side (32 * 8 = 256), so colours identify a position only in
      // gradients up to 32 x 32. A test that locates pixels by colour has to stay within that.
      pixels.push_back(argb(255, static_cast<uint8_t>(x * 8), static_cast<uint8_t>(y * 8), blue));
    }
  }
  return Image::withPixels(width, height, std::move(pixels), scale);
}

// A private bundle folder for the image lookups; the main bundle goes back on destruction.
class ImageBundleTest : public ::testing::Test {
 protected:
  // The cache is keyed by name and outlives a test, so it is cleared once the path has changed;
  // otherwise a name loaded from another folder could answer here.
  void SetUp() override {
    Bundle::setMainPath(root_.path());
    Image::clearNamedCache();
  }
  // Runs before root_ is destroyed, so the main path stops pointing at the folder before the
  // folder goes.
  void TearDown() override {
    Image::clearNamedCache();
    Bundle::setMainPath({});
  }
  void put(const std::string& name, const Data& bytes) {
    // A failed ASSERT leaves only this helper; the calling test records the failure and carries
    // on.
    ASSERT_TRUE(writeFileAtomically(root_ / name, std::span<const uint8_t>(bytes)));
  }

  const platform::testing::ScopedTempDir root_;
};

TEST_F(ImageBundleTest, NamedPrefersTheRetinaFileAndCachesByName) {
  put("both.png", gradient(3, 4)->pngData());
  put("both@2x.png", gradient(6, 8)->pngData());
  put("plain.png", gradient(3, 4)->pngData());
  put("retina@2x.png", gradient(6, 8)->pngData());
  put("photo.jpg", gradient(5, 5)->jpegData(0.9));

  struct Case {
    const char* name;
    double scale;
    Size size;
    int pixelWidth;
  };
  // For "both" the 6 x 8 pixel file wins over the 3 x 4 one, and at scale 2 it still measures 3 x
  // 4 points. The pixel width tells the two files apart, as their sizes in points are equal.
  const Case cases[] = {
      {"both", 2, {3, 4}, 6},      {"both.png", 2, {3, 4}, 6}, {"plain", 1, {3, 4}, 3},
      {"plain.png", 1, {3, 4}, 3}, {"retina", 2, {3, 4}, 6},   {"photo.jpg", 1, {5, 5}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = Image::named(c.name);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), c.scale);
    EXPECT_EQ(image->size(), c.size);
    EXPECT_EQ(image->pixelWidth(), c.pixelWidth);
    EXPECT_FALSE(image->isMissing());
    EXPECT_EQ(Image::named(c.name), image) << "a second lookup answers the cached image";
  }
}

// A prefetched image is the one named() answers, decoded once; a name that was not found is
// looked for again later.
TEST_F(ImageBundleTest, PrefetchedImagesAreTheCachedOnesAndMissingNamesAreTriedAgain) {
  put("light@2x.png", gradient(6, 8)->pngData());
  put("head.png", gradient(3, 4)->pngData());
  // The list mixes a name with an extension, one without, one that has no file yet and an empty
  // one. The last two must neither disturb the others nor leave a remembered failure.
  Image::prefetchNamed({"light.png", "head", "later.png", ""});
  auto light = Image::named("light.png");
  ASSERT_TRUE(light);
  EXPECT_EQ(light->pixelWidth(), 6);
  EXPECT_EQ(light->pixels(), gradient(6, 8)->pixels());
  // Comparing pointers, not pixels, shows that the same object came back; a second decode would
  // give equal pixels in another object.
  EXPECT_EQ(Image::named("light.png"), light);
  Image::prefetchNamed({"light.png"});
  EXPECT_EQ(Image::named("light.png"), light) << "a cached name is not decoded again";
  ASSERT_TRUE(Image::named("head"));
  EXPECT_EQ(Image::named("head")->pixelWidth(), 3);

  EXPECT_EQ(Image::named("later.png"), nullptr);
  // The file appears only after a prefetch and a lookup have both failed, so a cached null would
  // make the next lookup fail.
  put("later.png", gradient(2, 2)->pngData());
  auto later = Image::named("later.png");
  ASSERT_TRUE(later);
  EXPECT_EQ(later->pixelWidth(), 2);
}

TEST_F(ImageBundleTest, MissingOrBrokenFilesAreNullAndMissingKeepsTheName) {
  // This has a whole PNG signature and then three stray bytes, so it fails past the signature
  // check, while text.png fails at the signature itself.
  put("broken.png", Data{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3});
  put("text.png", Data{'h', 'e', 'l', 'l', 'o'});
  for (const char* name : {"absent", "absent.png", "broken", "text", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Image::named(name), nullptr);
  }

  // The placeholder carries a name but no bitmap, hence the empty PNG data and the null crop.
  auto placeholder = Image::namedOrMissing("navSettings.png");
  ASSERT_TRUE(placeholder);
  EXPECT_TRUE(placeholder->isMissing());
  EXPECT_EQ(placeholder->missingName(), "navSettings.png");
  EXPECT_EQ(placeholder->size(), (Size{0, 0}));
  EXPECT_TRUE(placeholder->pngData().empty());
  EXPECT_EQ(placeholder->crop(Rect::make(0, 0, 1, 1)), nullptr);

  auto sized = Image::missing("icon", Size{40, 30});
  EXPECT_EQ(sized->size(), (Size{40, 30}));
  EXPECT_EQ(sized->stretchableImage(5, 5)->missingName(), "icon")
      << "a stretchable placeholder is still a placeholder";
}

TEST(ImageDataTest, PngKeepsEveryPixelIncludingTranslucentOnes) {
  // These cover opaque, half, fully transparent and quarter alpha. The translucent colours use
  // channels of 0 or 255, which survive unpremultiplying and multiplying again exactly: 255 at
  // alpha 128 is held as 128, written as 255 and read back as 128. In-between colours at low alpha
  // could shift by rounding and break the exact comparison.
  std::vector<uint32_t> pixels = {argb(255, 10, 200, 30), argb(128, 255, 0, 0), argb(0, 0, 0, 0),
                                  argb(64, 0, 0, 255)};
  auto image = Image::withPixels(2, 2, pixels, 2);
  ASSERT_TRUE(image);
  const Data png = image->pngData();
  ASSERT_FALSE(png.empty());
  auto back = Image::withData(png, 2);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels(), pixels);
  EXPECT_EQ(back->size(), (Size{1, 1}));
  EXPECT_EQ(back->pixelAt(0, 0), (Rgba8{10, 200, 30, 255}));
  EXPECT_EQ(back->pixelAt(1, 0).a, 128);
  EXPECT_EQ(back->pixelAt(1, 0).r, 255) << "pixelAt undoes the premultiplication";
  EXPECT_EQ(back->pixelAt(5, 5), Rgba8{}) << "outside the bitmap";
}

// An opaque bitmap is written as a PNG without alpha, which the decoder answers in a layout
// without it: the pixels still come back whole and opaque.
TEST(ImageDataTest, AnOpaquePngComesBackOpaque) {
  auto image = gradient(5, 3);
  auto back = Image::withData(image->pngData());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels(), image->pixels());
  EXPECT_EQ(back->pixelAt(4, 2), (Rgba8{32, 16, 7, 255}));
}

TEST(ImageDataTest, JpegRoundTripIsCloseAndQualityChangesTheSize) {
  // A noisy picture so that the encoder's quality shows in the size.
  std::vector<uint32_t> pixels;
  // A fixed seed gives the same picture on each run. The top byte of the generator is used because
  // its low bits repeat after a short period.
  uint32_t seed = 12345;
  for (int i = 0; i < 64 * 64; ++i) {
    seed = seed * 1103515245 + 12345;
    const auto v = static_cast<uint8_t>(seed >> 24);
    pixels.push_back(argb(255, v, static_cast<uint8_t>(255 - v), 128));
  }
  auto noisy = Image::withPixels(64, 64, pixels);
  const Data high = noisy->jpegData(1.0);
  const Data low = noisy->jpegData(0.1);
  ASSERT_FALSE(high.empty());
  ASSERT_FALSE(low.empty());
  EXPECT_LT(low.size(), high.size());
  EXPECT_EQ(noisy->jpegData(7.0), high) << "quality is clamped to 1";

  // Pixel (8, 8) is 8 * 8 = 64 in red and green and 100 in blue. JPEG is lossy even at full
  // quality, so the channels are compared within 6.
  auto flat = gradient(16, 16, 1, 100);
  auto back = Image::withData(flat->jpegData(1.0));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixelWidth(), 16);
  const Rgba8 p = back->pixelAt(8, 8);
  EXPECT_NEAR(p.r, 64, 6);
  EXPECT_NEAR(p.g, 64, 6);
  EXPECT_NEAR(p.b, 100, 6);
  EXPECT_EQ(p.a, 255);
}

TEST(ImageDataTest, BadDataIsRefusedWithAReason) {
  const Data png = gradient(4, 4)->pngData();
  const Data jpeg = gradient(4, 4)->jpegData(0.8);
  struct Case {
    const char* what;
    Data bytes;
  };
  // The cuts fail at different depths: no bytes at all, a foreign signature, a PNG ending halfway,
  // a JPEG ending in its headers and a PNG with nothing after its 8 signature bytes.
  const Case cases[] = {
      {"empty", {}},
      {"unknown signature", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}},
      {"truncated PNG", Data(png.begin(), png.begin() + static_cast<long>(png.size() / 2))},
      {"truncated JPEG", Data(jpeg.begin(), jpeg.begin() + 20)},
      {"PNG signature only", Data(png.begin(), png.begin() + 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_EQ(Image::withData(c.bytes, 1, &error), nullptr);
    EXPECT_FALSE(error.empty());
  }
  // A 2 x 2 bitmap needs 4 pixels and gets 3; the next line has a zero width whose pixel count
  // does match.
  EXPECT_EQ(Image::withPixels(2, 2, std::vector<uint32_t>(3)), nullptr);
  EXPECT_EQ(Image::withPixels(0, 2, {}), nullptr);
  std::string error;
  EXPECT_EQ(Image::withContentsOfFile("/nonexistent/tidora/image.png", &error), nullptr);
  EXPECT_FALSE(error.empty());
  // A FIFO where a picture should be is refused, never waited on.
  const platform::testing::ScopedTempDir dir;
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
  // plain open would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((dir / "fifo.png").c_str(), 0644), 0);
  EXPECT_EQ(Image::withContentsOfFile(dir / "fifo.png", &error), nullptr);
  EXPECT_NE(error.find("FIFO"), std::string::npos) << error;
}

// A noisy picture, so that its compressed data is long enough to cut inside the pixels.
std::shared_ptr<Image> noise(int width, int height) {
  std::vector<uint32_t> pixels;
  uint32_t seed = 12345;
  for (int i = 0; i < width * height; ++i) {
    seed = seed * 1103515245 + 12345;
    const auto v = static_cast<uint8_t>(seed >> 24);
    pixels.push_back(argb(255, v, static_cast<uint8_t>(255 - v), 128));
  }
  return Image::withPixels(width, height, std::move(pixels));
}

// Writes the highest byte first: 29968 is 0x7510, so with size 2 it becomes 0x75, 0x10. There is
// no bounds check; the caller must leave `size` bytes from `at`.
void putBigEndian(Data& bytes, size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) {
    bytes[at + i] = static_cast<uint8_t>(value >> (8 * (size - 1 - i)));
  }
}

// The JPEG with the size in its frame header replaced (as a bomb declares one).
Data withJpegSize(Data jpeg, uint32_t width, uint32_t height) {
  // Starts after the 2-byte start marker and looks for ff c0, the baseline frame header. The
  // marker, a 2-byte length and a 1-byte precision come before the height at i + 5 and the width
  // at i + 7. The last byte written is i + 8, which the loop bound keeps inside the data.
  for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0) {
      putBigEndian(jpeg, i + 5, height, 2);
      putBigEndian(jpeg, i + 7, width, 2);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

// The PNG with the size in its header chunk replaced and the chunk's checksum made good again,
// so that only the size is wrong.
Data withPngSize(Data png, uint32_t width, uint32_t height) {
  // The 8-byte signature and the chunk's length and type take 16 bytes, then come width and
  // height. The checksum covers the 4-byte type and 13 data bytes, 17 from offset 12, and sits at
  // 29. It is computed after both sizes are written, or the decoder could refuse the file for its
  // checksum instead of its size. The data must hold at least 33 bytes.
  putBigEndian(png, 16, width, 4);
  putBigEndian(png, 20, height, 4);
  putBigEndian(png, 29, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)), 4);
  return png;
}

constexpr uint8_t kStartOfScan[] = {0xff, 0xda};

// `share` runs from 0 to 1, and the length is rounded down.
Data prefix(const Data& bytes, double share) {
  return Data(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() * share));
}

TEST(ImageDataTest, HugeDeclaredSizesAndCutOffDataAreRefusedWithoutDecoding) {
  const Data jpeg = noise(64, 64)->jpegData(0.9);
  const Data png = noise(64, 64)->pngData();
  // Patching in the true size must leave the files decodable; otherwise the refusals below could
  // come from the patching and not from the declared size.
  ASSERT_TRUE(Image::withData(withJpegSize(jpeg, 64, 64))) << "the fixtures decode untouched";
  ASSERT_TRUE(Image::withData(withPngSize(png, 64, 64)));
  struct Case {
    const char* what;
    Data bytes;
    const char* reason;
  };
  // The limits show at their edges: a side of 8192 is allowed and 8193 is not, and 8192 x 4096 =
  // 33,554,432 pixels is allowed while one more row is not. The end-marker cases drop exactly the
  // 2 bytes of the JPEG marker and the 12 of the empty PNG end chunk, so all the pixel data is
  // still there and the decoder must insist on the ending.
  const Case cases[] = {
      // A few hundred bytes that would decode for seconds into most of a GB.
      {"cut-off JPEG declaring 29968x4609", prefix(withJpegSize(jpeg, 29968, 4609), 0.6),
       "image too large: 29968x4609"},
      // Its buffer cannot even be allocated.
      {"JPEG declaring 65500x65500", withJpegSize(jpeg, 65500, 65500),
       "image too large: 65500x65500"},
      {"JPEG one pixel wider than allowed", withJpegSize(jpeg, 8193, 1), "image too large"},
      {"JPEG within the sides but over the pixel count", withJpegSize(jpeg, 8192, 4097),
       "image too large"},
      {"PNG declaring 65500x65500", withPngSize(png, 65500, 65500), "image too large: 65500x65500"},
      {"PNG declaring 30000x30000", withPngSize(png, 30000, 30000), "image too large"},
      {"PNG one pixel taller than allowed", withPngSize(png, 1, 8193), "image too large"},
      {"JPEG cut inside its pixels", prefix(jpeg, 0.6), "Premature end"},
      {"JPEG without its end marker", Data(jpeg.begin(), jpeg.end() - 2), "Premature end"},
      {"PNG cut inside its pixels", prefix(png, 0.6), "PNG data cannot be decoded"},
      {"PNG without its end chunk", Data(png.begin(), png.end() - 12),
       "PNG data cannot be decoded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_EQ(Image::withData(c.bytes, 1, &error), nullptr);
    // The reason matters as much as the null: a huge image that is also cut off has to be refused
    // for its size, before its pixels are read.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // The largest allowed size passes the check. The data ends before the pixels (the JPEG before
  // its scan, the PNG after its header chunk), so nothing is allocated for them.
  const Data largestJpeg = withJpegSize(jpeg, 8192, 4096);
  const auto scan = std::search(largestJpeg.begin(), largestJpeg.end(), std::begin(kStartOfScan),
                                std::end(kStartOfScan));
  const Data largestPng = withPngSize(png, 8192, 4096);
  // 33 bytes are the PNG signature (8) and the whole header chunk (25). Both inputs are still
  // refused for being incomplete, so the test looks only at the reason, which must not be the
  // size.
  for (const Data& bytes :
       {Data(largestJpeg.begin(), scan), Data(largestPng.begin(), largestPng.begin() + 33)}) {
    std::string error;
    EXPECT_EQ(Image::withData(bytes, 1, &error), nullptr);
    EXPECT_EQ(error.find("too large"), std::string::npos) << error;
  }
}

TEST(ImageCropTest, CutsBitmapPixelsClippedToTheImage) {
  auto image = gradient(10, 6, 2);
  struct Case {
    Rect rect;
    int x, y, width, height;  // expected cut, in source pixels; width 0 = null
  };
  // The rectangles count bitmap pixels although the image has scale 2. Edges are rounded outwards
  // and then clipped: x from 1.5 to 2.5 becomes 1 to 3, two pixels wide, and -3 to 2 becomes 0 to
  // 2.
  const Case cases[] = {
      {Rect::make(2, 1, 3, 2), 2, 1, 3, 2},      // inside
      {Rect::make(8, 4, 5, 5), 8, 4, 2, 2},      // over the bottom right corner
      {Rect::make(-3, -3, 5, 4), 0, 0, 2, 1},    // over the top left corner
      {Rect::make(1.5, 0.2, 1, 1), 1, 0, 2, 2},  // fractional: rounded outwards
      {Rect::make(0, 0, 10, 6), 0, 0, 10, 6},    // the whole image
      {Rect::make(11, 0, 2, 2), 0, 0, 0, 0},     // outside
      {Rect::make(3, 3, 0, 2), 0, 0, 0, 0},      // empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rect.origin.x << "," << c.rect.origin.y << " "
                                      << c.rect.size.width << "x" << c.rect.size.height);
    auto cut = image->crop(c.rect);
    if (c.width == 0) {
      EXPECT_EQ(cut, nullptr);
      continue;
    }
    ASSERT_TRUE(cut);
    // The sizes are asserted before the pixels, as pixelAt answers an empty colour outside a
    // bitmap and would blur the cause of a failure.
    ASSERT_EQ(cut->pixelWidth(), c.width);
    ASSERT_EQ(cut->pixelHeight(), c.height);
    EXPECT_EQ(cut->scale(), 2);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        ASSERT_EQ(cut->pixelAt(x, y), image->pixelAt(c.x + x, c.y + y)) << x << "," << y;
      }
    }
  }
}

TEST(ImageCapsTest, StretchableAndResizableCapsAreInPoints) {
  auto image = gradient(60, 80, 2);  // 30 x 40 points
  struct Case {
    int left, top;
    EdgeInsets expected;
  };
  // The insets are in the order top, left, bottom, right. A zero cap leaves its whole axis without
  // caps, so {10, 0} has a right inset of 19 but no bottom one. For a left cap of 40 the right one
  // would be 30 - 40 - 1 = -11, which becomes 0.
  const Case cases[] = {
      {10, 15, {15, 10, 24, 19}},  // right = 30 - 10 - 1, bottom = 40 - 15 - 1
      {10, 0, {0, 10, 0, 19}},
      {0, 0, {0, 0, 0, 0}},
      {40, 50, {50, 40, 0, 0}},  // caps wider than the image leave no far cap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.left << "," << c.top);
    auto s = image->stretchableImage(c.left, c.top);
    EXPECT_EQ(s->capInsets(), c.expected);
    EXPECT_EQ(s->leftCapWidth(), c.left);
    EXPECT_EQ(s->topCapHeight(), c.top);
    EXPECT_EQ(s->pixels(), image->pixels());
    EXPECT_EQ(s->size(), image->size());
  }
  EXPECT_FALSE(image->hasCapInsets());
  // A negative inset is raised to 0, as the bottom one shows.
  auto r = image->resizableImage(EdgeInsets{0, 4, -2, 4});
  EXPECT_EQ(r->capInsets(), (EdgeInsets{0, 4, 0, 4}));
  EXPECT_TRUE(r->hasCapInsets());
  EXPECT_FALSE(image->hasCapInsets()) << "the original keeps its own insets";
}

TEST(ImageFileTest, ScaleFollowsTheFileNameAndWritePngRoundTrips) {
  const platform::testing::ScopedTempDir dir;
  auto image = gradient(8, 4);
  std::string error;
  ASSERT_TRUE(image->writePng(dir / "x@2x.png", &error)) << error;
  ASSERT_TRUE(image->writePng(dir / "x.png", &error)) << error;
  // The same 8 x 4 bitmap was written under both names, so only "@2x" in the file name can make
  // the first one 4 x 2 points.
  auto retina = Image::withContentsOfFile(dir / "x@2x.png");
  auto plain = Image::withContentsOfFile(dir / "x.png");
  ASSERT_TRUE(retina && plain);
  EXPECT_EQ(retina->size(), (Size{4, 2}));
  EXPECT_EQ(plain->size(), (Size{8, 4}));
  EXPECT_EQ(retina->pixels(), image->pixels());
  // A placeholder has no pixels to write; the call must fail and leave no file behind.
  EXPECT_FALSE(Image::missing("gone")->writePng(dir / "gone.png", &error));
  EXPECT_FALSE(fileExists(dir / "gone.png"));
}

}  // namespace
}  // namespace platform::ui
