// The app's registration with the Tuno open platform, read from the bundle's
// ShareRegistrations.plist (key "TunoZone"): the app id the client logs in and posts with. It
// also answers the redirect URI the login names, which the platform only compares with the one
// registered for the app: the bare host name of the Tuno web portal ("tunoportal" host role).
// Registrations are configuration: a deployment replaces the file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace tidora {

struct TunoRegistration {
  static constexpr const char* kFileName = "ShareRegistrations.plist";
  static constexpr const char* kNetworkKey = "TunoZone";
  // The host role of the Tuno web portal.
  static constexpr std::string_view kPortalHostRole = "tunoportal";

  std::string appId;  // 9 decimal digits

  // The registration in a ShareRegistrations property list's top dictionary; nullopt when the
  // network's entry or its "appId" string is missing or of another type. Pure.
  static std::optional<TunoRegistration> fromPropertyList(const platform::Value& registrations);
  // The registration in the property list file at `path`; nullopt when the file cannot be read
  // or holds none. Any thread.
  static std::optional<TunoRegistration> fromFile(const std::filesystem::path& path);
  // The main bundle's registration, read at every call; nullopt when the bundle has none. Any
  // thread.
  static std::optional<TunoRegistration> fromBundle();

  // True when the app id is 9 decimal digits.
  bool isWellFormed() const;

  // `url` without its scheme, user, path, query and fragment: host[:port]
  // ("http://127.0.0.1:8080/x" -> "127.0.0.1:8080"). A text without "://" is taken as starting
  // with the host. Pure.
  static std::string bareHostName(std::string_view url);
  // The bare host name of the "tunoportal" role as configured now (overrides included); empty
  // when the role is unknown. Any thread.
  static std::string defaultRedirectURI();

  friend bool operator==(const TunoRegistration&, const TunoRegistration&) = default;
};

}  // namespace tidora
