/*
 * Puts one user id into the standard user defaults and reads it back; nullopt and the empty string
 * both take the key away, so an empty id is never stored.
 */
#include "sdk/wendle/WendleSharedData.h"

#include "platform/foundation/UserDefaults.h"

namespace tidora {

WendleSharedData& WendleSharedData::instance() {
  static WendleSharedData shared;
  return shared;
}

void WendleSharedData::storeAppVaultUserID(std::optional<std::string_view> userID) {
  auto& defaults = platform::UserDefaults::standard();
  if (userID && !userID->empty()) {
    defaults.setString(kAppVaultUserKey, *userID);
  } else {
    defaults.remove(kAppVaultUserKey);
  }
}

std::optional<std::string> WendleSharedData::storedAppVaultUserID() const {
  return platform::UserDefaults::standard().stringForKey(kAppVaultUserKey);
}

}  // namespace tidora
