/*
 * Turns the ad server's mediation response into a VZAMConfig. parseResponse reads the JSON text
 * and passes the object to parse, which lets parseConfig fill a new config: ad type, settings and
 * zdata first, then each network through VZAMAdNetworkConfig::parse. That step looks adapter names
 * up in VZAMClassRegistry, so an app's adapters must be registered before a response is read. The
 * error code decides how far a bad network reaches: an adapter error is logged and the loop goes
 * on, while another code ends the parse.
 */
#include "sdk/ads/VZAMConfig.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <climits>

#include "platform/foundation/NumberParsing.h"
#include "platform/foundation/ValueDescription.h"
#include "sdk/ads/VZAMacros.h"

namespace tidora {

namespace {

constexpr const char* kMConfigNoNetworkIdMessage =
    "The VuDoz Mediation response was invalid: An ad network config has no network id.";
constexpr const char* kMConfigInvalidNetworkIdMessage =
    "The VuDoz Mediation response was invalid: An ad network config has an invalid network id.";
constexpr const char* kMConfigMissingAdapterMessage =
    "Cannot find an ad network adapter with the name(s): {}. Remember to link all required ad "
    "network adapters and SDKs, and set -ObjC -all_load in the 'Other Linker Flags' setting of "
    "your build target.";
constexpr const char* kMConfigOutdatedAdapterMessage =
    "Ad Network adapter {} implements an old API. Please update to the latest version. Requests "
    "to this ad network will not be made until you update.";

// The value under `key`; the null value when there is none.
const platform::Value& mconfigValueFor(const platform::Value::Dictionary& dictionary,
                                       std::string_view key) {
  // When the key is there the result refers into `dictionary`, so it must not outlive it.
  auto it = dictionary.find(key);
  return it == dictionary.end() ? platform::Value::null() : it->second;
}

// A JSON null says nothing more than a missing key.
const platform::Value* mconfigPresentValue(const platform::Value::Dictionary& dictionary,
                                           std::string_view key) {
  auto it = dictionary.find(key);
  if (it == dictionary.end() || it->second.isNull()) return nullptr;
  return &it->second;
}

}  // namespace

// ---- VZAMAdNetworkConfig ----

VZAMAdNetworkConfig::ParseResult VZAMAdNetworkConfig::parse(
    const platform::Value::Dictionary& dictionary) {
  auto network = std::make_shared<VZAMAdNetworkConfig>();

  // Looked up directly and not through mconfigValueFor, because a missing key and a null value get
  // different messages: no "id" is "no network id", while "id": null is "an invalid network id".
  auto id = dictionary.find("id");
  if (id == dictionary.end()) {
    return {nullptr, VZARequestError::errorWithCode(kVZAErrorMediationDataError,
                                                    kMConfigNoNetworkIdMessage)};
  }
  if (const auto* text = id->second.stringPtr()) {
    network->nid_ = *text;
  } else if (id->second.isNumber()) {
    network->nid_ = platform::description(id->second);
  } else {
    return {nullptr, VZARequestError::errorWithCode(kVZAErrorMediationDataError,
                                                    kMConfigInvalidNetworkIdMessage)};
  }

  // A plain string is stored as {"pubid": s}, so pubId() needs a single lookup for both forms.
  // Another kind, such as the number 42, leaves the credentials unset.
  const platform::Value& data = mconfigValueFor(dictionary, "data");
  if (const auto* credentials = data.dictionaryPtr()) {
    network->credentials_ = *credentials;
  } else if (const auto* pubId = data.stringPtr()) {
    network->credentials_ = platform::Value::Dictionary{{"pubid", *pubId}};
  }

  const platform::Value& adapters = mconfigValueFor(dictionary, "adapters");
  if (const auto* names = adapters.arrayPtr()) {
    for (const auto& name : *names) {
      // Elements that are not text are dropped without a message.
      if (const auto* text = name.stringPtr()) network->adapterList_.push_back(*text);
    }
  }
  // The loop stops at the first registered name, usable or not; the entry itself is judged further
  // down. The entry is a copy, so a later change in the registry does not reach this network.
  for (const auto& name : network->adapterList_) {
    if (auto info = VZAMClassRegistry::classNamed(name)) {
      network->adapterClass_ = name;
      network->adapterClassInfo_ = std::move(info);
      break;
    }
  }

  // From here on an error travels with the network instead of ending the function, so a network
  // without an adapter still gets its allocation id and ping templates below.
  std::optional<VZARequestError> error;
  // The publisher sees the "adapters" value as the server sent it, whatever its kind.
  const std::string names =
      dictionary.contains("adapters") ? platform::description(adapters) : "(null)";
  if (!network->adapterClass_) {
    error = VZARequestError::errorWithCode(
        kVZAErrorMediationAdapterError,
        fmt::format(fmt::runtime(kMConfigMissingAdapterMessage), names));
  } else if (!network->adapterClassInfo_->makeAdapter ||
             !network->adapterClassInfo_->speaksCurrentAdapterInterface) {
    // A class with no adapter factory, such as a pure custom event, gets the same message as an
    // outdated adapter.
    error = VZARequestError::errorWithCode(
        kVZAErrorMediationAdapterError,
        fmt::format(fmt::runtime(kMConfigOutdatedAdapterMessage), names));
    // Name and entry are cleared together: callers find both set or both empty.
    network->adapterClass_.reset();
    network->adapterClassInfo_.reset();
  }

  if (const auto* allocationId = mconfigPresentValue(dictionary, "allocation_id")) {
    network->allocationId_ = *allocationId;
  }
  // A value that is no array leaves nullopt, which stays distinct from an empty list. The elements
  // are not checked here.
  if (const auto* urls = mconfigValueFor(dictionary, "imp_urls").arrayPtr()) {
    network->impressionURLs_ = *urls;
  }
  return {std::move(network), std::move(error)};
}

std::optional<std::string> VZAMAdNetworkConfig::pubId() const {
  if (!credentials_) return std::nullopt;
  auto it = credentials_->find("pubid");
  if (it == credentials_->end()) return std::nullopt;
  // An array or object under "pubid" falls through to nullopt, and description() then prints the
  // whole credentials instead.
  if (const auto* text = it->second.stringPtr()) return *text;
  // A numeric publisher id stands for its decimal text.
  if (it->second.isNumber()) return platform::description(it->second);
  return std::nullopt;
}

std::string VZAMAdNetworkConfig::description() const {
  std::string data;
  if (auto pub = pubId()) {
    data = *pub;
  } else {
    data = "{";
    if (credentials_) {
      for (const auto& [key, value] : *credentials_) {
        // Each pair ends in a space, the last one too: {label:L parameter:5 }. Without credentials
        // the result is {}.
        data += key + ":" + platform::description(value) + " ";
      }
    }
    data += "}";
  }
  return "nid:" + nid_ + " adapter:" + adapterClass_.value_or("(null)") + " data:" + data;
}

// ---- VZAMConfig ----

std::variant<std::shared_ptr<VZAMConfig>, VZARequestError> VZAMConfig::parse(
    std::string appKey, const platform::Value& configDict) {
  // The constructor is private, so make_shared cannot reach it. If parseConfig fails, the partly
  // filled config is destroyed on return and the caller sees only the error.
  std::shared_ptr<VZAMConfig> config(new VZAMConfig(std::move(appKey)));
  if (auto error = config->parseConfig(configDict)) return *std::move(error);
  return config;
}

std::variant<std::shared_ptr<VZAMConfig>, VZARequestError> VZAMConfig::parseResponse(
    std::string appKey, std::string_view body) {
  const auto dictionary = VZAMacros::readJsonIntoDictionary(body);
  return parse(std::move(appKey),
               platform::Value(dictionary.value_or(platform::Value::Dictionary{})));
}

bool VZAMConfig::intVal(int& out, const platform::Value& numberOrString) {
  if (const auto* text = numberOrString.stringPtr()) {
    // Text is accepted even without a number in it: "none" writes 0 and returns true, so a caller
    // cannot tell it from "0".
    out = platform::intValue(*text);
    return true;
  }
  if (auto number = numberOrString.asInteger()) {
    // The clamp runs in 64 bits before the narrowing. 99999999999 becomes INT_MAX, not a wrapped
    // figure, and so still lies above the no-refresh threshold.
    out = static_cast<int>(std::clamp<int64_t>(*number, INT_MIN, INT_MAX));
    return true;
  }
  return false;
}

VZAAdType VZAMConfig::peekAdTypeFromConfig(const platform::Value& configDict) {
  // A value of another kind than text says no more than a missing one.
  if (const auto* text = configDict["ad_type"].stringPtr()) return adTypeFromString(*text);
  return VZAAdType(kVZAAdSizeInvalid);
}

VZAAdType VZAMConfig::adTypeFromString(std::string_view text) {
  // The comparison is exact, so "Banner" gives the invalid type.
  if (text == "banner") return VZAAdType(kVZAAdSizeBanner);
  if (text == "mrec") return VZAAdType(kVZAAdSizeMediumRectangle);
  if (text == "fullbanner") return VZAAdType(kVZAAdSizeFullBanner);
  if (text == "leaderboard") return VZAAdType(kVZAAdSizeLeaderboard);
  if (text == "skyscraper") return VZAAdType(kVZAAdSizeSkyscraper);
  if (text == "interstitial") return VZAAdType::forInterstitial();
  return VZAAdType(kVZAAdSizeInvalid);
}

std::string VZAMConfig::description() const {
  std::string networks = "(\n";
  for (size_t i = 0; i < adNetworkConfigs_.size(); ++i) {
    networks += "    " + adNetworkConfigs_[i]->description();
    // A comma follows each network but the last: two give "(\n    A,\n    B\n)", none gives
    // "(\n)".
    networks += i + 1 < adNetworkConfigs_.size() ? ",\n" : "\n";
  }
  networks += ")";
  const std::string zdata = zdata_ ? platform::description(*zdata_) : "(null)";
  return fmt::format("<VZAMConfig: {}>:\n", static_cast<const void*>(this)) +
         fmt::sprintf("zdata:%s adTypeString:%s refresh:%lf transition:%d", zdata,
                      adType_.description(), refreshInterval_, bannerAnimationType_) +
         " ad_networks:" + networks;
}

std::optional<VZARequestError> VZAMConfig::parseConfig(const platform::Value& configDict) {
  adType_ = peekAdTypeFromConfig(configDict);
  if (const auto* settings = configDict["settings"].dictionaryPtr()) {
    parseSettingsConfig(*settings);
  }
  // A JSON null leaves zdata_ unset, the same as a missing key.
  if (const auto& zdata = configDict["zdata"]; !zdata.isNull()) setZdata(zdata);

  // A missing or non-array value is an error, but an empty array passes and gives a config without
  // networks.
  const auto* networks = configDict["ad_networks"].arrayPtr();
  if (!networks) return VZARequestError::errorWithCode(kVZAErrorMediationDataError);
  for (const auto& element : *networks) {
    const auto* dictionary = element.dictionaryPtr();
    // An element that is no object is skipped silently, whereas an object without a usable id ends
    // the parse.
    if (!dictionary) continue;
    auto [network, error] = VZAMAdNetworkConfig::parse(*dictionary);
    // Stored before the error is looked at, because a network with an adapter error comes with
    // both and must keep its place in the list.
    if (network) adNetworkConfigs_.push_back(std::move(network));
    if (!error) continue;
    // A network without a usable adapter is only skipped by the waterfall; the publisher
    // learns why, and the other networks still serve.
    if (error->code != kVZAErrorMediationAdapterError) return error;
    VZAMacros::pubLog(error->localizedDescription());
  }
  return std::nullopt;
}

void VZAMConfig::parseSettingsConfig(const platform::Value::Dictionary& settings) {
  auto read = [&settings](std::string_view key) -> const platform::Value& {
    return mconfigValueFor(settings, key);
  };
  // One variable serves all three reads, and a failed intVal leaves the previous number in it.
  // Each use must therefore stay behind its own intVal check.
  int value = 0;
  if (intVal(value, read("refresh"))) {
    // A negative period would reload without pause; it means no refresh, as a very long one.
    refreshInterval_ = value > 0 && value < kNoRefreshThreshold ? value : 0;
  }
  // Dividing by a double keeps the fraction: 2500 gives 2.5 seconds, 300 gives 0.3.
  if (intVal(value, read("ad_network_timeout_millis"))) adNetworkTimeout_ = value / 1000.0;
  // A value outside 0 to 8 is ignored, not clamped, so both 9 and -1 keep the default.
  if (intVal(value, read("ad_transition_anim")) && value >= 0 && value <= 8) {
    bannerAnimationType_ = value;
  }
  if (const auto* urls = read("imp_urls").arrayPtr()) impressionUrls_ = *urls;
  if (const auto* urls = read("click_urls").arrayPtr()) clickUrls_ = *urls;
  if (const auto* urls = read("nofill_urls").arrayPtr()) noFillUrls_ = *urls;
}

}  // namespace tidora
