// The batteries among the machine's power supplies, read from a folder of the test's own.
#include "platform/system/PowerSupply.h"

#include <gtest/gtest.h>

#include "platform/foundation/TestSupport.h"

namespace platform {
namespace {

// Points the process-wide root at a temporary folder for each test and puts the machine's folder
// back afterwards, so that no test reads real batteries or passes its root on to the next.
class PowerSupplyTest : public ::testing::Test {
 protected:
  void SetUp() override { PowerSupply::setRootForTesting(root_.path()); }
  void TearDown() override { PowerSupply::setRootForTesting({}); }

  testing::ScopedTempDir root_;
};

TEST_F(PowerSupplyTest, OnlyBatteriesAreListedInNameOrder) {
  EXPECT_TRUE(PowerSupply::batteries().empty());
  EXPECT_FALSE(PowerSupply::firstBattery());
  root_.write("AC/type", "Mains\n");
  root_.write("AC/online", "1\n");
  root_.write("BAT1/type", "Battery\n");
  root_.write("BAT1/status", "  Charging \n");
  root_.write("BAT1/capacity", "88\n");
  // No line end here: a last line without one must still be read.
  root_.write("BAT0/type", "Battery");
  root_.write("BAT0/status", "Discharging\n");
  root_.write("BAT0/capacity", "7\n");
  // Without status and capacity files the battery is still listed, with an empty status and no
  // capacity. Lower case sorts after upper case, so it comes last.
  root_.write("hidpp_battery_0/type", "Battery\n");
  root_.write("notes.txt", "not a supply\n");

  const std::vector<BatteryReading> batteries = PowerSupply::batteries();
  ASSERT_EQ(batteries.size(), 3u);
  EXPECT_EQ(batteries[0], (BatteryReading{"BAT0", "Discharging", 7}));
  EXPECT_EQ(batteries[1], (BatteryReading{"BAT1", "Charging", 88}));
  EXPECT_EQ(batteries[2], (BatteryReading{"hidpp_battery_0", "", std::nullopt}));
  EXPECT_EQ(PowerSupply::firstBattery(), batteries[0]);
}

TEST_F(PowerSupplyTest, CapacitiesOutsideAPercentAreUnreadable) {
  // 100 and 101 sit on either side of the limit; " 42 " passes because attribute() trims the line
  // before percent() sees it.
  const std::pair<std::string, std::optional<int>> cases[] = {
      {"0", 0},           {"100", 100},         {"101", std::nullopt},  {"-1", std::nullopt},
      {"", std::nullopt}, {"5x", std::nullopt}, {"0050", std::nullopt}, {" 42 ", 42},
  };
  for (const auto& [text, capacity] : cases) {
    root_.write("BAT0/type", "Battery\n");
    root_.write("BAT0/capacity", text + "\n");
    ASSERT_TRUE(PowerSupply::firstBattery());
    EXPECT_EQ(PowerSupply::firstBattery()->capacity, capacity) << "\"" << text << "\"";
  }
}

TEST_F(PowerSupplyTest, AMissingRootHasNoBatteries) {
  PowerSupply::setRootForTesting(root_ / "absent");
  EXPECT_TRUE(PowerSupply::batteries().empty());
  // An empty path drops the override, so root() answers the machine's folder again.
  PowerSupply::setRootForTesting({});
  EXPECT_EQ(PowerSupply::root(), "/sys/class/power_supply");
}

}  // namespace
}  // namespace platform
