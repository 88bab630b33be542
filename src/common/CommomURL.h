// The one place that knows the address of every endpoint of the maker's service. Each getter
// answers one fixed URL: the base URL of the endpoint's host role (platform::HostRoles, so
// deployments and tests choose the hosts) followed by the endpoint's path and query as stored.
// Callers append their own arguments or fill the format placeholders ("%@", "%lu") themselves.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
class HostRoles;
}

namespace tidora {

class CommomURL {
 public:
  // Host roles of the maker's service, as the host table names them.
  static constexpr std::string_view kAppDataRole = "appdata";        // app data, clean reports
  static constexpr std::string_view kPushRole = "push";              // push registration
  static constexpr std::string_view kPush2Role = "push2";            // the second push host
  static constexpr std::string_view kServiceRole = "service";        // ads, switches, blacklist
  static constexpr std::string_view kActivationRole = "activation";  // activation ping
  static constexpr std::string_view kLirraRedirectRole = "lirraredirect";  // microblog login

  // The table of the process, made on first use; it reads platform::HostRoles::shared().
  // Any thread.
  static CommomURL& sharedMyURL();

  // A table over `roles`, which must outlive it. For tests and tools.
  explicit CommomURL(const platform::HostRoles& roles);
  CommomURL(const CommomURL&) = delete;
  CommomURL& operator=(const CommomURL&) = delete;

  // Always 2; stores it in versionType(). Any thread.
  int32_t getCurrentVersion();
  // 0 for a current language of exactly "zh-Hans", 1 for exactly "zh-Hant", else 2 (a region
  // behind the code counts as another language); stores it in langugeType(). Any thread.
  int32_t getLanguageType();
  int32_t versionType() const { return versionType_.load(); }
  int32_t langugeType() const { return langugeType_.load(); }

  // The URL getters. Each answers the same string on every call, whatever the language. A role
  // missing from the host table yields only the path, which no request can reach: the caller's
  // request then fails as for an unreachable host. Any thread.
  std::string get_URL_APP_INFO();
  std::string get_URL_CHEK_LAST_VER();
  std::string get_APN_URL1();
  std::string get_APN_URL2();
  std::string get_StrAd_Url() const;
  std::string get_AdConfigUrl() const;
  std::string get_Start_Url() const;
  std::string get_report_accelerate_mb() const;
  std::string get_URL_MICROBLOG_LIRRA_APPREDIRECTURI() const;
  std::string get_DEF_URL_REMOTESWITCHCONFIG() const;
  std::string get_DeviceData_Version_Url() const;
  std::string get_DeviceData_Dic_Url() const;
  std::string get_BlackList_needUpdate_Url() const;
  std::string get_BlackList_Zip_Url() const;

 private:
  // The role's base URL followed by `pathAndQuery` as given (no joining "/" added or removed).
  std::string at(std::string_view role, std::string_view pathAndQuery) const;
  // What the first four getters do before answering; their answers do not depend on it.
  void refreshTypes();

  const platform::HostRoles& roles_;
  // Written by the first four getters from any thread and read by nothing in the app.
  std::atomic<int32_t> versionType_{0};
  std::atomic<int32_t> langugeType_{0};
};

}  // namespace tidora
