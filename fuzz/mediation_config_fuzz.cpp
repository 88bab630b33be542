// The ad server's mediation answer as the slot reads it: any body gives a configuration or the
// error that ends the pass, never an exception. A configuration keeps the bounds the waterfall
// relies on (a refresh period that is none or below the no-refresh threshold, a known
// transition, a finite time-out), lists no more networks than the answer sent, and describes
// itself in text that grows with the answer, not beyond it.
#include <cmath>
#include <variant>

#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Strings.h"
#include "sdk/ads/VZAMConfig.h"
#include "sdk/ads/VZAMacros.h"

using tidora::VZAMConfig;
using tidora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body = tidora::fuzz::textOf(data, size);
  const auto parsed = VZAMConfig::parseResponse("unit-1", body);
  if (const auto* error = std::get_if<tidora::VZARequestError>(&parsed)) {
    check(!error->localizedDescription().empty());
    return 0;
  }
  const auto& config = std::get<std::shared_ptr<VZAMConfig>>(parsed);
  check(config != nullptr);
  check(config->appKey() == "unit-1");
  const double refresh = config->refreshInterval();
  check(refresh == 0 || (refresh > 0 && refresh < VZAMConfig::kNoRefreshThreshold));
  check(config->bannerAnimationType() >= 0 && config->bannerAnimationType() <= 8);
  check(std::isfinite(config->adNetworkTimeout()));

  // The answer had an "ad_networks" array, or there would be no configuration.
  const auto answer = tidora::VZAMacros::readJsonIntoDictionary(body);
  check(answer.has_value());
  const platform::Value object(*answer);
  const auto* networks = object["ad_networks"].arrayPtr();
  check(networks != nullptr && config->adNetworkConfigs().size() <= networks->size());
  for (const auto& network : config->adNetworkConfigs()) {
    check(network != nullptr);
    // A network keeps an adapter only when the registry knows it.
    check(network->adapterClass().has_value() == network->adapterClassInfo().has_value());
    check(network->description().size() <= 16 * size + 1024);
  }
  check(config->description().size() <= 16 * size + 1024);
  return 0;
}
