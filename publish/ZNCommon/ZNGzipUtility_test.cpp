/*
 * Checks the wrapper from both ends: empty input gives nullopt and an error line carrying the
 * wrapper's own name, and real input survives a round trip through gunzip.
 */
#include "publish/ZNCommon/ZNGzipUtility.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/foundation/Gzip.h"
#include "platform/foundation/TestSupport.h"

namespace tidora {
namespace {

TEST(ZNGzipUtility, EmptyInputFailsWithItsOwnName) {
  const platform::testing::ScopedDebugLogging debug(true);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ZNGzipUtility::gzipData(platform::Data{}), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "+[ZNGzipUtility gzipData:]: Error: Can't compress an empty or null NSData object.\n");
}

TEST(ZNGzipUtility, TinyRandomInputCompressesToAGzipFile) {
  // A fixed seed keeps the ten bytes the same on every run.
  std::mt19937 rng(7);
  platform::Data input(10);
  for (auto& b : input) b = static_cast<uint8_t>(rng());
  const auto gz = ZNGzipUtility::gzipData(input);
  ASSERT_TRUE(gz);
  ASSERT_GE(gz->size(), 2u);
  // 0x1f 0x8b are the two bytes that open every gzip stream.
  EXPECT_EQ((*gz)[0], 0x1f);
  EXPECT_EQ((*gz)[1], 0x8b);
  EXPECT_EQ(platform::gunzip(*gz, input.size()), input);
}

}  // namespace
}  // namespace tidora
