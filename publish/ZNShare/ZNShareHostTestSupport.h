// A share host for the framework's tests, in place of the app that fills the real one: every
// value is its own, so a test sees that what the framework builds came through the host.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/net/HostRoles.h"
#include "publish/ZNShare/ZNShareHost.h"

namespace tidora::testing {

inline constexpr char kFixtureAppVersion[] = "7.0.fixture";
inline constexpr uint64_t kFixtureAppId = 918273645;
inline constexpr char kFixtureStoreHost[] = "fixture-store.test";

inline std::string fixtureStorePage(uint64_t appId) {
  return "http://" + std::string(kFixtureStoreHost) + "/app/id" + std::to_string(appId);
}

// The "lirraredirect" role's base without its closing "/"s, as the app gives it: where the
// played Lirra service sends its logins back.
inline std::string roleLirraRedirect() {
  std::string base = platform::HostRoles::shared().baseUrl("lirraredirect").value_or("");
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

inline ZNShareHost fixtureShareHost() {
  ZNShareHost host;
  host.appVersion = [] { return std::string(kFixtureAppVersion); };
  host.appId = [] { return kFixtureAppId; };
  host.appStoreHost = [] { return std::string(kFixtureStoreHost); };
  host.storePageUrl = fixtureStorePage;
  host.lirraRedirectUri = roleLirraRedirect;
  return host;
}

// Installs `host` for its lifetime, then puts back the one it found.
class ScopedShareHost {
 public:
  explicit ScopedShareHost(ZNShareHost host = fixtureShareHost()) : saved_(ZNShareHost::current()) {
    ZNShareHost::install(std::move(host));
  }
  ~ScopedShareHost() { ZNShareHost::install(std::move(saved_)); }
  ScopedShareHost(const ScopedShareHost&) = delete;
  ScopedShareHost& operator=(const ScopedShareHost&) = delete;

 private:
  ZNShareHost saved_;
};

}  // namespace tidora::testing
