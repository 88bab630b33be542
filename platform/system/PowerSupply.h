// The machine's batteries, as the kernel lists its power supplies under /sys/class/power_supply:
// one folder per supply, whose "type" file says "Battery" for a battery, "status" how it is
// charged ("Charging", "Discharging", "Not charging", "Full", "Unknown") and "capacity" how full
// it is in percent. A machine without a battery (most desktops and servers) lists none, or only
// mains adapters. Tests point the reader at a folder of their own with setRootForTesting.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct BatteryReading {
  std::string name;    // the supply's folder name ("BAT0")
  std::string status;  // the "status" text, trimmed; "" when unreadable
  // Percent full, 0 to 100; nullopt when unreadable or out of range.
  std::optional<int> capacity;

  friend bool operator==(const BatteryReading&, const BatteryReading&) = default;
};

class PowerSupply {
 public:
  // The batteries under the root, in name order; empty when there are none or the root cannot
  // be read. Any thread.
  static std::vector<BatteryReading> batteries();
  // The first of them; nullopt when there is none.
  static std::optional<BatteryReading> firstBattery();

  // Reads supplies from `root` instead of /sys/class/power_supply, for the whole process; an
  // empty path restores the machine's folder. Tests restore it when they end.
  static void setRootForTesting(std::filesystem::path root);
  static std::filesystem::path root();
};

}  // namespace platform
