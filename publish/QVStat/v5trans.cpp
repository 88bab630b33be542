/*
 * Packs a list of text items into one gzip-compressed POST to the statistics host that fits the
 * device's first language. upload() picks the host role, asks isConnectedToHost() about the bare
 * host name, and only then joins, compresses and sends the items. The reachability function fixed
 * at construction is the only state, so a caller can replace the platform's answer with its own.
 */
#include "publish/QVStat/v5trans.h"

#include <utility>

#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Reachability.h"
#include "publish/QVStat/V5Hosts.h"
#include "publish/QVStat/ZNV5Log.h"
#include "publish/ZNCommon/Extensions/NSData+ZNGzip.h"

namespace tidora {

namespace {

constexpr double kTimeoutSeconds = 10.0;

bool prefersChinese() {
  const platform::Value languages = platform::UserDefaults::standard().object("AppleLanguages");
  // A missing value, an empty list or a value that is not a list yields no string here and so
  // counts as not Chinese.
  const auto first = languages[0].asString();
  return first && first->starts_with("zh-");
}

}  // namespace

v5trans::v5trans()
    : reachability_([](const std::string&) {
        return platform::Reachability::currentReachabilityStatus() !=
               platform::NetworkStatus::NotReachable;
      }) {}

v5trans::v5trans(HostReachability reachability) : reachability_(std::move(reachability)) {}

bool v5trans::isConnectedToHost(const std::string& host) const {
  znv5Log("isConnectedToHost " + host);
  // The first test matters: calling an empty std::function throws.
  return reachability_ && reachability_(host);
}

int64_t v5trans::upload(const std::vector<std::string>& items) const {
  const auto role = prefersChinese() ? kV5StatisticsRole : kV5StatisticsIntlRole;
  const auto url = v5RootUrl(role);
  znv5Log("isConnectedToHost");
  const std::string host = url ? v5HostName(*url) : std::string();
  // Comes before the check for items, so an unreachable host answers -1 even when there is nothing
  // to send.
  if (host.empty() || !isConnectedToHost(host)) return -1;
  if (items.empty()) return 0;

  std::string text;
  for (const auto& item : items) {
    text += item;
    text += '\n';
  }
  znv5Log("dataByGzip");
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  auto zipped = dataByGzip({bytes, text.size()});
  znv5Log("after dataByGzip");
  if (!zipped) return 0;

  auto request = platform::HttpRequest::post(*url, std::move(*zipped), "application/octet-stream");
  request.timeoutSeconds = kTimeoutSeconds;
  platform::HttpClient::sendSync(request);
  return static_cast<int64_t>(text.size());
}

}  // namespace tidora
