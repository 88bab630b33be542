// The SDK's process-wide view of the network: whether it can be reached and over which kind of
// link (kept from the reachability watch of the ad-server host), the error of the last network
// operation, and the server URLs the SDK talks to. The URLs start from host roles: the
// collection host is the "wendle" role, posted to over plain http at "/wsa.do" unless secure
// transport is switched on; the ad-server, ad-log and the two app-vault hosts have roles of
// their own.
//
// Everything here is class-level state and may be read from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/NotificationCenter.h"
#include "sdk/wendle/WendleErrorObject.h"

namespace tidora {

class WendleNetworkUtil {
 public:
  // Host roles (see platform::HostRoles); "wendle" is the collection host.
  static constexpr std::string_view kCollectionRole = "wendle";
  static constexpr std::string_view kAdServerRole = "wendle_adserver";
  static constexpr std::string_view kAdLogRole = "wendle_adlog";
  static constexpr std::string_view kAppVaultRole = "wendle_appvault";
  static constexpr std::string_view kAppVaultStagingRole = "wendle_appvault_staging";

  // Posted on the default centre when the network status was read again after a change,
  // reachable or not; the object is nothing (the class itself).
  static constexpr const char* kNetworkStatusChangedNotification =
      "WendleNetworkStatusChangedNotification";

  // The link kinds of the session record.
  static constexpr int32_t kStatusNone = 0;
  static constexpr int32_t kStatusWiFi = 2;
  static constexpr int32_t kStatusWWAN = 3;

  WendleNetworkUtil() = delete;

  // Starts the watch once: observes the watchers' change notification, keeps a started watcher
  // of the ad-server host for the life of the process, and takes the first reading from a
  // watcher of the network at large. Later calls do nothing. Main thread: the readings and
  // notifications that follow happen there.
  static void initNetworkReachability();
  // Reads the status of the watcher that posted `notification` again, takes it as the current
  // state and posts kNetworkStatusChangedNotification. Main thread.
  static void updateNetworkStatus(const platform::Notification& notification);
  // The object kNetworkStatusChangedNotification is posted with: an identity for the class.
  static const void* classObject();
  // The host whose reachability is watched: the ad-server role's host.
  static std::string watchedHostName();

  // NOT the not-reachable flag: true before the first reading.
  static bool isNetworkReachable();
  // The link kind of the last reading: kStatusNone, kStatusWiFi or kStatusWWAN; kStatusNone
  // before the first.
  static int32_t networkStatus();
  // Takes a reading of the reachability watcher (0 not reachable, 1 Wi-Fi, 2 WWAN) as the
  // current state.
  static void applyReachabilityStatus(int32_t status);

  // The cause of the last failed network operation; nullopt after a success.
  static std::optional<WendleErrorObject> lastNetworkOperationError();
  static void setLastNetworkOperationError(std::optional<WendleErrorObject> error);
  // Stores the error that says the network is likely down (domain "kCFErrorDomainCFNetwork",
  // code 1).
  static void setNetworkLikelyNotReachable();
  // True when the last reading was not reachable, or the last error is the CFNetwork one.
  static bool isNetworkLikelyNotReachable();

  // Where upload bodies go: the collection host's "/wsa.do".
  static std::string serverURL();
  static void setServerURL(std::string url);
  // The ad-server's "/v3/getPromos.do" and the ad-log host's "/postPromoLog.do"; kept for the
  // SDK's ad operations.
  static std::string adServerUrl();
  static void setAdServerUrl(std::string url);
  static std::string adLogServerUrl();
  static void setAdLogServerUrl(std::string url);
  // true: the three URLs above become their https forms (same hosts, same paths); false: their
  // http forms.
  static void setSecureTransportEnabled(bool enabled);
  // Chooses the staging app-vault host (true) or the production one (false, the start).
  static void setAppVaultServerToStaging(bool staging);
  // The https URL with the path "/" of the chosen app-vault host.
  static std::string appVaultServerUrl();

  // The URL of `role` joined to `path`, with its scheme replaced by `scheme`.
  static std::string roleUrl(std::string_view role, std::string_view path, std::string_view scheme);
  // `url` with the scheme before its "://" replaced by `scheme`.
  static std::string withScheme(std::string_view url, std::string_view scheme);

  // Puts the class state back as a new process has it (tests).
  static void resetForTesting();
};

}  // namespace tidora
