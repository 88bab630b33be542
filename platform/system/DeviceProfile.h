// What the phone told about itself that Linux has no answer for: the model identifier, the
// system's name and version and the device's name. They are configuration: the bundle's
// "DeviceProfile.plist", or the property list that TIDORA_DEVICE_PROFILE names, with keys
// "model", "systemName", "systemVersion" and "name". Missing keys keep the defaults below.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

struct DeviceProfile {
  std::string model = "iPhone5,2";
  std::string systemName = "iPhone OS";
  std::string systemVersion = "7.1.2";
  std::string name = "tidora";

  // The profile in force, read on first use. Any thread.
  static DeviceProfile current();
  // Replaces the profile for the whole process (tests). Any thread.
  static void setCurrent(DeviceProfile profile);
  // Reads a profile from a property list; keys it lacks (or an unreadable file) keep the
  // defaults.
  static DeviceProfile fromFile(const std::filesystem::path& path);
};

}  // namespace platform
