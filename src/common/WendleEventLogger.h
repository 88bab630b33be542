// Where the framework object's own events would go: the two event calls of the Wendle analytics
// client. The framework object passes events on only while its Wendle switch is on, and nothing
// turns that switch on, so this default logs nothing; the Wendle client supplies a logger of its
// own when it is built into the app.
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

  // Records the named event in the current session. Main thread.
  virtual void logEvent(std::string_view /*name*/) {}
  // Records the named event with its parameters in the current session. Main thread.
  virtual void logEvent(std::string_view /*name*/,
                        const platform::Value::Dictionary& /*parameters*/) {}
};

}  // namespace tidora
