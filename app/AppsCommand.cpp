// `tidora apps [--update]`: the app lists as the scan screens build them on this machine. With
// --update it first brings the downloaded data up to date from the maker's service the way a
// launch does (the URL-scheme library, the blacklist, the app records of a loader run) and says
// what each step downloaded.
#include <fmt/core.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/ExitCodes.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/PrintedLine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Reachability.h"
#include "src/common/AppInfoCache.h"
#include "src/common/AppInfoDataLoader.h"
#include "src/common/AppInfoManager.h"
#include "src/common/AppInfoManagerEnvironment.h"
#include "src/common/AppInfoUrlSchemeLibs.h"
#include "src/common/CommomURL.h"
#include "src/common/PhoneAppsLoader.h"
#include "src/common/RemoteBlackListHelper.h"
#include "src/common/ZNApp.h"

namespace tidora::app {
namespace {

using platform::Value;

// Long enough for a package download from a slow host; the peers answer at once.
constexpr double kNetworkWait = 60.0;
// The loader waits up to 30 s for the installed-app check on its own.
constexpr double kLoaderWait = 90.0;

platform::RunLoop& mainLoop() {
  return platform::RunLoop::main();
}

// Runs the main loop until what was started (requests, their delayed saves and releases, the
// installed-app check) has ended, so that nothing it would write is lost at exit.
void settle(double seconds = kNetworkWait) {
  mainLoop().runUntil(
      [] { return mainLoop().pendingCount() == 0 && mainLoop().backgroundWorkInFlight() == 0; },
      seconds);
}

int64_t installedLibraryVersion() {
  if (const auto stored =
          platform::UserDefaults::standard().stringForKey(kUrlSchemeLibraryVersionKey);
      stored && !stored->empty()) {
    return platform::longLongValue(*stored);
  }
  const auto library = AppInfoUrlSchemeLibs::_loadLocalLib();
  const auto version = library ? (*library)["version"].asString() : std::nullopt;
  return version ? platform::longLongValue(*version) : 0;
}

// Why a version check's answer offers nothing, to follow "the library's version check " and
// the like: the status of an answer that offers no version, else what the maker's service did
// (refused the connection, did not answer in time, ...).
std::string versionCheckFailure(const platform::HttpResponse& answer) {
  if (answer.ok()) {
    return fmt::format("got an answer with status {} that offers no version", answer.statusCode);
  }
  std::string why =
      fmt::format("failed: the maker's service {}", platform::httpErrorDescription(answer.error));
  if (!answer.errorMessage.empty()) why += " (" + answer.errorMessage + ")";
  return why;
}

// The library step: the service's offer, and its download when it is newer. nullopt when the
// step did what it should, else why not.
std::optional<std::string> updateLibrary(const std::optional<double>& checkLimit) {
  auto libs = AppInfoManagerEnvironment::sharedSingleton().findAppInfoUrlSchemeLibs();
  const int64_t before = installedLibraryVersion();
  std::string url = CommomURL::sharedMyURL().get_URL_CHEK_LAST_VER();
  if (const size_t at = url.find("%@"); at != std::string::npos) {
    url.replace(at, 2, ZNApp::sharedInstance().appInternalVersion());
  }
  std::optional<platform::HttpResponse> answer;
  platform::HttpRequest request = platform::HttpRequest::get(url);
  if (checkLimit) request.timeoutSeconds = *checkLimit;
  // The request ends by its own time-out, which says what happened; the wait outlasts it.
  const double wait = request.timeoutSeconds + kNetworkWait;
  platform::HttpClient::shared().start(
      std::move(request),
      [&answer](platform::HttpResponse response) { answer = std::move(response); });
  if (!mainLoop().runUntil([&answer] { return answer.has_value(); }, wait)) {
    platform::print("URL-scheme library: the version check got no answer\n");
    return "the library's version check got no answer";
  }
  const auto offer = parseUrlSchemeLibraryOffer(*answer);
  if (!offer) {
    const std::string why = versionCheckFailure(*answer);
    platform::print("URL-scheme library: the version check {}\n", why);
    return "the library's version check " + why;
  }
  if (offer->version <= before) {
    platform::print(
        "URL-scheme library: nothing downloaded (the service offers {}, {} is installed)\n",
        offer->versionText, before);
    return std::nullopt;
  }
  libs->update(*offer);
  mainLoop().runUntil([&libs] { return !libs->isUpdateing(); }, kNetworkWait);
  const int64_t after = installedLibraryVersion();
  if (after != offer->version) {
    platform::print("URL-scheme library: version {} was offered but did not install; {} stays\n",
                    offer->versionText, before);
    return fmt::format("the library's version {} did not install", offer->versionText);
  }
  platform::print("URL-scheme library: downloaded version {} (was {})\n", offer->versionText,
                  before);
  // The instance keeps the library it read before; once the download's requests have let it
  // go, the next one reads the new file.
  libs.reset();
  settle();
  AppInfoManagerEnvironment::sharedSingleton().disposeAppInfoUrlSchemeLibs();
  return std::nullopt;
}

std::optional<std::string> updateBlacklist(const std::optional<double>& checkLimit) {
  // A helper of its own, so the offer read below is this check's and not an earlier one's.
  RemoteBlackListHelper helper;
  if (checkLimit) helper.setVersionTimeout(*checkLimit);
  auto& defaults = platform::UserDefaults::standard();
  const int64_t before = defaults.integerForKey(RemoteBlackListHelper::kNewestVersionKey);
  if (platform::Reachability::currentReachabilityStatus() ==
      platform::NetworkStatus::NotReachable) {
    platform::print("Blacklist: not checked, the network is not reachable\n");
    return "the blacklist was not checked: the network is not reachable";
  }
  helper.getRemoteBlackListVersion();
  mainLoop().runUntil(
      [&helper] { return !helper.isCheckingVersion() && !helper.isDownloadingBlackList(); },
      kNetworkWait);
  const int64_t offered = helper.remoteBlackListVersion();
  const int64_t after = defaults.integerForKey(RemoteBlackListHelper::kNewestVersionKey);
  if (offered == 0) {
    const std::optional<platform::HttpResponse>& answer = helper.versionAnswer();
    const std::string why = answer ? versionCheckFailure(*answer) : "got no answer";
    platform::print("Blacklist: the version check {}\n", why);
    return "the blacklist's version check " + why;
  }
  if (!blackListNeedsDownload(offered, before)) {
    platform::print("Blacklist: nothing downloaded (the service offers {}, {} is installed)\n",
                    offered, before != 0 ? before : RemoteBlackListHelper::kBuiltInVersion);
    return std::nullopt;
  }
  if (after != offered) {
    platform::print("Blacklist: version {} was offered but did not install\n", offered);
    return fmt::format("the blacklist's version {} did not install", offered);
  }
  platform::print("Blacklist: downloaded version {}\n", offered);
  return std::nullopt;
}

// One loader run on a thread of its own while the main loop serves the installed-app check and
// the record fetches. False when it did not end in time.
bool runLoader(AppInfoDataLoader& loader) {
  std::atomic<bool> done{false};
  platform::runInBackground([&loader, &done] {
    loader.start();
    done = true;
  });
  if (mainLoop().runUntil([&done] { return done.load(); }, kLoaderWait)) return true;
  loader.stop();
  mainLoop().runUntil([&done] { return done.load(); }, kLoaderWait);
  return false;
}

// The loader run of the lists. A record the run looks up for the first time is fetched while
// the run goes on and lands in no list; with --update, when the run fetched records, a second
// loader runs so that the saved lists hold the apps they belong to. A loader runs once: a
// second run of the same one would add its not-running apps again.
std::optional<std::string> loadLists(std::unique_ptr<AppInfoDataLoader>& loader, bool update) {
  loader->setAutoCache(update);
  const size_t recordsBefore = AppInfoCache::LoadSrvDataFromCache().size();
  if (!runLoader(*loader)) return "the app-list loader did not end in time";
  settle();
  if (!update) return std::nullopt;
  const size_t recordsAfter = AppInfoCache::LoadSrvDataFromCache().size();
  const size_t fetched = recordsAfter > recordsBefore ? recordsAfter - recordsBefore : 0;
  if (fetched == 0) {
    platform::print("App records: nothing downloaded\n");
    return std::nullopt;
  }
  platform::print("App records: downloaded {}\n", fetched);
  loader = std::make_unique<AppInfoDataLoader>();
  loader->setAutoCache(true);
  if (!runLoader(*loader)) return "the app-list loader did not end in time";
  settle();
  return std::nullopt;
}

// The name of a record or filter entry in the app's language, else English.
std::string nameOf(const Value& info) {
  const std::string language = ZNApp::currentLanguage();
  const char* key = language == "zh-Hans" ? "Cn" : language == "zh-Hant" ? "tw" : "en";
  for (const char* candidate : {key, "en"}) {
    if (auto text = info[candidate].asString(); text && !text->empty()) return *text;
  }
  return info["id"].asString().value_or("(no name)");
}

void printItems(const std::string& title, const std::vector<AppInfoItem>& items, bool withProcess) {
  platform::print("{} ({}):\n", title, items.size());
  for (const AppInfoItem& item : items) {
    std::string line = "  " + nameOf(item.info);
    if (withProcess && item.runningInfo) {
      line +=
          fmt::format("  [{} pid {}]", (*item.runningInfo)["ProcessName"].asString().value_or(""),
                      (*item.runningInfo)["ProcessID"].asString().value_or(""));
    }
    if (auto icon = item.info["lo"].asString(); icon && !icon->empty()) line += "  " + *icon;
    platform::print("{}\n", line);
  }
}

void printLibrary() {
  const auto library = AppInfoUrlSchemeLibs::_loadLocalLib();
  if (!library) {
    platform::print(
        "URL-scheme library: none (neither a download nor the bundle holds a valid one)\n");
    return;
  }
  const bool downloaded = platform::fileExists(AppInfoUrlSchemeLibs::downloadedLibraryPath());
  const Value::Array* list = (*library)["list"].arrayPtr();
  platform::print("URL-scheme library: version {}, {} entries, {} {}\n",
                  (*library)["version"].asString().value_or("(none)"), list ? list->size() : 0,
                  downloaded ? "downloaded to" : "from the bundle",
                  downloaded ? AppInfoUrlSchemeLibs::downloadedLibraryPath().string() : "");
}

void printInstalled() {
  bool stillChecking = false;
  const auto installed =
      AppInfoManagerEnvironment::sharedSingleton().findAppInfoManager()->getInstalledApps(
          &stillChecking);
  const Value::Array none;
  const Value::Array& list = installed ? *installed : none;
  platform::print("Installed apps of the library ({}{}):\n", list.size(),
                  stillChecking ? ", still checking" : "");
  for (const Value& entry : list) {
    platform::print("  {}  {}\n", entry["proname"].asString().value_or("(no process name)"),
                    entry["url"].asString().value_or(""));
  }
}

void printSaved(AppInfoDataLoader& loader) {
  const auto saved = loader.getAppsWithCache(AppInfoDataLoader::kNotRunningApps, true);
  const auto date = loader.cacheDate();
  std::string title = "Saved not-running apps";
  if (date) {
    title += fmt::format(", saved {}",
                         platform::formatDate(platform::Date{*date}, "yyyy-MM-dd HH:mm:ss"));
  } else {
    title += ", none saved yet";
  }
  printItems(title, saved.value_or(std::vector<AppInfoItem>{}), false);
}

void printPhoneApps() {
  const std::vector<MBAppInfo> apps = PhoneAppsLoader::getAllApps();
  platform::print("Phone app list ({}):\n", apps.size());
  for (const MBAppInfo& app : apps) {
    platform::print("  {}  {}\n", app.getName(), app.getIconPath());
  }
}

void printBlacklist() {
  RemoteBlackListHelper& helper = RemoteBlackListHelper::sharedInstance();
  const auto folder = helper.curruntNewestBlackListFolder();
  const bool downloaded = folder == RemoteBlackListHelper::downloadedBundle();
  const int64_t version = downloaded ? platform::UserDefaults::standard().integerForKey(
                                           RemoteBlackListHelper::kNewestVersionKey)
                                     : RemoteBlackListHelper::kBuiltInVersion;
  platform::print("Blacklist: version {}, {} {}\n", version,
                  downloaded ? "downloaded to" : "built in at", folder.string());
}

}  // namespace

int runApps(bool update, std::optional<double> checkLimitSeconds) {
  std::vector<std::string> failures;
  if (update) {
    if (auto failure = updateLibrary(checkLimitSeconds)) failures.push_back(*failure);
    if (auto failure = updateBlacklist(checkLimitSeconds)) failures.push_back(*failure);
  }
  auto loader = std::make_unique<AppInfoDataLoader>();
  if (auto failure = loadLists(loader, update)) failures.push_back(*failure);
  if (update) platform::print("\n");

  printLibrary();
  printItems(
      "Running system apps",
      loader->getApps(AppInfoDataLoader::kSystemApps, true).value_or(std::vector<AppInfoItem>{}),
      true);
  printItems(
      "Running apps",
      loader->getApps(AppInfoDataLoader::kRunningApps, true).value_or(std::vector<AppInfoItem>{}),
      true);
  printInstalled();
  printSaved(*loader);
  printPhoneApps();
  printBlacklist();
  std::fflush(stdout);

  if (failures.empty()) return kExitDone;
  std::string reason = failures.front();
  for (size_t i = 1; i < failures.size(); ++i) reason += "; " + failures[i];
  platform::print(stderr, "tidora: {}\n", reason);
  return kExitFailed;
}

}  // namespace tidora::app
