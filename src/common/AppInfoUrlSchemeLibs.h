// AppInfoUrlSchemeLibs: the data that tells apps apart by their processes. The URL-scheme library
// maps the process names of known apps to their URL schemes (an app counts as installed when one
// of them opens), its unique names are apps recognised by their process name alone, and the
// system filter lists the system services shown as system apps. The library ships in the bundle
// and is replaced by newer ones from the maker's app-data service: version check, package
// download, checked extraction, validation, and the previous file put back when any of it fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/StoredFile.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpResponse.h"

namespace tidora {

// The library file's name, in the download folder and in the bundle.
inline constexpr std::string_view kUrlSchemeLibraryFile = "url__proname.plist";
// The downloaded package, in the download folder.
inline constexpr std::string_view kUrlSchemeLibraryPackage = "ampvale_charge_rank_data_lib.zip";
// The user default holding the "version" of the last library installed from a download.
inline constexpr std::string_view kUrlSchemeLibraryVersionKey =
    "ampvale_charge_lib_data_last_version";

// True when `library` is a dictionary whose "list" is an array of dictionaries, each with a
// string "url" and "proname" where present, and whose "unique_appnames" is an array of strings.
bool isValidUrlSchemeLibrary(const platform::Value& library);

// The library in the property-list bytes, or nullopt when they hold none or an invalid one.
std::optional<platform::Value> parseUrlSchemeLibrary(std::span<const uint8_t> bytes);

// What the version check offers: the version's text and value, and the package's URL.
struct UrlSchemeLibraryOffer {
  std::string versionText;
  int64_t version = 0;
  std::string url;
};

// The offer in a version-check response: a 2xx answer whose body is a JSON object with a
// non-empty string "version" of positive value and a string "url". nullopt for anything else
// (no answer, an error status or page, a number where text belongs).
std::optional<UrlSchemeLibraryOffer> parseUrlSchemeLibraryOffer(
    const platform::HttpResponse& response);

class AppInfoUrlSchemeLibs : public std::enable_shared_from_this<AppInfoUrlSchemeLibs> {
 public:
  // The live instance, or a new one when none is alive. The class does not keep it alive: the
  // environment (AppInfoManagerEnvironment) does, between its find and dispose. Any thread.
  static std::shared_ptr<AppInfoUrlSchemeLibs> findCurrentInstance();

  AppInfoUrlSchemeLibs(const AppInfoUrlSchemeLibs&) = delete;
  AppInfoUrlSchemeLibs& operator=(const AppInfoUrlSchemeLibs&) = delete;
  ~AppInfoUrlSchemeLibs();

  // Starts a version check unless a download is running. Main thread.
  void update();
  // Asks the app-data service for its newest library version, unless a check is running; a
  // newer one is downloaded and installed (update(offer)). Main thread.
  void checkVersion();
  // Downloads and installs the offered library when its version is above the installed one
  // (the user default, else the "version" of the library file, else 0) and no download is
  // running. Main thread.
  void update(const UrlSchemeLibraryOffer& offer);
  bool isCheckVersionIng() const;
  bool isUpdateing() const;

  // A copy of the valid library, read on first use from the download folder, else the bundle.
  // A downloaded file that is not valid is deleted (the next read falls back to the bundle) and
  // nullopt answered. Any thread.
  std::optional<platform::Value> findloadLocalLib();
  // The app keys of the library's "unique_appnames"; nullopt without a valid library. Any thread.
  std::optional<std::set<std::string>> findUniqueNoUrlAppNames();
  // A copy of the system filter, process name -> info dictionary; empty when the bundle's file
  // cannot be read. Any thread.
  platform::Value::Dictionary findSystemApps();
  // Marks the filter's entry of `processName` as listed ("sys" = "1", kept for this instance's
  // life) and answers it; nullopt when the filter has no such process. Any thread.
  std::optional<platform::Value> markSystemApp(const std::string& processName);

  // The same, on the environment's current instance.
  static std::optional<platform::Value> _loadLocalLib();
  // The library's "list"; nullopt without a valid library.
  static std::optional<platform::Value::Array> loadProc_Url_Libs();
  // The library's entries grouped by the app key of their "proname", in list order; entries
  // without a "proname" are left out.
  static std::map<std::string, platform::Value::Array> loadProc_Url_Libs_Dict();
  static std::optional<std::set<std::string>> loadUniqeNoUrlAppNames();
  static platform::Value::Dictionary loadSystemApps();
  static bool checkLoadLocalLibData(const platform::Value& library) {
    return isValidUrlSchemeLibrary(library);
  }

  // Where the downloaded library lives: Documents/urllib/url__proname.plist.
  static std::filesystem::path downloadedLibraryPath();
  // How the downloaded library is kept: a few thousand names, far under the bound.
  static constexpr platform::StoredFileRules kDownloadedLibraryRules = {
      "app library", 32 << 20, platform::LinkAtPath::kFollow};

 protected:
  AppInfoUrlSchemeLibs() = default;

 private:
  static std::shared_ptr<AppInfoUrlSchemeLibs> create();
  void loadLibraryLocked();
  void loadSystemAppsLocked();
  // The version the offer is compared with.
  static int64_t installedVersion();
  void download(const UrlSchemeLibraryOffer& offer);
  // Puts the downloaded package in place of the library; the previous file is back on failure.
  void install(const std::filesystem::path& package);
  // Holds this instance until a second after a request ended, as the request did.
  void releaseLater();

  mutable std::mutex mutex_;
  bool libraryRead_ = false;
  std::optional<platform::Value> loadLocalLib_;
  std::optional<std::set<std::string>> uniqueNoUrlAppNames_;
  std::optional<platform::Value::Dictionary> systemApps_;
  bool isCheckVersionIng_ = false;
  bool isUpdateing_ = false;
};

}  // namespace tidora
