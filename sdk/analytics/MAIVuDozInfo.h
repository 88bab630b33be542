// What the ads SDK asks for to join its ad requests with analytics: the facade's ad parameters
// (none in this program). The ads SDK finds it by the name "MAIVuDozInfo" among the program's
// runtime classes, where the facade registers it when it is made, so that neither SDK links the
// other.
#pragma once

#include <optional>

#include "platform/foundation/Value.h"

namespace tidora {

class MAIVuDozInfo {
 public:
  static constexpr const char* kClassName = "MAIVuDozInfo";

  MAIVuDozInfo() = delete;
  // A copy of the facade's ad dictionary, or nullopt. Makes the facade (and with it the
  // dispatcher and the hit store) when it did not exist yet.
  static std::optional<platform::Value> vuDozInfo();
  // Puts the class among the runtime classes (its value: vuDozInfo(), null for none).
  static void registerClass();
};

}  // namespace tidora
