// The device information page draws this machine: its rows are the machine's readings, and its
// boot time is the machine's, before the time the page is drawn.
#include "app/gallery/DeviceInformationGallery.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/TestSupport.h"
#include "platform/system/System.h"
#include "src/common/ZNApp.h"

namespace tidora::app {
namespace {

std::string localized(std::string_view key) {
  return platform::Bundle::main().localizedString(key);
}

TEST(DeviceInformationGalleryTest, ThePageShowsThisMachine) {
  const platform::testing::ScopedSandbox sandbox;
  const auto boot = platform::System::source()->bootTime();
  ASSERT_TRUE(boot) << "this machine tells its boot time";

  const DeviceInformationSample sample;
  const auto& sections = sample.screen().currentDeviceInfo();
  ASSERT_EQ(sections.size(), 5u);
  const auto& device = sections[0].rows;
  ASSERT_EQ(device.size(), 3u);
  EXPECT_EQ(device[0].value, ZNApp::machineModel());
  EXPECT_EQ(device[1].value, ZNApp::machineSystemName());
  EXPECT_NE(device[0].value, "iPhone 5");

  EXPECT_LT(boot->secondsSince1970, platform::Clock::now().secondsSince1970);
  const auto& running = sections[3].rows;
  ASSERT_EQ(running.size(), 2u);
  EXPECT_EQ(running[0].value,
            platform::formatDate(platform::Date{std::floor(boot->secondsSince1970)},
                                 localized("device_info_system_boottime_format")));
}

}  // namespace
}  // namespace tidora::app
