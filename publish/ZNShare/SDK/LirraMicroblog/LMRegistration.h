// The app's registration with Lirra Microblog, read from the bundle's ShareRegistrations.plist
// (key "LirraMicroblog"): the app key and secret the engine is made with, the second app key
// that posts name as their "source", and the app maker's own account, which the app offers to
// follow. Registrations are configuration: a deployment replaces the file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace tidora {

struct LMRegistration {
  static constexpr const char* kFileName = "ShareRegistrations.plist";
  static constexpr const char* kNetworkKey = "LirraMicroblog";

  std::string appKey;          // 10 decimal digits
  std::string appSecret;       // 32 lower-case hex digits
  std::string sourceKey;       // 10 decimal digits, not the app key
  std::string makerAccountId;  // 10 decimal digits

  // The registration in a ShareRegistrations property list's top dictionary; nullopt when the
  // network's entry or any of its four strings is missing or of another type. Pure.
  static std::optional<LMRegistration> fromPropertyList(const platform::Value& registrations);
  // The registration in the property list file at `path`; nullopt when the file cannot be read
  // or holds none. Any thread.
  static std::optional<LMRegistration> fromFile(const std::filesystem::path& path);
  // The main bundle's registration, read at every call (it is small and rarely asked for);
  // nullopt when the bundle has none. Any thread.
  static std::optional<LMRegistration> fromBundle();

  // True when each field has its network's form (digits, lengths, source key not the app key).
  bool isWellFormed() const;

  friend bool operator==(const LMRegistration&, const LMRegistration&) = default;
};

}  // namespace tidora
