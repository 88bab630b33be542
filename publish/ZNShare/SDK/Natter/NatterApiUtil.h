// The chat-app client's support: the chat app's URLs, the probes of whether it is installed and
// speaks the client's interface, the installed chat app's version, the property lists exchanged
// with it, and the system-version and screen-scale tests. Class-level only; its caches are
// process-wide and touched on the main thread.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace tidora {

class NatterApiUtil {
 public:
  NatterApiUtil() = delete;

  // True when the device's system version is above 6.9: messages then travel on the general
  // pasteboard with their bytes inside. The version is read from the device profile's text (its
  // leading number: "7.0.4" is 7.0) and kept once it is at least 0.1.
  static bool isiOS7plus();
  // True when the main screen draws two pixels per point. Asked once and kept.
  static bool is2xScreen();

  // The property list in `data` (XML or binary), or nullopt: no data, or bytes that are none.
  static std::optional<platform::Value> propertyListFromData(
      const std::optional<platform::Data>& data);
  // `value` as a binary property list, or nullopt: no value, or one that cannot be written.
  static std::optional<platform::Data> dataFromPropertyList(
      const std::optional<platform::Value>& value);

  // "natter://app/APPID/", the chat app's address for this app; nullopt without an app id.
  static std::optional<std::string> getNatterUrl(const std::optional<std::string>& appId);
  // The same, followed by `extraUrl` when that is neither missing nor empty.
  static std::optional<std::string> getNatterUrl(const std::optional<std::string>& appId,
                                                 const std::optional<std::string>& extraUrl);
  // "IDENTIFIER://", the address that opens an app by its scheme; nullopt without one.
  static std::optional<std::string> getAppUrl(const std::optional<std::string>& identifier);
  // True when `url` begins with "APPID://" (exactly, case included): a URL for the app that
  // registered `appId`. False without a URL or an app id.
  static bool isAppOpenUrl(const std::optional<std::string>& url,
                           const std::optional<std::string>& appId);
  // Whether the device can open getAppUrl(identifier); false without an identifier.
  static bool isAppInstalled(const std::optional<std::string>& identifier);
  // Opens getAppUrl(identifier) and answers whether it opened; false without an identifier.
  static bool launchApp(const std::optional<std::string>& identifier);
  // "IDENTIFIER://platformId=natter"; nullopt without an identifier.
  static std::optional<std::string> getAppUrlWithPlatformId(
      const std::optional<std::string>& identifier);
  // Whether the device can open "natter://": an installed chat app that speaks this interface.
  static bool isNTAppSupportApi();

  // The installed chat app's version as it publishes it: the "version" text of the dictionary
  // in the "content" item of the pasteboard "natter_sdk_infomation". The pasteboard is looked
  // up, never made. nullopt when there is no such pasteboard, item, dictionary or text.
  static std::optional<std::string> _internal_getSDKVersion();
  // _internal_getSDKVersion when it answers; otherwise "1.0" when the chat app's scheme opens
  // (a chat app too old to publish its version), else "" (none installed).
  static std::string getSDKVersion();

  // Forgets the cached system version and screen scale (tests that change the device profile).
  static void resetCachesForTesting();
};

}  // namespace tidora
