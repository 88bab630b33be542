// The app list the memory-boost screen and the storage scan show as icons and names: the
// installed apps that the last complete app-list run saved, followed by the predefined apps of
// the bundle, or, while the clean module is switched off, the review apps alone.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace tidora {

// One app of the list: a dictionary with "icon" (a file path for type 0, a URL for type 1),
// "df" (the default name) and the names under language codes ("zh-Hans", "zh-Hant").
class MBAppInfo {
 public:
  enum IconType { kIconFile = 0, kIconUrl = 1 };

  MBAppInfo(platform::Value dict, int iconType) : dict_(std::move(dict)), iconType_(iconType) {}

  // The name under the user's first preferred language, else "df"; empty when neither is text.
  std::string getName() const;
  // "icon"; empty when there is none.
  std::string getIconPath() const;
  int getType() const { return iconType_; }
  const platform::Value& dict() const { return dict_; }

 private:
  platform::Value dict_;
  int iconType_;
};

class PhoneAppsLoader {
 public:
  PhoneAppsLoader() = delete;

  // With the clean module switched on: the installed apps, then the predefined ones; otherwise
  // the review apps. Any thread.
  static std::vector<MBAppInfo> getAllApps();
  // One app of icon type 1 per app of the saved not-running list.
  static std::vector<MBAppInfo> loadInstalledApps();
  static std::vector<MBAppInfo> loadPredefinedApps();
  static std::vector<MBAppInfo> loadReviewApps();
  // The apps of the bundle's "predefined.plist", each "icon" replaced by the path of that PNG
  // in the bundle ("ios7" or "ios6" by the system version, the top folder in review), or
  // removed when the bundle has no such picture.
  static std::vector<MBAppInfo> getMBAppInfos(const std::filesystem::path& bundle, bool inReview);
  // The main bundle's "<name>.bundle" folder; empty when there is none.
  static std::filesystem::path getBundle(std::string_view name);
  // `value` when it is a text other than "" and "0", else "APP".
  static std::string getItemString(const platform::Value& value);
  // Whether the device profile's system version is 7 or later.
  static bool isOS7();
};

}  // namespace tidora
