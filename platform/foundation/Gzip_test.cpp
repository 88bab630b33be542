#include "platform/foundation/Gzip.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/foundation/GzipTestSupport.h"

namespace platform {
namespace {

using testing::gzipRepeated;

constexpr size_t kMiB = 1 << 20;

std::string gzipped(const std::string& text) {
  return gzipRepeated(text, 1);
}

TEST(GzipTest, InflatesWholeFilesAndRefusesAnythingElse) {
  std::string large(200000, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7919) % 251);
  for (const std::string& text : {std::string(), std::string("actionname=open&times=1"), large}) {
    SCOPED_TRACE(text.size());
    EXPECT_EQ(gunzip(std::string_view(gzipped(text)), text.size()), text);
  }

  const std::string good = gzipped("some record lines\r\nand more");
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case bad[] = {
      {"empty", ""},
      {"not gzip", "plain text, not compressed"},
      {"cut short", good.substr(0, good.size() - 5)},
      {"header only", good.substr(0, 10)},
      {"trailing bytes", good + "x"},
      {"damaged trailer", good.substr(0, good.size() - 1) + static_cast<char>(good.back() ^ 1)},
      // A bomb cut short is still refused for what it is, not for its size.
      {"bomb cut short", gzipRepeated(std::string(kMiB, '\0'), 4).substr(0, 100)},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    GunzipFailure failure = GunzipFailure::TooLarge;
    EXPECT_FALSE(gunzip(std::string_view(c.bytes), 16 * kMiB, &failure).has_value());
    EXPECT_EQ(failure, GunzipFailure::NotGzip);
  }
}

// The bound is the most a reader takes: a file that unpacks to it is read whole, one byte more is
// refused as too large, however little it takes packed.
TEST(GzipTest, RefusesWhatUnpacksPastTheBound) {
  struct Case {
    const char* name;
    std::string gz;
    size_t largest;
    bool taken;
  };
  const std::string zeros = gzipRepeated(std::string(kMiB, '\0'), 1);
  // 64 MiB of zeros take about 64 KiB packed.
  const std::string bomb = gzipRepeated(std::string(kMiB, '\0'), 64);
  ASSERT_LT(bomb.size(), 100u * 1024);
  const Case cases[] = {
      {"exactly the bound", zeros, kMiB, true},
      {"one byte past it", zeros, kMiB - 1, false},
      {"a piece past it", zeros, kMiB - 16384, false},
      {"nothing allowed, nothing in it", gzipped(""), 0, true},
      {"nothing allowed, a byte in it", gzipped("x"), 0, false},
      {"a bomb", bomb, 16 * kMiB, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GunzipFailure failure = GunzipFailure::NotGzip;
    const auto bytes = gunzip(std::span<const uint8_t>(
                                  reinterpret_cast<const uint8_t*>(c.gz.data()), c.gz.size()),
                              c.largest, &failure);
    const auto text = gunzip(std::string_view(c.gz), c.largest);
    EXPECT_EQ(bytes.has_value(), c.taken);
    EXPECT_EQ(text.has_value(), c.taken);
    if (c.taken) {
      EXPECT_EQ(text->size(), c.largest);
    } else {
      EXPECT_EQ(failure, GunzipFailure::TooLarge);
    }
  }
}

// The bound is a limit, not a size to make room for: a reader that takes anything a process can
// hold reads a small file with no more memory than the file needs.
TEST(GzipTest, TakesNoRoomForTheWholeBound) {
  const std::string text = "actionname=open&times=1";
  EXPECT_EQ(gunzip(std::string_view(gzipped(text)), std::numeric_limits<size_t>::max()), text);
}

}  // namespace
}  // namespace platform
