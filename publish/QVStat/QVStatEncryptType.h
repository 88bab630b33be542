// How an upload's cipher choice is named on the wire and in the host's answers, and which cipher
// option each choice needs.
#pragma once

#include <string_view>

namespace tidora {

// The key type the host names: "100001" is cipher type 1, "100002" type 2, anything else 0 (none).
inline int QVStatEncryptTypeForKeyType(std::string_view keyType) {
  if (keyType == "100001") return 1;
  if (keyType == "100002") return 2;
  return 0;
}

// The one-character form of the same choice: '1' is type 1, '2' type 2, anything else 0.
inline int QVStatEncryptTypeForChar(char c) {
  if (c == '1') return 1;
  if (c == '2') return 2;
  return 0;
}

// Cipher type 1 runs in ECB mode (option 2); every other type needs no option (0).
inline int QVStatEncryptOptionForType(int type) {
  return type == 1 ? 2 : 0;
}

}  // namespace tidora
