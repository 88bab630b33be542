// The statistics' environment: what the machine is, read from the machine, beside the app's own
// identity.
#include "app/AppServices.h"

#include <gtest/gtest.h>

#include "platform/foundation/TestSupport.h"
#include "platform/system/DeviceProfile.h"
#include "platform/system/FakeSystemSource.h"
#include "platform/system/System.h"
#include "src/common/ZNApp.h"

namespace tidora::app {
namespace {

TEST(AppServicesTest, TheStatisticsDescribeTheMachineNotTheProfilesPhone) {
  const platform::testing::ScopedSandbox sandbox;
  const platform::DeviceProfile saved = platform::DeviceProfile::current();
  platform::DeviceProfile phone = saved;
  phone.model = "iPhone5,2";
  phone.systemVersion = "7.1.2";
  platform::DeviceProfile::setCurrent(phone);
  auto fake = std::make_shared<platform::FakeSystemSource>();
  fake->setSampleLaptop();
  const platform::ScopedSystemSource source(fake);

  ZNApp app;
  const platform::Value environment(statisticsEnvironment(app));
  platform::DeviceProfile::setCurrent(saved);
  EXPECT_EQ(environment["deviceModel"].asString(), "Quill Book 14");
  EXPECT_EQ(environment["systemVersion"].asString(),
            "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64");
  EXPECT_EQ(environment.size(), 12u);
}

}  // namespace
}  // namespace tidora::app
