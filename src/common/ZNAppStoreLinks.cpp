// The framework object's links to the app's page and review page in the App Store.
#include <fmt/format.h>

#include "platform/net/HostRoles.h"
#include "platform/ui/Application.h"
#include "src/common/ZNApp.h"

namespace tidora {
namespace {

constexpr std::string_view kPlaceholderHost = "appstore.tidora.invalid";

// The host part of a base URL such as "https://itunes.example.com/" (no user, no port).
std::string hostOf(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  return std::string(url.substr(0, url.find_first_of("/:?#")));
}

bool openStoreUrl(const std::string& url) {
  return platform::ui::Application::shared().openURL(url);
}

}  // namespace

std::string ZNApp::appStoreHost() {
  if (auto base = platform::HostRoles::shared().baseUrl(platform::HostRoles::kAppStore)) {
    if (std::string host = hostOf(*base); !host.empty()) return host;
  }
  return std::string(kPlaceholderHost);
}

bool ZNApp::openAppStoreWithAppId(uint64_t appId) {
  return openStoreUrl(fmt::format("itms-apps://{}/cn/app/id{}?mt=8", appStoreHost(), appId));
}

bool ZNApp::openAppStoreWithAppIdString(std::string_view appId) {
  return openStoreUrl(fmt::format("itms-apps://{}/cn/app/id{}?mt=8", appStoreHost(), appId));
}

std::string ZNApp::urlForWriteAReview() const {
  return fmt::format(
      "itms-apps://{}/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id={}",
      appStoreHost(), appId_);
}

std::string ZNApp::iTunesUrlForAppId(uint64_t appId) {
  return fmt::format("http://{}/cn/app/id{}?ls=1&mt=8", appStoreHost(), appId);
}

}  // namespace tidora
