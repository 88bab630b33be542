// The chat app's client, as far as the app's launch reaches it. Its state lives in process-wide
// slots touched on the main thread only.
#pragma once

#include <optional>
#include <string>

namespace tidora {

class NTApi {
 public:
  NTApi() = delete;

  // Keeps `appId` for the life of the process (replacing an earlier one) and registers the app
  // with the chat app. Publishing the registration record to the chat app is not built yet, so
  // the answer is NO, which the launch ignores. nil: NO and nothing kept. Main thread.
  static bool registerApp(const std::optional<std::string>& appId);

  // The id last given to registerApp; nullopt before any. Main thread.
  static std::optional<std::string> registeredAppId();
};

}  // namespace tidora
