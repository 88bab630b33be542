#include "src/common/RemoteBlackListHelper.h"

#include <cmath>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "src/common/CommomURL.h"
#include "src/common/PackageInstall.h"

namespace tidora {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDownloadFolderName = "remoteBlackList";
constexpr std::string_view kPackageFileName = "RemoteBlackListBundle.zip";
constexpr std::string_view kBundleName = "remoteblacklist.bundle";
constexpr std::string_view kListFileName = "blacklistlocal.plist";

int64_t storedVersion() {
  return platform::UserDefaults::standard().integerForKey(RemoteBlackListHelper::kNewestVersionKey);
}

}  // namespace

std::optional<int64_t> parseBlackListVersionReply(std::string_view text) {
  const auto reply = platform::parseJson(text);
  if (!reply || !reply->isDictionary()) return std::nullopt;
  const platform::Value& v = (*reply)["v"];
  if (v.isInteger()) return v.asInteger();
  if (!v.isReal()) return std::nullopt;
  const double real = *v.asReal();
  // Beyond this a version is no version, and the cast would be undefined.
  if (!std::isfinite(real) || std::fabs(real) >= 9.2e18) return std::nullopt;
  return static_cast<int64_t>(real);
}

bool blackListNeedsDownload(int64_t offered, int64_t stored) {
  if (offered <= RemoteBlackListHelper::kBuiltInVersion) return false;
  return stored == 0 || offered > stored;
}

RemoteBlackListHelper& RemoteBlackListHelper::sharedInstance() {
  static RemoteBlackListHelper* helper = new RemoteBlackListHelper();
  return *helper;
}

RemoteBlackListHelper::RemoteBlackListHelper() = default;

RemoteBlackListHelper::~RemoteBlackListHelper() {
  // The request holds itself until it ends and must not call back into a dead helper; the
  // download's callbacks hold `this` too.
  if (versionRequest_) versionRequest_->setDelegate(nullptr);
  if (download_) download_->cancel();
  platform::RunLoop::main().cancel(this);
}

fs::path RemoteBlackListHelper::downloadFolder() {
  const fs::path folder = platform::Sandbox::documents() / kDownloadFolderName;
  platform::createDirectories(folder);
  return folder;
}

fs::path RemoteBlackListHelper::packageFile() {
  return downloadFolder() / kPackageFileName;
}

fs::path RemoteBlackListHelper::downloadedBundle() {
  return downloadFolder() / kBundleName;
}

fs::path RemoteBlackListHelper::builtInBundle() {
  const platform::Bundle& bundle = platform::Bundle::main();
  return bundle.pathForResource("blacklistlocal", "bundle")
      .value_or(bundle.path() / "blacklistlocal.bundle");
}

void RemoteBlackListHelper::getRemoteBlackListVersion() {
  platform::removeItem(packageFile());
  if (platform::Reachability::currentReachabilityStatus() ==
      platform::NetworkStatus::NotReachable) {
    return;
  }
  std::string url = CommomURL::sharedMyURL().get_BlackList_needUpdate_Url();
  if (url.empty()) return;
  if (versionRequest_) versionRequest_->setDelegate(nullptr);
  auto request = httpRequestWithASI::create();
  request->setURL(std::move(url));
  request->setDelegate(this);
  request->setTag(kVersionRequestTag);
  if (versionTimeout_) request->setTimeOutSeconds(*versionTimeout_);
  versionRequest_ = request;
  versionAnswer_.reset();
  request->start();
}

void RemoteBlackListHelper::requestFinished(kHttpRequest& request) {
  const auto running = std::move(versionRequest_);  // alive to the end of this call
  if (request.tag() != kVersionRequestTag) return;
  if (running) versionAnswer_ = running->response();
  // An error page may well hold JSON; only a 2xx answer speaks for the service.
  const int status = request.responseStatusCode();
  if (status < 200 || status > 299) return;
  const auto text = request.responseStringWithUtf8();
  const auto offered = text ? parseBlackListVersionReply(*text) : std::nullopt;
  if (!offered) return;
  remoteBlackListVersion_ = *offered;
  if (blackListNeedsDownload(*offered, storedVersion())) {
    downloadBlackList();
  } else if (!download_) {
    isDownloadingBlackList_ = false;
  }
}

void RemoteBlackListHelper::requestFailed(kHttpRequest&) {
  const auto running = std::move(versionRequest_);
  if (running) versionAnswer_ = running->response();
}

void RemoteBlackListHelper::downloadBlackList() {
  if (isDownloadingBlackList_.exchange(true)) return;
  // The queue outlives helpers: a download that ends after its helper calls nobody.
  const std::weak_ptr<bool> alive = alive_;
  download_ = HttpQuestHepler::Instance().HttpDownloadFile(
      CommomURL::sharedMyURL().get_BlackList_Zip_Url(), packageFile(),
      [this, alive](const QuestRequest& request) {
        if (!alive.expired()) downloadBlackListZipSuccessed(request);
      },
      [this, alive](const QuestRequest&) {
        if (!alive.expired()) downloadBlackListZipFail();
      });
}

void RemoteBlackListHelper::downloadBlackListZipSuccessed(const QuestRequest&) {
  download_.reset();
  // The flag ends with the download whatever is found: left set, the detector would read the
  // built-in list for the rest of the run.
  if (platform::fileExists(packageFile()) && installPackage()) {
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    defaults.setInteger(kNewestVersionKey, remoteBlackListVersion_);
    defaults.synchronize();
  }
  isDownloadingBlackList_ = false;
}

void RemoteBlackListHelper::downloadBlackListZipFail() {
  download_.reset();
  isDownloadingBlackList_ = false;
}

bool RemoteBlackListHelper::installPackage() {
  const fs::path package = packageFile();
  // The package lies in the folder it replaces: after a good install it went with the old
  // folder; after a failed one it is back in place with the old folder, and goes a little later.
  const auto holdsList = [](const fs::path& unpacked) {
    return platform::fileExists(unpacked / kBundleName / kListFileName);
  };
  if (installZipPackage(package, downloadFolder(), holdsList)) return true;
  platform::RunLoop::main().postAfter(this, kFailedPackageDelay,
                                      [package] { platform::removeItem(package); });
  return false;
}

fs::path RemoteBlackListHelper::curruntNewestBlackListFolder() {
  const fs::path builtIn = builtInBundle();
  if (isDownloadingBlackList_) return builtIn;
  const int64_t stored = storedVersion();
  if (stored == 0) return builtIn;
  if (stored > kBuiltInVersion) {
    const fs::path downloaded = downloadedBundle();
    return platform::fileExists(downloaded / kListFileName) ? downloaded : builtIn;
  }
  platform::removeItem(downloadFolder());
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  defaults.remove(kNewestVersionKey);
  defaults.synchronize();
  return builtIn;
}

}  // namespace tidora
