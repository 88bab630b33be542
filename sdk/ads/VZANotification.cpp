#include "sdk/ads/VZANotification.h"

#include <fmt/format.h>

#include <string_view>

#include "platform/foundation/ValueDescription.h"
#include "sdk/ads/VZANetworkUtilities.h"

namespace tidora {
namespace {

// The scheme exactly as the page wrote it: the URL value keeps only its lower-cased form, and
// pages that write "VMSG:" have never been commands.
std::string_view writtenScheme(const platform::Url& url) {
  return std::string_view(url.absoluteString()).substr(0, url.scheme().size());
}

// The host exactly as the page wrote it, for the same reason: the older form names its command
// in the host, and "LAUNCH" was never "launch".
std::string_view writtenHost(const platform::Url& url) {
  if (!url.hasAuthority()) return {};
  std::string_view rest = std::string_view(url.absoluteString()).substr(url.scheme().size() + 1);
  rest.remove_prefix(2);  // "//"
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (rest.starts_with('[')) return rest.substr(1, rest.find(']') - 1);
  return rest.substr(0, rest.rfind(':'));
}

// A page's query as command arguments: the library's query reading, keys as sent.
platform::Value::Dictionary queryParameters(const std::optional<std::string>& query) {
  platform::Value::Dictionary parameters;
  for (auto& [key, value] : VZANetworkUtilities::dictionaryFromQueryString(query, false)) {
    parameters.emplace(key, std::move(value));
  }
  return parameters;
}

std::optional<VZANotification> parse(const platform::Url& url) {
  if (VZANotification::isVMSGNotificationURL(url)) {
    const std::string path = url.path();
    if (path.empty()) return std::nullopt;
    return VZANotification(path.substr(1), queryParameters(url.query()));
  }
  if (!VZANotification::isVuDozNotificationURL(url)) return std::nullopt;
  platform::Value::Dictionary query = queryParameters(url.query());
  const std::string_view host = writtenHost(url);
  if (host == "launch") {
    platform::Value::Dictionary parameters{{"a", "browser"}};
    if (auto found = query.find("url"); found != query.end()) parameters["u"] = found->second;
    return VZANotification("open", std::move(parameters));
  }
  if (host == "closecanvas") return VZANotification("close", std::nullopt);
  if (host == "log") return VZANotification("log", std::move(query));
  return std::nullopt;
}

}  // namespace

bool VZANotification::isVMSGNotificationURL(const platform::Url& url) {
  return writtenScheme(url) == "vmsg";
}

bool VZANotification::isVuDozNotificationURL(const platform::Url& url) {
  return writtenScheme(url) == "vudoz";
}

bool VZANotification::isNotificationURL(const platform::Url& url) {
  return isVMSGNotificationURL(url) || isVuDozNotificationURL(url);
}

std::optional<VZANotification> VZANotification::notificationFromURL(const platform::Url& url) {
  // A page is outside code: whatever goes wrong reading its URL costs that command only.
  try {
    return parse(url);
  } catch (...) {
    return std::nullopt;
  }
}

std::string VZANotification::description() const {
  return fmt::format(
      "VZANotification<{}>: name:{} parameters:{}", static_cast<const void*>(this), name_,
      parameters_ ? platform::description(platform::Value(*parameters_)) : std::string("(null)"));
}

}  // namespace tidora
