/*
 * Builds and tests the URLs by which this app and the chat app open each other, and answers
 * questions about the system, the screen and the chat app's version. The URL helpers build on one
 * another: each takes an optional identifier and passes a missing one on as nullopt or false, so
 * callers need no check first. The version is looked up in a property list on a named pasteboard,
 * with the URL scheme as fallback. System version and screen scale are kept in file-level
 * variables after the first successful read.
 */
#include "publish/ZNShare/SDK/Natter/NatterApiUtil.h"

#include <charconv>
#include <memory>
#include <span>
#include <string>

#include "platform/foundation/PropertyList.h"
#include "platform/system/DeviceProfile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"

namespace tidora {
namespace {

constexpr char kNatterScheme[] = "natter";
constexpr char kSDKInformationPasteboard[] = "natter_sdk_infomation";
constexpr char kContentType[] = "content";
// What a chat app that opens its scheme but publishes no version is taken to be.
constexpr char kOldestSDKVersion[] = "1.0";

// 0 and -1 mean "not read yet"; neither can be a stored result that counts as read.
double gSystemVersion = 0;
int gScreenScaleClass = -1;

bool hasText(const std::optional<std::string>& text) {
  return text && !text->empty();
}

}  // namespace

bool NatterApiUtil::isiOS7plus() {
  if (gSystemVersion < 0.1) {
    const std::string text = platform::DeviceProfile::current().systemVersion;
    // The leading number only, whatever the locale: the parse stops at the second dot.
    double version = 0;
    // "7.0.4" gives 7.0, which passes the 6.9 test below, while "6.1.3" gives 6.1 and fails it.
    // Text that doesn't start with a number leaves 0, so the next call reads it again.
    std::from_chars(text.data(), text.data() + text.size(), version);
    gSystemVersion = version;
  }
  return gSystemVersion > 6.9;
}

bool NatterApiUtil::is2xScreen() {
  if (gScreenScaleClass < 0) {
    // Only a scale of exactly 2.0 gives class 2; a scale of 3.0 is stored as 1.
    gScreenScaleClass = platform::ui::Screen::main().scale() == 2.0 ? 2 : 1;
  }
  return gScreenScaleClass == 2;
}

std::optional<platform::Value> NatterApiUtil::propertyListFromData(
    const std::optional<platform::Data>& data) {
  if (!data) return std::nullopt;
  return platform::parsePropertyList(std::span<const uint8_t>(data->data(), data->size()));
}

std::optional<platform::Data> NatterApiUtil::dataFromPropertyList(
    const std::optional<platform::Value>& value) {
  if (!value) return std::nullopt;
  return platform::serializePropertyList(*value, platform::PlistFormat::Binary);
}

std::optional<std::string> NatterApiUtil::getNatterUrl(const std::optional<std::string>& appId) {
  if (!appId) return std::nullopt;
  return std::string(kNatterScheme) + "://app/" + *appId + "/";
}

std::optional<std::string> NatterApiUtil::getNatterUrl(const std::optional<std::string>& appId,
                                                       const std::optional<std::string>& extraUrl) {
  std::optional<std::string> url = getNatterUrl(appId);
  if (url && hasText(extraUrl)) *url += *extraUrl;
  return url;
}

std::optional<std::string> NatterApiUtil::getAppUrl(const std::optional<std::string>& identifier) {
  if (!identifier) return std::nullopt;
  return *identifier + "://";
}

bool NatterApiUtil::isAppOpenUrl(const std::optional<std::string>& url,
                                 const std::optional<std::string>& appId) {
  if (!url || !appId) return false;
  return url->starts_with(*appId + "://");
}

bool NatterApiUtil::isAppInstalled(const std::optional<std::string>& identifier) {
  const std::optional<std::string> url = getAppUrl(identifier);
  return url && platform::ui::Application::shared().canOpenURL(*url);
}

bool NatterApiUtil::launchApp(const std::optional<std::string>& identifier) {
  const std::optional<std::string> url = getAppUrl(identifier);
  return url && platform::ui::Application::shared().openURL(*url);
}

std::optional<std::string> NatterApiUtil::getAppUrlWithPlatformId(
    const std::optional<std::string>& identifier) {
  std::optional<std::string> url = getAppUrl(identifier);
  if (url) *url += "platformId=natter";
  return url;
}

bool NatterApiUtil::isNTAppSupportApi() {
  return platform::ui::Application::shared().canOpenURL(std::string(kNatterScheme) + "://");
}

std::optional<std::string> NatterApiUtil::_internal_getSDKVersion() {
  const std::shared_ptr<platform::Pasteboard> pasteboard =
      platform::Pasteboard::withName(kSDKInformationPasteboard, false);
  if (!pasteboard) return std::nullopt;
  const std::optional<platform::Value> information =
      propertyListFromData(pasteboard->dataForPasteboardType(kContentType));
  if (!information || !information->isDictionary()) return std::nullopt;
  return (*information)["version"].asString();
}

std::string NatterApiUtil::getSDKVersion() {
  // A published version wins without the scheme being tested. Otherwise an empty result means that
  // the scheme can't be opened either.
  if (std::optional<std::string> version = _internal_getSDKVersion()) return *version;
  return isNTAppSupportApi() ? kOldestSDKVersion : "";
}

void NatterApiUtil::resetCachesForTesting() {
  gSystemVersion = 0;
  gScreenScaleClass = -1;
}

}  // namespace tidora
