// The ad decision of the main screens: the maker's ad configuration ("e": show ads, "t": which
// kind), fetched once per launch, and the close list of the own ads the user closed, kept in
// Documents/"smart_advertisement_close_list.plist" as own-ad id -> YES. The main screens' base
// controller asks it for their ad strip (CreateADView); the strip asks it about the close list.
//
// Until a configuration arrives, and for the whole run when it could not be had or made no
// sense, no ad is shown.
//
// Main thread, except where a method says otherwise.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/StoredFile.h"
#include "platform/foundation/Value.h"

namespace platform::ui {
class ViewController;
}

namespace tidora {

class kADView;

// The ad kinds of "t".
inline constexpr int64_t kAdKindOwnPage = 1;  // the maker's own HTML ad page
inline constexpr int64_t kAdKindBanner = 2;   // a banner of the ads SDK

// The ad configuration the service sent.
struct AdConfig {
  bool display = false;  // "e"
  int64_t kind = 0;      // "t"
};

// The configuration in the service's answer: a JSON object whose "e" is a boolean and whose "t"
// is an integer; a missing key counts as false or 0. nullopt for anything else (broken text,
// another JSON value, a key of another type), which shows no ads. Pure; any thread.
std::optional<AdConfig> parseAdConfig(std::string_view text);

// The close list kept in its file: a property-list dictionary. nullopt for anything else (a
// damaged or foreign file). Pure; any thread.
std::optional<platform::Value::Dictionary> parseAdCloseList(std::span<const uint8_t> bytes);

class KAdMgrHelper {
 public:
  static constexpr const char* kConfigNotification = "AdMgrHelperOnGetSrvADConfig.notification";
  // The user-default records of the last configuration; nothing reads them.
  static constexpr const char* kLastIsDisplayKey = "k_surguide_last_srv_config_is_display";
  static constexpr const char* kLastDisplayModelKey = "k_surguide_last_srv_config_display_model";
  static constexpr const char* kLastConfigTimeKey = "k_surguide_last_get_ad_srv_config";
  static constexpr const char* kCloseListFileName = "smart_advertisement_close_list.plist";
  // How the close list and the ad configuration are kept: a few keys, far under the bound.
  static constexpr platform::StoredFileRules kCloseListFileRules = {
      "ad close list", 4 << 20, platform::LinkAtPath::kFollow};
  static constexpr platform::StoredFileRules kAdConfigFileRules = {
      "ad configuration", 4 << 20, platform::LinkAtPath::kFollow};

  // The process's helper, made on first use: it reads the close list of the current sandbox
  // then. Main thread.
  static KAdMgrHelper& Instance();
  // Forgets the process's helper after its pending close-list writes, so that the next
  // Instance() starts as at launch (no configuration, the close list read again). Tests and
  // the command line between runs. Main thread.
  static void resetInstance();

  KAdMgrHelper();
  ~KAdMgrHelper();
  KAdMgrHelper(const KAdMgrHelper&) = delete;
  KAdMgrHelper& operator=(const KAdMgrHelper&) = delete;

  // "e" and "t" of the configuration received in this run; false and 0 before.
  bool bDisplayADView() const { return bDisplayADView_; }
  int64_t iTagKAD() const { return iTagKAD_; }

  // How a fetch of the configuration ended: applied, or why not ("the maker's service at URL
  // answered with status 404", "... refused the connection", ...).
  using FetchDone = std::function<void(bool applied, const std::string& reason)>;

  // Asks the service for the configuration through the one-at-a-time request queue. A 2xx
  // answer goes to GetSrvADConfig on a later turn of the main loop; any other answer, or none,
  // leaves the ads off for the run. `done`, when given, hears how it ended, on the main loop
  // after the configuration (if any) was applied. Any thread.
  void HttpRequestSrvADConfig(FetchDone done = {});
  // Applies the configuration `text`: sets the two fields, records them and the time in the
  // user defaults, and posts kConfigNotification (no object, no user info) on the default
  // centre on the next turn of the main loop. Text that parseAdConfig refuses changes nothing.
  // Answers whether it applied.
  bool GetSrvADConfig(std::string_view text);

  // A new ad strip in `controller`'s view, delegate the controller, or null when there is no
  // controller, ads are off or the kind is unknown. The controller must be a kADViewDelegate.
  std::shared_ptr<kADView> CreateADView(
      const std::shared_ptr<platform::ui::ViewController>& controller);

  // --- The close list -------------------------------------------------------------------------

  // Reads the close list from its file; a missing or damaged file gives an empty list (the
  // next addition rewrites the file whole).
  void smadInitCloseList();
  // Documents/kCloseListFileName. Any thread.
  static std::filesystem::path smadCloseListFilePath();
  // Adds `adId` to the list at once, and queues the list as it is now to be written to its
  // file, atomically. Writes land in the order they were queued, on one writer: an addition
  // made while an earlier write runs goes into the next one. An empty id does nothing.
  void smadAddAdidToCloseList(const std::string& adId);
  bool smadIsAdidInCloseList(const std::string& adId) const;
  const platform::Value::Dictionary& closeList() const { return closeList_; }
  // Waits until every queued close-list write has ended. Main thread.
  void waitForCloseListWrites();

  // True when no installed app opens `url` (the promoted app is not installed); also for an
  // empty URL. Asks the application's installed URL schemes.
  static bool smadShouldShowAdViewBySchemeURLStr(const std::string& url);

  // --- Helpers that nothing in the app calls ----------------------------------------------------

  // 2 -> "marquo_ad", 1 -> "orvanta_kad", anything else -> "no_ad".
  static std::string ConverDisplayFromIntegerValue(int64_t kind);
  // Documents/"smartAdCongig.plist". Any thread.
  static std::filesystem::path samdPathStrForAdConfigFile();
  // Writes {"smart_advertisement_key_days": days} there atomically; false when it cannot.
  static bool smadWriteConfigToFile(int64_t days);
  // The days written there; 0 when the file is missing, damaged or holds no whole number.
  static int64_t smadReadDaysFromFile();
  // True on Saturday and Sunday of the Gregorian calendar, in the local time zone.
  static bool smadCheckWeekend();
  // Always true.
  static bool smadShouldShowAdViewByDate() { return true; }

 private:
  bool bDisplayADView_ = false;
  int64_t iTagKAD_ = 0;
  platform::Value::Dictionary closeList_;
  platform::SerialQueue closeListWriter_{"ad close list"};
};

}  // namespace tidora
