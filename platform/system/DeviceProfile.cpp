/*
 * Keeps one profile for the whole process, filled from a property list on first use. Reading
 * starts from a default-constructed profile and overwrites a field only when its key holds an
 * acceptable value, so a partial file still gives a complete profile. The shared copy is reached
 * through a mutex and handed out by value.
 */
#include "platform/system/DeviceProfile.h"

#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DataCodec.h"
#include "platform/foundation/PropertyList.h"

namespace platform {
namespace {

std::mutex g_mutex;
// Empty until the first read or replacement; after that it always holds a profile.
std::optional<DeviceProfile> g_current;

DeviceProfile load() {
  // The environment variable wins outright: if the file it names cannot be read, the result is the
  // defaults, not the bundle's profile.
  if (const char* path = std::getenv("TIDORA_DEVICE_PROFILE"); path && *path) {
    return DeviceProfile::fromFile(path);
  }
  if (auto path = Bundle::main().pathForResource("DeviceProfile", "plist")) {
    return DeviceProfile::fromFile(*path);
  }
  return {};
}

}  // namespace

DeviceProfile DeviceProfile::fromFile(const std::filesystem::path& path) {
  DeviceProfile profile;
  auto plist = readPropertyListFile(path);
  if (!plist) return profile;
  // Leaves the field alone when the value gives no text. An empty string is text and does replace
  // the default.
  auto take = [&](const char* key, std::string& field) {
    if (auto text = (*plist)[key].asString()) field = *text;
  };
  take("model", profile.model);
  take("modelName", profile.modelName);
  take("systemName", profile.systemName);
  take("systemVersion", profile.systemVersion);
  take("advertisingIdentifier", profile.advertisingIdentifier);
  take("identifierForVendor", profile.identifierForVendor);
  take("wifiInterface", profile.wifiInterface);
  take("networkIdentificationFile", profile.networkIdentificationFile);
  take("deviceName", profile.deviceName);
  if (const std::string* idiom = (*plist)["userInterfaceIdiom"].stringPtr()) {
    // The match is exact and case-sensitive; other words leave the default kind in place.
    if (*idiom == "phone" || *idiom == "pad") profile.tablet = *idiom == "pad";
  }
  // The type is tested first, so an integer 0 or the text "NO" is not taken for false. The other
  // flags follow the same rule.
  if (const Value& flag = (*plist)["multitaskingSupported"]; flag.isBool()) {
    profile.multitaskingSupported = *flag.asBool();
  }
  if (const Value& flag = (*plist)["canSendText"]; flag.isBool()) {
    profile.canSendText = *flag.asBool();
  }
  if (const Value& flag = (*plist)["canSendMail"]; flag.isBool()) {
    profile.canSendMail = *flag.asBool();
  }
  if (const Value& flag = (*plist)["advertisingTrackingEnabled"]; flag.isBool()) {
    profile.advertisingTrackingEnabled = *flag.asBool();
  }
  if (const Value& flag = (*plist)["uses24HourClock"]; flag.isBool()) {
    profile.uses24HourClock = *flag.asBool();
  }
  if (const Value& flag = (*plist)["jailbroken"]; flag.isBool()) {
    profile.jailbroken = *flag.asBool();
  }
  if (const Value::Array* schemes = (*plist)["installedURLSchemes"].arrayPtr()) {
    for (const Value& scheme : *schemes) {
      if (const std::string* text = scheme.stringPtr(); text && !text->empty()) {
        profile.installedURLSchemes.push_back(*text);
      }
    }
  }
  // Decoding serves only as a check; the text is stored as written, with its letter case.
  if (const std::string* token = (*plist)["pushToken"].stringPtr(); token && hexDecode(*token)) {
    profile.pushToken = *token;
  }
  if (const Value& height = (*plist)["screenHeight"]; height.isInteger() || height.isReal()) {
    const double points = *height.asReal();
    if (points == 480 || points == 568) profile.screenHeight = points;
  }
  return profile;
}

DeviceProfile DeviceProfile::current() {
  std::lock_guard lock(g_mutex);
  // The lock is held during the load, so threads that arrive together wait and the file is read
  // once. The mutex is not recursive, so nothing that load calls may call current().
  if (!g_current) g_current = load();
  return *g_current;
}

void DeviceProfile::setCurrent(DeviceProfile profile) {
  std::lock_guard lock(g_mutex);
  // When this runs before the first current(), the profile file is not loaded at all.
  g_current = std::move(profile);
}

}  // namespace platform
