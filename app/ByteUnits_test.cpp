/*
 * Checks the text for fixed sizes in a given unit, then the choice of unit on both sides of the 10
 * GiB limit.
 */
#include "app/ByteUnits.h"

#include <gtest/gtest.h>

namespace tidora::app {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

TEST(ByteUnitsTest, BinaryUnitsWithTheUnitChosenByTheLargestFigure) {
  struct Case {
    uint64_t bytes;
    ByteUnit unit;
    const char* text;
  };
  // Integer division drops part of a byte (4 * kMiB / 10 is 419430, not 419430.4), too little to
  // change the printed decimal.
  const Case cases[] = {
      {0, ByteUnit::kMB, "0.0 MB"},
      {1827 * kMiB + 4 * kMiB / 10, ByteUnit::kMB, "1827.4 MB"},
      // The figure that once stood as "1.9 GB" beside megabytes on the same line.
      {1945 * kMiB + 6 * kMiB / 10, ByteUnit::kMB, "1945.6 MB"},
      {1945 * kMiB + 6 * kMiB / 10, ByteUnit::kGB, "1.90 GB"},
      {500 * kGiB, ByteUnit::kGB, "500.00 GB"},
      {512 * 1024, ByteUnit::kMB, "0.5 MB"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatBytes(c.bytes, c.unit), c.text) << c.bytes;

  EXPECT_EQ(byteUnitFor(10 * kGiB - 1), ByteUnit::kMB);
  EXPECT_EQ(byteUnitFor(10 * kGiB), ByteUnit::kGB);
  // Still below the limit, so 9 * 1024 MB.
  EXPECT_EQ(formatBytes(9 * kGiB), "9216.0 MB");
  EXPECT_EQ(formatBytes(10 * kGiB), "10.00 GB");
}

}  // namespace
}  // namespace tidora::app
