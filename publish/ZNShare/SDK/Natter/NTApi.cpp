#include "publish/ZNShare/SDK/Natter/NTApi.h"

namespace tidora {
namespace {

std::optional<std::string>& appIdSlot() {
  static std::optional<std::string> slot;
  return slot;
}

}  // namespace

bool NTApi::registerApp(const std::optional<std::string>& appId) {
  if (!appId) return false;
  appIdSlot() = appId;
  return false;
}

std::optional<std::string> NTApi::registeredAppId() {
  return appIdSlot();
}

}  // namespace tidora
