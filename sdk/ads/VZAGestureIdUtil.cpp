/*
 * Picks the device identifier by system version and answers the version questions behind that
 * choice. Version and opt-out queries are passed on to VZAIdentifierUtilities; only the choice of
 * identifier and the stored UUID are handled here.
 */
#include "sdk/ads/VZAGestureIdUtil.h"

#include "platform/foundation/Strings.h"
#include "platform/system/DeviceProfile.h"
#include "sdk/ads/VZAIdentifierUtilities.h"

namespace tidora {
namespace {

// The advertising identifier exists from this system version on.
constexpr int kAdvertisingMajor = 6;

bool hasAdvertisingIdentifier() {
  return VZAGestureIdUtil::isOSAtLeastMajor(kAdvertisingMajor, 0, 0);
}

}  // namespace

VZAGestureIdUtil::VZAGestureIdUtil() : userDefaults_(&platform::UserDefaults::standard()) {}

VZAGestureIdUtil& VZAGestureIdUtil::sharedInstance() {
  static VZAGestureIdUtil* instance = new VZAGestureIdUtil;  // lives for the process
  return *instance;
}

// The version tests are the library's own, shared with the request parameters.
void VZAGestureIdUtil::getOSMajor(int* major, int* minor, int* bugFix) {
  VZAIdentifierUtilities::getOSMajor(major, minor, bugFix);
}

bool VZAGestureIdUtil::isOSAtLeastMajor(int major, int minor, int bug) {
  return VZAIdentifierUtilities::isOSAtLeastMajor(major, minor, bug);
}

std::string VZAGestureIdUtil::osVersion() const {
  return VZAIdentifierUtilities::sharedInstance().osVersion();
}

std::optional<std::string> VZAGestureIdUtil::deviceIdentifier() {
  if (hasAdvertisingIdentifier()) {
    std::string identifier = platform::DeviceProfile::current().advertisingIdentifier;
    // An empty identifier ends the search; there is no fallback to the stored UUID.
    if (identifier.empty()) return std::nullopt;
    return identifier;
  }
  if (std::optional<std::string> kept = userDefaults_->stringForKey(kVZAGestureIdDefaultsKey)) {
    return kept;
  }
  const std::string made = platform::uuidString();
  // Stored before it is returned, so the next call finds the same UUID instead of making another.
  userDefaults_->setString(kVZAGestureIdDefaultsKey, made);
  return made;
}

int VZAGestureIdUtil::deviceIdentifierType() const {
  return hasAdvertisingIdentifier() ? 3 : 1;
}

bool VZAGestureIdUtil::deviceOptedOut() const {
  return VZAIdentifierUtilities::sharedInstance().deviceOptedOut();
}

// Null restores the standard defaults, which keeps userDefaults_ fit to dereference.
void VZAGestureIdUtil::setUserDefaults(platform::UserDefaults* defaults) {
  userDefaults_ = defaults ? defaults : &platform::UserDefaults::standard();
}

}  // namespace tidora
