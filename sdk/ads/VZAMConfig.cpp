#include "sdk/ads/VZAMConfig.h"

namespace tidora {

VZAMAdNetworkConfig::ParseResult VZAMAdNetworkConfig::parse(
    const platform::Value::Dictionary& /*dictionary*/) {
  return {nullptr, VZARequestError::errorWithCode(kVZAErrorMediationDataError)};
}

std::optional<std::string> VZAMAdNetworkConfig::pubId() const { return std::nullopt; }

std::string VZAMAdNetworkConfig::description() const { return {}; }

std::variant<std::shared_ptr<VZAMConfig>, VZARequestError> VZAMConfig::parse(
    std::string /*appKey*/, const platform::Value& /*configDict*/) {
  return VZARequestError::errorWithCode(kVZAErrorMediationDataError);
}

bool VZAMConfig::intVal(int& /*out*/, const platform::Value& /*numberOrString*/) { return false; }

VZAAdType VZAMConfig::peekAdTypeFromConfig(const platform::Value& /*configDict*/) {
  return VZAAdType(kVZAAdSizeInvalid);
}

VZAAdType VZAMConfig::adTypeFromString(std::string_view /*text*/) {
  return VZAAdType(kVZAAdSizeInvalid);
}

std::string VZAMConfig::description() const { return {}; }

std::optional<VZARequestError> VZAMConfig::parseConfig(const platform::Value& /*configDict*/) {
  return std::nullopt;
}

void VZAMConfig::parseSettingsConfig(const platform::Value::Dictionary& /*settings*/) {}

}  // namespace tidora
