#include "sdk/ads/VZAIdentifierUtilities.h"

#include <cstdlib>
#include <string_view>

#include "platform/system/DeviceProfile.h"
#include "platform/ui/Device.h"
#include "sdk/ads/VZANumberUtilities.h"

namespace tidora {

VZAIdentifierUtilities& VZAIdentifierUtilities::sharedInstance() {
  static VZAIdentifierUtilities* instance = new VZAIdentifierUtilities();
  return *instance;
}

std::string VZAIdentifierUtilities::osVersion() const {
  return platform::ui::Device::currentDevice().systemVersion();
}

void VZAIdentifierUtilities::getOSMajor(int* major, int* minor, int* bugFix) {
  const std::string version = sharedInstance().osVersion();
  int* const targets[] = {major, minor, bugFix};
  size_t start = 0;
  for (int* target : targets) {
    int number = 0;
    if (start <= version.size()) {
      const size_t dot = version.find('.', start);
      const std::string piece = version.substr(start, dot == std::string::npos ? dot : dot - start);
      number = std::atoi(piece.c_str());
      start = dot == std::string::npos ? version.size() + 1 : dot + 1;
    }
    if (target) *target = number;
  }
}

bool VZAIdentifierUtilities::isOSAtLeastMajor(long major, long minor, long bug) {
  int running[3] = {0, 0, 0};
  getOSMajor(&running[0], &running[1], &running[2]);
  const long wanted[3] = {major, minor, bug};
  for (int i = 0; i < 3; ++i) {
    if (running[i] != wanted[i]) return running[i] > wanted[i];
  }
  return true;
}

std::string VZAIdentifierUtilities::deviceIdentifier() {
  if (deviceIdentifier_) return *deviceIdentifier_;
  if (!isOSAtLeastMajor(6, 0, 0)) {
    deviceIdentifier_ = std::string();
    return *deviceIdentifier_;
  }
  const std::string advertisingIdentifier = platform::DeviceProfile::current().advertisingIdentifier;
  if (advertisingIdentifier.empty()) return {};
  deviceIdentifier_ = VZANumberUtilities::md5OfString(advertisingIdentifier);
  return *deviceIdentifier_;
}

bool VZAIdentifierUtilities::deviceOptedOut() const {
  return isOSAtLeastMajor(6, 0, 0) && !platform::DeviceProfile::current().advertisingTrackingEnabled;
}

std::string VZAIdentifierUtilities::deviceModel() const {
  return platform::ui::Device::currentDevice().model();
}

std::string VZAIdentifierUtilities::deviceSubmodel() {
  if (!deviceSubmodel_) deviceSubmodel_ = platform::DeviceProfile::current().model;
  return *deviceSubmodel_;
}

void VZAIdentifierUtilities::resetForTesting() {
  deviceIdentifier_.reset();
  deviceSubmodel_.reset();
}

}  // namespace tidora
