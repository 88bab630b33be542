/*
 * Puts the platform's random UUID text into one fixed case.
 */
#include "sdk/analytics/MAIClientId.h"

#include "platform/foundation/Strings.h"

namespace tidora {

std::string MAIClientId::generateClientId() {
  return platform::toLower(platform::uuidString());
}

}  // namespace tidora
