#include "sdk/ads/VZACustomEventRequest.h"

#include <memory>

#include "sdk/ads/VZAMAdNetworkConnector.h"
#include "sdk/ads/VZARequest.h"

namespace tidora {
namespace {

// The credentials key under which a custom event's label comes, which also names its extras.
constexpr char kLabelKey[] = "label";

// The publisher's extras for the event's label; null when there are none.
platform::Value extrasForLabel(VZAMAdNetworkConnector& connector) {
  auto extras = std::dynamic_pointer_cast<VZACustomEventExtras>(connector.networkExtras());
  if (!extras) return {};
  const platform::Value::Dictionary credentials = connector.credentials();
  const auto label = credentials.find(kLabelKey);
  if (label == credentials.end()) return {};
  const std::optional<std::string> text = label->second.asString();
  return text ? extras->extrasForLabel(*text) : platform::Value{};
}

}  // namespace

VZACustomEventRequest::VZACustomEventRequest(VZAMAdNetworkConnector& connector)
    : userGender_(connector.userGender()),
      userBirthday_(connector.userBirthday()),
      userHasLocation_(connector.userHasLocation()),
      userLongitude_(connector.userLongitude()),
      userLatitude_(connector.userLatitude()),
      userLocationAccuracyInMeters_(connector.userLocationAccuracyInMeters()),
      userLocationDescription_(connector.userLocationDescription()),
      userKeywords_(connector.userKeywords()),
      additionalParameters_(extrasForLabel(connector)),
      isTesting_(connector.testMode()) {}

}  // namespace tidora
