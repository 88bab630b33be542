// For tests of a social client that finds its servers by host role: the client's roles pointed
// at one server on loopback for the life of a scope. Header-only; tests only. Main thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/HostRoles.h"

namespace tidora::testing {

// Points each of `roles` of the app's host table at `baseUrl` ("http://127.0.0.1:PORT") until
// destroyed, then takes the overrides away.
class SDKRolesAtServer {
 public:
  SDKRolesAtServer(std::vector<std::string_view> roles, const std::string& baseUrl)
      : roles_(std::move(roles)) {
    for (std::string_view role : roles_) {
      platform::HostRoles::shared().setOverride(std::string(role), baseUrl);
    }
  }
  ~SDKRolesAtServer() {
    for (std::string_view role : roles_) platform::HostRoles::shared().clearOverride(role);
  }
  SDKRolesAtServer(const SDKRolesAtServer&) = delete;
  SDKRolesAtServer& operator=(const SDKRolesAtServer&) = delete;

 private:
  std::vector<std::string_view> roles_;
};

}  // namespace tidora::testing
