// Where the framework object's own events go: the two event calls of the session-analytics SDK.
// The framework object passes events on only while its Wendle switch is on, and nothing turns
// that switch on, so in this app none arrive; tests put a logger of their own in its place.
#pragma once

#include <string_view>

#include "platform/foundation/Value.h"

namespace tidora {

class WendleEventLogger {
 public:
  WendleEventLogger() = default;
  WendleEventLogger(const WendleEventLogger&) = delete;
  WendleEventLogger& operator=(const WendleEventLogger&) = delete;
  virtual ~WendleEventLogger() = default;

  // Records the named event in the SDK's current session (none before it started). Main thread.
  virtual void logEvent(std::string_view name);
  // Records the named event with its parameters in the SDK's current session. Main thread.
  virtual void logEvent(std::string_view name, const platform::Value::Dictionary& parameters);
};

}  // namespace tidora
