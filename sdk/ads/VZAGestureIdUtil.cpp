#include "sdk/ads/VZAGestureIdUtil.h"

#include <cstdlib>

#include "platform/foundation/Strings.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Device.h"

namespace tidora {
namespace {

// The advertising identifier exists from this system version on.
constexpr int kAdvertisingMajor = 6;

// The leading integer of a version component ("2b" is 2, "x" is 0).
int componentValue(const std::string& text) {
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

bool hasAdvertisingIdentifier() {
  return VZAGestureIdUtil::isOSAtLeastMajor(kAdvertisingMajor, 0, 0);
}

}  // namespace

VZAGestureIdUtil::VZAGestureIdUtil() : userDefaults_(&platform::UserDefaults::standard()) {}

VZAGestureIdUtil& VZAGestureIdUtil::sharedInstance() {
  static VZAGestureIdUtil* instance = new VZAGestureIdUtil;  // lives for the process
  return *instance;
}

void VZAGestureIdUtil::getOSMajor(int* major, int* minor, int* bugFix) {
  const std::string version = sharedInstance().osVersion();
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = version.find('.', start);
    parts.push_back(version.substr(start, dot == std::string::npos ? dot : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  int* const outputs[] = {major, minor, bugFix};
  for (size_t n = 0; n < 3; ++n) {
    if (outputs[n]) *outputs[n] = n < parts.size() ? componentValue(parts[n]) : 0;
  }
}

bool VZAGestureIdUtil::isOSAtLeastMajor(int major, int minor, int bug) {
  int have[3] = {0, 0, 0};
  getOSMajor(&have[0], &have[1], &have[2]);
  const int want[3] = {major, minor, bug};
  for (int n = 0; n < 3; ++n) {
    if (have[n] != want[n]) return have[n] > want[n];
  }
  return true;
}

std::string VZAGestureIdUtil::osVersion() const {
  return platform::ui::Device::currentDevice().systemVersion();
}

std::optional<std::string> VZAGestureIdUtil::deviceIdentifier() {
  if (hasAdvertisingIdentifier()) {
    std::string identifier = platform::DeviceProfile::current().advertisingIdentifier;
    if (identifier.empty()) return std::nullopt;
    return identifier;
  }
  if (std::optional<std::string> kept = userDefaults_->stringForKey(kVZAGestureIdDefaultsKey)) {
    return kept;
  }
  const std::string made = platform::uuidString();
  userDefaults_->setString(kVZAGestureIdDefaultsKey, made);
  return made;
}

int VZAGestureIdUtil::deviceIdentifierType() const {
  return hasAdvertisingIdentifier() ? 3 : 1;
}

bool VZAGestureIdUtil::deviceOptedOut() const {
  return hasAdvertisingIdentifier() && !platform::DeviceProfile::current().advertisingTrackingEnabled;
}

void VZAGestureIdUtil::setUserDefaults(platform::UserDefaults* defaults) {
  userDefaults_ = defaults ? defaults : &platform::UserDefaults::standard();
}

}  // namespace tidora
