/*
 * Hands both event calls to the static Wendle interface, wrapping the name and any parameters in
 * platform::Value first.
 */
#include "src/common/WendleEventLogger.h"

#include "sdk/wendle/Wendle.h"

namespace tidora {

void WendleEventLogger::logEvent(std::string_view name) {
  Wendle::logEvent(platform::Value(name));
}

void WendleEventLogger::logEvent(std::string_view name,
                                 const platform::Value::Dictionary& parameters) {
  Wendle::logEvent(platform::Value(name), platform::Value(parameters));
}

}  // namespace tidora
