// Which apps of the blacklist are installed: the storage-clean screen warns about them before a
// clean, since a clean may delete files that these apps keep. The list is "blacklistlocal.plist"
// in the bundle folder that RemoteBlackListHelper answers (the download when it is newer, else
// the built-in copy); an app counts as installed when the system can open its "scm" URL.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/StoredFile.h"
#include "platform/foundation/Value.h"

namespace tidora {

// One installed blacklisted app as the warning shows it.
struct BlacklistedApp {
  std::string appName;
  std::string appDangerInfo;
  // The full path of the icon: the list's ".jpg" in the bundle folder, or the app's own
  // placeholder when that is missing, names no plain file or is no decodable image.
  std::filesystem::path iconPath;

  friend bool operator==(const BlacklistedApp&, const BlacklistedApp&) = default;
};

// The installed apps of a blacklist read as a property list value, in list order. nullopt when
// `list` is no array. An entry is skipped unless it is a dictionary with a string "scm", a
// dictionary "appname" and a dictionary "dangerinfo" that both hold a string for `language`, or
// else both for "default"; unless `canOpen` answers true for its "scm"; and unless its "icon" is
// a string. `folder` is the bundle folder the icons are looked up in. Pure apart from `canOpen`
// and reading the icons; any thread.
std::optional<std::vector<BlacklistedApp>> detectBlacklistedApps(
    const platform::Value& list, const std::string& language, const std::filesystem::path& folder,
    const std::function<bool(const std::string& url)>& canOpen);

class BlacklistDetectorDelegate {
 public:
  virtual ~BlacklistDetectorDelegate() = default;
  // The installed blacklisted apps (empty when none), or nullopt when the list is missing or no
  // array. Main thread.
  virtual void blacklistAppsDetected(const std::optional<std::vector<BlacklistedApp>>& apps) = 0;
};

class BlacklistDetector {
 public:
  // How the downloaded list is read: a few hundred entries. A damaged one is kept, so the
  // built-in list serves until the next download.
  static constexpr platform::StoredFileRules kListFileRules = {"blacklist", 4 << 20,
                                                               platform::LinkAtPath::kFollow};
  static constexpr char kListName[] = "blacklistlocal.plist";

  BlacklistDetector() = default;
  BlacklistDetector(const BlacklistDetector&) = delete;
  BlacklistDetector& operator=(const BlacklistDetector&) = delete;

  // Not retained.
  void setDelegate(std::weak_ptr<BlacklistDetectorDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  // Where the list is read; default RemoteBlackListHelper's current folder. Main thread.
  void setFolderSource(std::function<std::filesystem::path()> source) {
    folderSource_ = std::move(source);
  }

  // Scans on a new thread (reading the list and asking the system about each scheme takes a
  // while) and answers the delegate on the main loop, if it still lives. Main thread.
  void run();
  // The scan itself, on the calling thread; the answer still goes through the main loop.
  void scanBlacklistedApps();

 private:
  std::weak_ptr<BlacklistDetectorDelegate> delegate_;
  std::function<std::filesystem::path()> folderSource_;
};

}  // namespace tidora
