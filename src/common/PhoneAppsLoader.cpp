/*
 * Builds a list of apps with names and icons from two kinds of source: the saved app list, whose
 * icons are URLs, and property lists shipped in bundles, whose icons are PNG files. A remote
 * switch decides between the saved plus predefined apps and the review apps. Both kinds end up as
 * MBAppInfo dictionaries with the same keys, and the icon type tells a reader how to take "icon".
 * A missing source adds no apps and is not reported as an error.
 */
#include "src/common/PhoneAppsLoader.h"

#include <cstdlib>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/system/DeviceProfile.h"
#include "src/common/AppInfoDataLoader.h"
#include "src/common/RemoteSwitchConfig.h"

namespace tidora {
using platform::Value;

std::string MBAppInfo::getName() const {
  const auto languages = platform::Bundle::preferredLanguages();
  // Only the first preferred language is tried, by its exact code. With "ja" first and names under
  // "df" and "zh-Hans", the result is the "df" name.
  if (!languages.empty()) {
    if (const auto name = dict_[languages.front()].asString()) return *name;
  }
  return dict_["df"].asString().value_or("");
}

std::string MBAppInfo::getIconPath() const {
  return dict_["icon"].asString().value_or("");
}

std::vector<MBAppInfo> PhoneAppsLoader::getAllApps() {
  if (!RemoteSwitchConfigManager::sharedSingleton().config().isShowClearModule()) {
    return loadReviewApps();
  }
  std::vector<MBAppInfo> apps = loadInstalledApps();
  for (MBAppInfo& app : loadPredefinedApps()) apps.push_back(std::move(app));
  return apps;
}

std::vector<MBAppInfo> PhoneAppsLoader::loadInstalledApps() {
  std::vector<MBAppInfo> apps;
  AppInfoDataLoader loader;
  const auto saved = loader.getAppsWithCache(AppInfoDataLoader::kNotRunningApps, false);
  // With nothing saved the list is empty, and getAllApps still goes on to the predefined apps.
  if (!saved) return apps;
  for (const AppInfoItem& item : *saved) {
    // Each value goes through getItemString, so a missing name is stored as "APP". getName then
    // returns "APP" for that language and does not fall back to "df".
    apps.emplace_back(Value::Dictionary{{"icon", getItemString(item.info["lo"])},
                                        {"df", getItemString(item.info["en"])},
                                        {"zh-Hans", getItemString(item.info["Cn"])},
                                        {"zh-Hant", getItemString(item.info["tw"])}},
                      MBAppInfo::kIconUrl);
  }
  return apps;
}

std::vector<MBAppInfo> PhoneAppsLoader::loadPredefinedApps() {
  return getMBAppInfos(getBundle("predefinedApps"), false);
}

std::vector<MBAppInfo> PhoneAppsLoader::loadReviewApps() {
  return getMBAppInfos(getBundle("reviewApps"), true);
}

std::vector<MBAppInfo> PhoneAppsLoader::getMBAppInfos(const std::filesystem::path& path,
                                                      bool inReview) {
  std::vector<MBAppInfo> apps;
  // getBundle returns an empty path for a missing bundle, so that case ends here.
  if (path.empty()) return apps;
  const platform::Bundle bundle(path);
  const auto listPath = bundle.pathForResource("predefined", "plist");
  if (!listPath) return apps;
  const auto list = platform::readShippedPropertyList(*listPath);
  if (!list || !list->isArray()) return apps;
  const std::string folder = inReview ? "" : (isOS7() ? "ios7" : "ios6");
  for (const Value& entry : *list->arrayPtr()) {
    // One malformed entry is skipped without losing the rest.
    if (!entry.isDictionary()) continue;
    // The shipped list is read-only here; a copy takes the new icon and keeps the other keys,
    // names included.
    Value app = entry;
    const auto icon = entry["icon"].asString();
    const auto iconPath = icon ? bundle.pathForResource(*icon, "png", folder) : std::nullopt;
    if (iconPath) {
      app.set("icon", iconPath->string());
    } else {
      // Left in place, a bare name such as "mail" would be taken for a file path; without the key
      // getIconPath returns an empty string.
      app.erase("icon");
    }
    apps.emplace_back(std::move(app), MBAppInfo::kIconFile);
  }
  return apps;
}

std::filesystem::path PhoneAppsLoader::getBundle(std::string_view name) {
  return platform::Bundle::main().pathForResource(name, "bundle").value_or(std::filesystem::path());
}

std::string PhoneAppsLoader::getItemString(const Value& value) {
  const auto text = value.asString();
  // Values that are not text, such as the number 0, are replaced as well.
  if (!text || text->empty() || *text == "0") return "APP";
  return *text;
}

// Comparing numbers keeps "10.0" above 7, which comparing text would not. A text that does not
// start with a number reads as 0 and selects the older look.
bool PhoneAppsLoader::isOS7() {
  // The version text read as a number stops at its second dot: "6.1.3" is 6.1.
  return std::strtof(platform::DeviceProfile::current().systemVersion.c_str(), nullptr) >= 7.0f;
}

}  // namespace tidora
