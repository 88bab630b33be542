// The device identifier of the ads library's signals, its kind and the user's opt-out, and the
// system-version tests they depend on. From system 6.0 on the identifier is the device profile's
// advertising identifier (kind 3), opted out when the profile's "advertisingTrackingEnabled" is
// false; before 6.0 it is a UUID the library makes once and keeps in the user defaults under
// "vzdAppId" (kind 1, never opted out), so it stays the same across launches.
//
// Main thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/UserDefaults.h"

namespace tidora {

inline constexpr char kVZAGestureIdDefaultsKey[] = "vzdAppId";

class VZAGestureIdUtil {
 public:
  VZAGestureIdUtil(const VZAGestureIdUtil&) = delete;
  VZAGestureIdUtil& operator=(const VZAGestureIdUtil&) = delete;

  // The process's instance, made on first use.
  static VZAGestureIdUtil& sharedInstance();

  // The system version split at ".": each non-null pointer receives its component's leading
  // integer, or 0 when the version has fewer components.
  static void getOSMajor(int* major, int* minor, int* bugFix);
  // True when the system version is at least major.minor.bug, compared component by component.
  static bool isOSAtLeastMajor(int major, int minor, int bug);

  // The device's system version text.
  std::string osVersion() const;
  // The identifier as described above; nullopt when the device offers no advertising identifier.
  std::optional<std::string> deviceIdentifier();
  // 3 from system 6.0 on, 1 before.
  int deviceIdentifierType() const;
  // True from system 6.0 on exactly when advertising tracking is off; false before.
  bool deviceOptedOut() const;

  // The defaults the pre-6.0 identifier is kept in: the standard ones unless replaced. Not owned.
  platform::UserDefaults& userDefaults() const { return *userDefaults_; }
  void setUserDefaults(platform::UserDefaults* defaults);

 private:
  VZAGestureIdUtil();
  platform::UserDefaults* userDefaults_;
};

}  // namespace tidora
