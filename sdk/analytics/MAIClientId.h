// The install's client id, made once by the dispatcher and kept in the hit store.
#pragma once

#include <string>

namespace tidora {

class MAIClientId {
 public:
  MAIClientId() = delete;
  // A new random UUID, lower-case, 8-4-4-4-12 hexadecimal digits.
  static std::string generateClientId();
};

}  // namespace tidora
