// The app-vault user id the SDK keeps in the standard user defaults under
// "com.wendle.appvaultuser".
//
// Main thread, as the user defaults' writers are used throughout the app.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tidora {

class WendleSharedData {
 public:
  static constexpr const char* kAppVaultUserKey = "com.wendle.appvaultuser";

  static WendleSharedData& instance();
  WendleSharedData(const WendleSharedData&) = delete;
  WendleSharedData& operator=(const WendleSharedData&) = delete;

  // Stores a non-empty id; nullopt or "" removes the stored one.
  void storeAppVaultUserID(std::optional<std::string_view> userID);
  std::optional<std::string> storedAppVaultUserID() const;

 private:
  WendleSharedData() = default;
};

}  // namespace tidora
