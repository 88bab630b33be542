// The plan of one mediation pass, read from the ad server's mediation response (a JSON object):
// the ad networks to try in order, each with its credentials and the adapter class that talks
// to it; how long each network may take; the banner refresh period and transition; the ad type
// the server configured; and the ping URL templates for impressions, clicks and no-fill.
//
// A response either gives a configuration or fails with a VZARequestError of code 7 (no
// "ad_networks" array, a network without a usable id). A network whose adapter is missing or
// outdated does not fail the response: the publisher log says why and the network stays in the
// list without an adapter class, for the waterfall to skip.
//
// Plain data; made and read on the main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/foundation/Value.h"
#include "sdk/ads/VZAAdType.h"
#include "sdk/ads/VZAMClassRegistry.h"
#include "sdk/ads/VZARequestError.h"

namespace tidora {

// One mediated ad network.
class VZAMAdNetworkConfig {
 public:
  // A network, an error, or both: a network whose adapter is missing or outdated comes with
  // its code-8 error. A code-7 error comes alone.
  struct ParseResult {
    std::shared_ptr<VZAMAdNetworkConfig> network;
    std::optional<VZARequestError> error;
  };
  // The network of one "ad_networks" element.
  static ParseResult parse(const platform::Value::Dictionary& dictionary);

  // The network id: the "id" string, or a number's decimal text.
  const std::string& nid() const { return nid_; }
  // The network's parameters for its adapter: the "data" object, or {"pubid": s} for a string
  // s; nullopt when "data" was neither.
  const std::optional<platform::Value::Dictionary>& credentials() const { return credentials_; }
  // The candidate adapter class names ("adapters"), in order of preference.
  const std::vector<std::string>& adapterList() const { return adapterList_; }
  // The chosen adapter class, by name and as registered when the response was read: the first
  // candidate the registry knows. nullopt when it knows none, or when the one it knows first is
  // outdated or no adapter (later names are not looked at).
  const std::optional<std::string>& adapterClass() const { return adapterClass_; }
  const std::optional<VZAMClassInfo>& adapterClassInfo() const { return adapterClassInfo_; }
  // "allocation_id" as given (a string in practice).
  const std::optional<platform::Value>& allocationId() const { return allocationId_; }
  // The network's own impression ping templates ("imp_urls"), or nullopt.
  const std::optional<platform::Value::Array>& impressionURLs() const { return impressionURLs_; }
  // The credentials' "pubid" when it is a string.
  std::optional<std::string> pubId() const;

  // "nid:<id> adapter:<class> data:<pubid>", or, without a pub id, the credentials as
  // "{key:value key:value }".
  std::string description() const;

 private:
  std::string nid_;
  std::optional<platform::Value::Dictionary> credentials_;
  std::vector<std::string> adapterList_;
  std::optional<std::string> adapterClass_;
  std::optional<VZAMClassInfo> adapterClassInfo_;
  std::optional<platform::Value> allocationId_;
  std::optional<platform::Value::Array> impressionURLs_;
};

class VZAMConfig {
 public:
  static constexpr int kDefaultBannerAnimationType = 8;
  static constexpr double kDefaultAdNetworkTimeout = 10.0;
  // A "refresh" of this many seconds or more means no refresh.
  static constexpr int kNoRefreshThreshold = 30000;

  // The configuration of `configDict` (anything but a dictionary reads as an empty one) for the
  // slot whose ad unit id is `appKey`, or the error that ends the pass.
  static std::variant<std::shared_ptr<VZAMConfig>, VZARequestError> parse(
      std::string appKey, const platform::Value& configDict);
  // The configuration of the ad server's mediation answer `body` (JSON text): parse of its
  // object. A body that is no JSON object reads as an empty one, which lacks the networks.
  static std::variant<std::shared_ptr<VZAMConfig>, VZARequestError> parseResponse(
      std::string appKey, std::string_view body);

  // A number (truncated toward zero) or a string (its leading integer, 0 when it has none)
  // gives its integer through `out` (clamped to int) and true; anything else false, `out`
  // unchanged.
  static bool intVal(int& out, const platform::Value& numberOrString);
  // The type "ad_type" of `configDict` names; the invalid banner type without one.
  static VZAAdType peekAdTypeFromConfig(const platform::Value& configDict);
  // "banner", "mrec", "fullbanner", "leaderboard", "skyscraper", "interstitial"; any other text
  // gives the invalid banner type.
  static VZAAdType adTypeFromString(std::string_view text);

  const std::string& appKey() const { return appKey_; }
  const std::vector<std::shared_ptr<VZAMAdNetworkConfig>>& adNetworkConfigs() const {
    return adNetworkConfigs_;
  }
  int bannerAnimationType() const { return bannerAnimationType_; }
  double adNetworkTimeout() const { return adNetworkTimeout_; }
  // The server's opaque data as given, echoed in every ping.
  const std::optional<platform::Value>& zdata() const { return zdata_; }
  void setZdata(std::optional<platform::Value> zdata) { zdata_ = std::move(zdata); }
  const VZAAdType& adType() const { return adType_; }
  // Seconds; 0 means no refresh.
  double refreshInterval() const { return refreshInterval_; }
  // Ping templates of the pass; nullopt (use the default template) differs from empty (ping
  // nothing).
  const std::optional<platform::Value::Array>& impressionUrls() const { return impressionUrls_; }
  const std::optional<platform::Value::Array>& clickUrls() const { return clickUrls_; }
  const std::optional<platform::Value::Array>& noFillUrls() const { return noFillUrls_; }

  // "VZAMConfig:\nzdata:<zdata> adTypeString:<type> refresh:<s> transition:<n> ad_networks:
  // (<network>, ...)".
  std::string description() const;

 private:
  explicit VZAMConfig(std::string appKey) : appKey_(std::move(appKey)) {}

  std::optional<VZARequestError> parseConfig(const platform::Value& configDict);
  void parseSettingsConfig(const platform::Value::Dictionary& settings);

  std::string appKey_;
  std::vector<std::shared_ptr<VZAMAdNetworkConfig>> adNetworkConfigs_;
  int bannerAnimationType_ = kDefaultBannerAnimationType;
  double adNetworkTimeout_ = kDefaultAdNetworkTimeout;
  std::optional<platform::Value> zdata_;
  VZAAdType adType_{kVZAAdSizeInvalid};
  double refreshInterval_ = 0;
  std::optional<platform::Value::Array> impressionUrls_;
  std::optional<platform::Value::Array> clickUrls_;
  std::optional<platform::Value::Array> noFillUrls_;
};

}  // namespace tidora
