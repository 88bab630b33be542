/*
 * Picks from a stored property list the apps whose URL the system can open and hands them to a
 * delegate on the main loop. run() starts a background scan on a detector of its own;
 * scanBlacklistedApps() reads the list and gives it to detectBlacklistedApps(), which filters it
 * without touching the detector. Two outcomes stay apart all the way: nullopt for no usable list,
 * an empty vector for a list with no installed app.
 */
#include "src/clean/BlacklistDetector.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "src/common/RemoteBlackListHelper.h"

namespace tidora {

using platform::Value;

namespace {

constexpr char kPlaceholder[] = "mbAppInfoPlaceholder.png";

std::filesystem::path placeholderPath() {
  auto path = platform::Bundle::main().pathForResource(kPlaceholder, "");
  return path ? *path : platform::Bundle::main().path() / kPlaceholder;
}

// A downloaded list names its icons; a name that walks out of the folder or is no picture must
// not show some other file, so it gets the placeholder like a missing one.
std::filesystem::path iconPath(const std::filesystem::path& folder, const std::string& icon) {
  // A NUL would cut the path short in the system's file calls: "x\0y" would open "x", with the
  // ".jpg" lost.
  if (icon.empty() || icon.find('/') != std::string::npos || icon.find('\0') != std::string::npos ||
      icon == "." || icon == "..") {
    return placeholderPath();
  }
  const std::filesystem::path path = folder / (icon + ".jpg");
  std::error_code error;
  // The error_code overload answers false where the other one would throw, so a folder that cannot
  // be read also ends in the placeholder.
  if (!std::filesystem::is_regular_file(path, error)) return placeholderPath();
  if (!platform::ui::Image::withContentsOfFile(path)) return placeholderPath();
  return path;
}

}  // namespace

std::optional<std::vector<BlacklistedApp>> detectBlacklistedApps(
    const Value& list, const std::string& language, const std::filesystem::path& folder,
    const std::function<bool(const std::string& url)>& canOpen) {
  const auto* entries = list.arrayPtr();
  if (!entries) return std::nullopt;
  std::vector<BlacklistedApp> apps;
  for (const Value& entry : *entries) {
    const auto scheme = entry["scm"].asString();
    const Value& names = entry["appname"];
    const Value& dangers = entry["dangerinfo"];
    if (!scheme || !names.isDictionary() || !dangers.isDictionary()) continue;
    std::string key;
    // Both texts must come from one candidate, the user's language first. If neither candidate has
    // both, key stays empty and the entry is dropped.
    for (const std::string& candidate : {language, std::string("default")}) {
      if (names[candidate].asString() && dangers[candidate].asString()) {
        key = candidate;
        break;
      }
    }
    if (key.empty()) continue;
    if (!canOpen(*scheme)) continue;
    const auto icon = entry["icon"].asString();
    if (!icon) continue;
    // key was set only after both lookups gave a string, so these dereferences hold.
    apps.push_back({*names[key].asString(), *dangers[key].asString(), iconPath(folder, *icon)});
  }
  return apps;
}

void BlacklistDetector::run() {
  // The detector may be gone when the thread starts: the scan takes copies of what it needs.
  auto delegate = delegate_;
  auto folderSource = folderSource_;
  platform::runInBackground([delegate, folderSource] {
    BlacklistDetector detector;
    detector.setDelegate(delegate);
    detector.setFolderSource(folderSource);
    detector.scanBlacklistedApps();
  });
}

void BlacklistDetector::scanBlacklistedApps() {
  const std::filesystem::path folder =
      folderSource_ ? folderSource_()
                    : RemoteBlackListHelper::sharedInstance().curruntNewestBlackListFolder();
  std::optional<std::vector<BlacklistedApp>> apps;
  if (auto list = platform::readStoredPropertyList(folder / kListName, kListFileRules,
                                                   Value::Type::Array)) {
    // Only the first language is tried, and as an exact key: "ja-JP" would not find texts under
    // "ja" and would fall to "default".
    const auto languages = platform::Bundle::preferredLanguages();
    const std::string language = languages.empty() ? "en" : languages.front();
    apps = detectBlacklistedApps(*list, language, folder, [](const std::string& url) {
      return platform::ui::Application::shared().canOpenURL(url);
    });
  }
  // The closure owns the result and a weak delegate, so it does not need the detector, which run()
  // destroys when its thread function ends.
  platform::runOnMain([delegate = delegate_, apps = std::move(apps)] {
    if (auto alive = delegate.lock()) alive->blacklistAppsDetected(apps);
  });
}

}  // namespace tidora
