// The chat-app client's support: the system-version test and the property lists exchanged with
// the chat app. Class-level only; its caches are process-wide and touched on the main thread.
#pragma once

#include <optional>

#include "platform/foundation/Value.h"

namespace tidora {

class NatterApiUtil {
 public:
  NatterApiUtil() = delete;

  // True when the device's system version is above 6.9: messages then travel on the general
  // pasteboard with their bytes inside. The version is read from the device profile's text (its
  // leading number: "7.0.4" is 7.0) and kept once it is at least 0.1.
  static bool isiOS7plus();

  // The property list in `data` (XML or binary), or nullopt: no data, or bytes that are none.
  static std::optional<platform::Value> propertyListFromData(
      const std::optional<platform::Data>& data);
  // `value` as a binary property list, or nullopt: no value, or one that cannot be written.
  static std::optional<platform::Data> dataFromPropertyList(
      const std::optional<platform::Value>& value);

  // Forgets the cached system version (tests that change the device profile).
  static void resetCachesForTesting();
};

}  // namespace tidora
