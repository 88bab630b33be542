// The blacklist of apps that the storage clean warns about comes as a bundle folder holding
// "blacklistlocal.plist" and the apps' icons. The app ships one ("blacklistlocal.bundle");
// RemoteBlackListHelper keeps a newer copy from the maker's service in Documents/remoteBlackList
// and tells the detector which of the two folders to read. Once per launch it asks the service
// for the current version and, when that is newer than both the installed download and the
// built-in list, downloads the zipped bundle and swaps it into place, keeping the previous
// folder whenever the package is no good.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/net/HttpResponse.h"
#include "src/common/HttpQuestHepler.h"
#include "src/common/httpRequestWithASI.h"

namespace tidora {

// The version in the text of the service's version answer: a JSON object whose "v" is a number
// (a real is cut to its integer part). nullopt for any other JSON, a "v" of another type or out
// of range, and for text that is no JSON. Pure; any thread.
std::optional<int64_t> parseBlackListVersionReply(std::string_view text);

// Whether the offered version is worth a download: it must be newer than the built-in list and,
// when one is installed (`stored` non-zero), newer than that too. Pure.
bool blackListNeedsDownload(int64_t offered, int64_t stored);

class RemoteBlackListHelper final : private kHttpRequestDelegate {
 public:
  // The version of the list inside the app bundle; only newer ones are downloaded or read.
  static constexpr int64_t kBuiltInVersion = 2013111203;
  // User default: the version of the installed download, absent when there is none.
  static constexpr std::string_view kNewestVersionKey = "BlackListNewestVersion";
  static constexpr int32_t kVersionRequestTag = 100244;
  // How long a package that did not install stays before it is deleted.
  static constexpr double kFailedPackageDelay = 3.0;

  // The process's helper, made on first use. Any thread.
  static RemoteBlackListHelper& sharedInstance();

  // A helper with nothing in flight. Tests make their own; the app uses sharedInstance().
  RemoteBlackListHelper();
  // Drops a request or download in flight without its callbacks. Main thread.
  ~RemoteBlackListHelper() override;
  RemoteBlackListHelper(const RemoteBlackListHelper&) = delete;
  RemoteBlackListHelper& operator=(const RemoteBlackListHelper&) = delete;

  // Deletes a package left in the download folder, then, when the network is reachable, asks
  // the service for the current version; the answer and any download it leads to end through
  // the main loop. Main thread.
  void getRemoteBlackListVersion();

  // The bundle folder the detector reads: the downloaded one when a version newer than the
  // built-in one is installed and its "blacklistlocal.plist" is there, else the built-in one
  // (also while a download or install runs). An installed version not newer than the built-in
  // one is dropped here, with its folder. Any thread.
  std::filesystem::path curruntNewestBlackListFolder();

  // The download's callbacks (HttpQuestHepler): the success one installs the package file and
  // always ends the download, whatever it finds; the failure one ends it. Main thread.
  void downloadBlackListZipSuccessed(const QuestRequest& request);
  void downloadBlackListZipFail();

  // The version offered by the last answer; 0 before one came.
  int64_t remoteBlackListVersion() const { return remoteBlackListVersion_; }
  // How the last version request ended, so that whoever asked can say why no version came: the
  // response as it arrived (its status, or why none came: refused, timed out, ...); nullopt while
  // it runs and before one was sent. Main thread.
  const std::optional<platform::HttpResponse>& versionAnswer() const { return versionAnswer_; }
  // The longest the version requests sent from now on may take; the request object's own limit
  // unless set. Main thread.
  void setVersionTimeout(double seconds) { versionTimeout_ = seconds; }
  // True from the decision to download until the install has ended. Any thread.
  bool isDownloadingBlackList() const { return isDownloadingBlackList_.load(); }
  // True while the version request is out. Main thread.
  bool isCheckingVersion() const { return versionRequest_ != nullptr; }

  // Documents/"remoteBlackList", made with its parents when missing. Any thread.
  static std::filesystem::path downloadFolder();
  // The package file in the download folder, "RemoteBlackListBundle.zip".
  static std::filesystem::path packageFile();
  // The downloaded bundle, "remoteblacklist.bundle" in the download folder.
  static std::filesystem::path downloadedBundle();
  // The app bundle's "blacklistlocal.bundle" (its path even when the bundle lacks it).
  static std::filesystem::path builtInBundle();

 private:
  void downloadBlackList();
  bool installPackage();
  void requestFinished(kHttpRequest& request) override;
  void requestFailed(kHttpRequest& request) override;

  int64_t remoteBlackListVersion_ = 0;
  std::atomic<bool> isDownloadingBlackList_{false};
  std::shared_ptr<httpRequestWithASI> versionRequest_;
  std::optional<platform::HttpResponse> versionAnswer_;
  std::optional<double> versionTimeout_;
  HttpQuestHepler::Operation download_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tidora
