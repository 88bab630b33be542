// Which server answers for each part of the app. Code asks for a role ("statistics",
// "service", ...) instead of naming a host, so that deployments and tests can point roles
// elsewhere: the bundle's hosts.plist gives every role a base URL, a property list named by the
// TIDORA_HOSTS environment variable overrides roles one by one, and tests override single roles
// in the running process with setOverride (typically at a FakeServer on 127.0.0.1).
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class HostRoles {
 public:
  // The roles the app itself uses. A hosts file may name others; they are served the same way.
  static constexpr std::string_view kStatistics = "statistics";
  static constexpr std::string_view kService = "service";
  static constexpr std::string_view kAdConfig = "adconfig";
  static constexpr std::string_view kPush = "push";
  static constexpr std::string_view kWendle = "wendle";
  static constexpr std::string_view kMarquo = "marquo";
  static constexpr std::string_view kAds = "ads";
  // The app store whose links the app opens; only its host is used.
  static constexpr std::string_view kAppStore = "appstore";

  // Roles read from `hostsFile`, then overridden key by key from `overrideFile` when it is not
  // empty. Each file is a property list whose top level is a dictionary of role -> URL string.
  // A file that is missing or malformed, and any entry that is not a string, adds nothing;
  // loadErrors() says what was skipped.
  HostRoles(std::filesystem::path hostsFile, std::filesystem::path overrideFile = {});
  HostRoles(const HostRoles&) = delete;
  HostRoles& operator=(const HostRoles&) = delete;

  // The app's roles: the main bundle's hosts.plist overridden by the file TIDORA_HOSTS names,
  // both read on first use. Any thread.
  static HostRoles& shared();

  // The base URL of `role` as configured (override, else file), or nullopt for an unknown
  // role. Any thread.
  std::optional<std::string> baseUrl(std::string_view role) const;
  // The base URL of `role` joined to `path` with exactly one "/" between them; `path` may be
  // empty. nullopt for an unknown role. Any thread.
  std::optional<std::string> url(std::string_view role, std::string_view path) const;
  // Every role that has a URL, sorted. Any thread.
  std::vector<std::string> roles() const;

  // Points `role` at `url` in this process until cleared, whatever the files say. Any thread.
  void setOverride(std::string role, std::string url);
  void clearOverride(std::string_view role);
  void clearOverrides();

  // Reads the files again (for shared(): the current main bundle and namedTable()); overrides
  // set with setOverride stay. Any thread.
  void reload();

  // The host table this process is pointed at: the file TIDORA_HOSTS names, unless
  // setNamedTable named another; empty for none. Every reader of the table asks here. Any thread.
  static std::filesystem::path namedTable();
  // Points this process at `file` in TIDORA_HOSTS's place (empty: back to the variable), for a
  // process that runs several tables in turn: changing the environment while other threads read
  // it (a transfer looking for its proxy, pango loading fonts) frees the strings under their
  // read. Any thread; reload() then reads it.
  static void setNamedTable(std::filesystem::path file);

  // What the last read skipped, one line per problem; empty when all went well. Any thread.
  std::vector<std::string> loadErrors() const;

 private:
  struct SharedTag {};
  explicit HostRoles(SharedTag);
  void load(const std::filesystem::path& hostsFile, const std::filesystem::path& overrideFile);

  const bool followsEnvironment_;
  std::filesystem::path hostsFile_;
  std::filesystem::path overrideFile_;

  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> fromFiles_;
  std::map<std::string, std::string, std::less<>> overrides_;
  std::vector<std::string> errors_;
};

}  // namespace platform
