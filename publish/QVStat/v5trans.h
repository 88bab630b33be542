// The oldest text upload: lines of the caller's own making, gzip-compressed and POSTed to the
// older statistics host of the device's language, after a reachability check of that host.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tidora {

class v5trans {
 public:
  // Whether `host` (a host name, without scheme or port) can be reached.
  using HostReachability = std::function<bool(const std::string& host)>;

  // Asks the platform's reachability (platform::Reachability).
  v5trans();
  // Asks `reachability` instead; an empty one counts every host unreachable.
  explicit v5trans(HostReachability reachability);

  // Logs "isConnectedToHost <host>" and answers whether the reachability says `host` can be
  // reached. Any thread.
  bool isConnectedToHost(const std::string& host) const;

  // Sends `items`, each followed by "\n", as one gzip-compressed POST to the root of the host
  // role kV5StatisticsRole when the first entry of the user default "AppleLanguages" begins
  // with "zh-", else kV5StatisticsIntlRole. Answers -1 when the role has no host or the host
  // is unreachable, 0 for no items and when compression fails (nothing is sent then), otherwise
  // the byte length of the uncompressed text, whatever the server answers. Blocks for up to the
  // 10-second time-out; any thread but the main one.
  int64_t upload(const std::vector<std::string>& items) const;

 private:
  HostReachability reachability_;
};

}  // namespace tidora
