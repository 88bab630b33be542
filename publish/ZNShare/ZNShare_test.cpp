// The share entry point before any channel is wired in: what it fills into the payload, and that
// its one answer comes on a later turn of the main loop.
#include "publish/ZNShare/ZNShare.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestSupport.h"
#include "platform/foundation/UserDefaults.h"

namespace tidora {
namespace {

class ZNShareTest : public ::testing::Test {
 protected:
  void TearDown() override { ZNShare::setRequestObserver({}); }

  platform::testing::ScopedSandbox sandbox_;
  platform::testing::ScopedVirtualClock clock_{1700000000.0};
};

TEST_F(ZNShareTest, AnswersCancelledOnceOnALaterTurn) {
  std::optional<ZNShare::Request> seen;
  ZNShare::setRequestObserver([&](const ZNShare::Request& request) { seen = request; });
  int answers = 0;
  int status = -1;
  ZNShareData data;
  data.body = "text";
  ZNShare::exshowWithData(
      data, nullptr,
      [&](const ZNShareResult& result) {
        ++answers;
        status = result.statusCode;
        EXPECT_FALSE(result.shareItem);
      },
      nullptr, 2);
  EXPECT_EQ(answers, 0);
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return answers > 0; }, 1));
  platform::RunLoop::main().runFor(1);
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(status, 1);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->pickerType, 2);
  EXPECT_EQ(seen->data.body, "text");
  // A missing app name is the app's display name with its version.
  const platform::Bundle& bundle = platform::Bundle::main();
  EXPECT_EQ(seen->data.appName, bundle.displayName() + " " + bundle.shortVersion());
}

TEST_F(ZNShareTest, AGivenAppNameIsKept) {
  std::optional<ZNShare::Request> seen;
  ZNShare::setRequestObserver([&](const ZNShare::Request& request) { seen = request; });
  ZNShareData data;
  data.appName = "Other 2.0";
  ZNShare::exshowWithData(data, nullptr, {}, nullptr, 2);
  platform::RunLoop::main().runFor(1);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->data.appName, "Other 2.0");
}

}  // namespace
}  // namespace tidora
