/*
 * Checks the text of byte and megabyte counts, and the way back to bytes, mostly at points where
 * rounding or the unit changes.
 */
#include "platform/foundation/ByteCount.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace platform {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

TEST(ByteCountTest, EachFigureTakesItsOwnUnitMegabytesBelowAGigabyte) {
  struct Case {
    uint64_t bytes;
    const char* text;
  };
  // A twentieth of a MB is cut to 52428 bytes; times ten plus half a MB that is 1048568, short of
  // one tenth, while 52429 bytes give 1048578 and reach it.
  const Case cases[] = {
      {0, "0.0 MB"},
      {46 * kMiB, "46.0 MB"},
      {512 * 1024, "0.5 MB"},
      {kMiB / 20, "0.0 MB"},      // just short of half a tenth
      {kMiB / 20 + 1, "0.1 MB"},  // just past it
      {1023 * kMiB + 9 * kMiB / 10, "1023.9 MB"},
      // Just below a GB, but it would print as 1024.0 MB: it is a GB figure.
      {1023 * kMiB + 96 * kMiB / 100, "1.00 GB"},
      {kGiB, "1.00 GB"},
      {12 * kGiB + 53 * kGiB / 100, "12.53 GB"},
      {1945 * kMiB + 6 * kMiB / 10, "1.90 GB"},
      {500 * kGiB, "500.00 GB"},
      {UINT64_MAX, "17179869184.00 GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatByteCount(c.bytes), c.text) << c.bytes;
}

TEST(ByteCountTest, ThePrintedFigureBackInBytes) {
  // 41 KB is 0.04 MB and rounds away; 63 KB is 0.06 MB and rounds up to a tenth.
  EXPECT_DOUBLE_EQ(printedByteCount(100 * kMiB + 41 * 1024), 100.0 * kMiB);  // "100.0 MB"
  EXPECT_DOUBLE_EQ(printedByteCount(50 * kMiB + 63 * 1024), 50.1 * kMiB);    // "50.1 MB"
  EXPECT_DOUBLE_EQ(printedByteCount(13 * kGiB + 22 * kGiB / 100 + 3 * kMiB), 13.22 * kGiB);
}

TEST(ByteCountTest, KeptMegabytesReadLikeBytes) {
  struct Case {
    int64_t megabytes;
    const char* text;
  };
  // INT64_MIN has no positive int64_t counterpart; its magnitude, 2^63 MB, is capped at UINT64_MAX
  // bytes.
  const Case cases[] = {
      {0, "0.0 MB"},
      {46, "46.0 MB"},
      {1023, "1023.0 MB"},
      {1024, "1.00 GB"},
      {2345, "2.29 GB"},
      {-46, "-46.0 MB"},
      {INT64_MIN, "-17179869184.00 GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatMegabyteCount(c.megabytes), c.text) << c.megabytes;
}

}  // namespace
}  // namespace platform
