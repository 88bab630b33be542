// The ads library's readings of the device: the system version and the version tests that gate
// features, the model and sub-model names, and the advertising identity (the hashed device
// identifier that test-device lists hold, and whether the user opted out of tracking). On this
// platform every one of them comes from the device profile (platform/system/DeviceProfile.h).
//
// One instance lives for the process. Readings that may not change while the app runs (the
// sub-model, the device identifier) are kept once read; the others are read on every call.
// Main thread.
#pragma once

#include <optional>
#include <string>

namespace tidora {

class VZAIdentifierUtilities {
 public:
  VZAIdentifierUtilities(const VZAIdentifierUtilities&) = delete;
  VZAIdentifierUtilities& operator=(const VZAIdentifierUtilities&) = delete;

  // The process's instance, made on first use.
  static VZAIdentifierUtilities& sharedInstance();

  // The system version string ("7.1.2").
  std::string osVersion() const;
  // The first three dot-separated numbers of osVersion() into those of the pointers given; a
  // missing or non-numeric component gives 0.
  static void getOSMajor(int* major, int* minor, int* bugFix);
  // Whether the running version is at least major.minor.bug, compared component by component.
  static bool isOSAtLeastMajor(long major, long minor, long bug);

  // The MD5 of the advertising identifier's UUID text as 32 lower-case hex digits: the form
  // test-device lists hold. "" on a system below 6.0 (kept) or when the device offers no
  // advertising identifier (asked again on the next call).
  std::string deviceIdentifier();
  // True when the system is at least 6.0 and the user turned advertising tracking off.
  bool deviceOptedOut() const;

  // The model's name ("iPhone", "iPad").
  std::string deviceModel() const;
  // The hardware's model identifier ("iPhone5,2"), kept once read.
  std::string deviceSubmodel();

  // Forgets the kept readings, so a test's new device profile shows. Tests only.
  void resetForTesting();

 private:
  VZAIdentifierUtilities() = default;

  std::optional<std::string> deviceIdentifier_;
  std::optional<std::string> deviceSubmodel_;
};

}  // namespace tidora
