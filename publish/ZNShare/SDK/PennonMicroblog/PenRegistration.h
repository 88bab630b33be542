// The app's registration with the Pennon Microblog open platform, read from the bundle's
// ShareRegistrations.plist (key "PennonMicroblog"): the app key and app secret the client logs
// in and posts with. It also names the two host roles the client reaches: the open platform
// ("pennon": the login page and the API under "/api/") and the app maker's web site
// ("makersite": where the login page sends the browser back to). Registrations are
// configuration: a deployment replaces the file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace tidora {

struct PenRegistration {
  static constexpr const char* kFileName = "ShareRegistrations.plist";
  static constexpr const char* kNetworkKey = "PennonMicroblog";
  // The host role of the open platform: its login page and its API.
  static constexpr std::string_view kPlatformHostRole = "pennon";
  // The host role of the app maker's web site, which the redirect URI names.
  static constexpr std::string_view kMakerSiteHostRole = "makersite";
  // The one-word path of the redirect URI on the maker's site.
  static constexpr std::string_view kRedirectPath = "pennon";

  std::string appKey;     // 9 decimal digits
  std::string appSecret;  // 32 lower-case hex digits

  // The registration in a ShareRegistrations property list's top dictionary; nullopt when the
  // network's entry, its "appKey" or its "appSecret" string is missing or of another type. Pure.
  static std::optional<PenRegistration> fromPropertyList(const platform::Value& registrations);
  // The registration in the property list file at `path`; nullopt when the file cannot be read
  // or holds none. Any thread.
  static std::optional<PenRegistration> fromFile(const std::filesystem::path& path);
  // The main bundle's registration, read at every call; nullopt when the bundle has none. Any
  // thread.
  static std::optional<PenRegistration> fromBundle();

  // True when the key is 9 decimal digits and the secret 32 lower-case hex digits.
  bool isWellFormed() const;

  // `url`'s scheme, "://" and host[:port], without user, path, query and fragment
  // ("http://127.0.0.1:8080/x?y" -> "http://127.0.0.1:8080"). A text without "://" gives its
  // host part alone. Pure.
  static std::string bareAddress(std::string_view url);
  // The maker's site as the account-connect screen names it to the login page: the bare address
  // of the "makersite" role as configured now (overrides included); empty when the role is
  // unknown. Any thread.
  static std::string makerSiteAddress();

  friend bool operator==(const PenRegistration&, const PenRegistration&) = default;
};

}  // namespace tidora
