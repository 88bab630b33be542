#include "publish/ZNCommon/ZNGzipUtility.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace tidora {
namespace {

TEST(ZNGzipUtility, EmptyInputFailsWithItsOwnName) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ZNGzipUtility::gzipData(platform::Data{}), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "+[ZNGzipUtility gzipData:]: Error: Can't compress an empty or null NSData object.\n");
}

TEST(ZNGzipUtility, TinyRandomInputCompressesToAGzipFile) {
  std::mt19937 rng(7);
  platform::Data input(10);
  for (auto& b : input) b = static_cast<uint8_t>(rng());
  const auto gz = ZNGzipUtility::gzipData(input);
  ASSERT_TRUE(gz);
  ASSERT_GE(gz->size(), 2u);
  EXPECT_EQ((*gz)[0], 0x1f);
  EXPECT_EQ((*gz)[1], 0x8b);
  // uncompress() reads zlib streams only; inflate with the gzip window reads this one.
  z_stream z{};
  ASSERT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  platform::Data out(64);
  z.next_in = const_cast<Bytef*>(gz->data());
  z.avail_in = static_cast<uInt>(gz->size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  EXPECT_EQ(out, input);
}

}  // namespace
}  // namespace tidora
