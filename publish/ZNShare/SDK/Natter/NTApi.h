// The chat app's client: registers the app with the chat app, probes for it, and hands it
// messages through a pasteboard and a URL of its scheme; the chat app answers the same way, on
// a URL whose scheme is the app id. Class-level only: the registered app id and the
// conversation account live in process-wide slots. Main thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "publish/ZNShare/SDK/Natter/NTBaseReq.h"
#include "publish/ZNShare/SDK/Natter/NTBaseResp.h"

namespace tidora {

// What the chat app asks of the app and how it answers; both optional (the defaults do
// nothing).
class NTApiDelegate {
 public:
  virtual ~NTApiDelegate() = default;
  virtual void onReq(const std::shared_ptr<NTBaseReq>& request) {}
  virtual void onResp(const std::shared_ptr<NTBaseResp>& response) {}
};

class NTApi {
 public:
  NTApi() = delete;

  // Keeps `appId` for the life of the process (replacing an earlier one) and writes the app's
  // registration record for the chat app; the record's answer. nil: false and nothing kept.
  static bool registerApp(const std::optional<std::string>& appId);
  static bool registerApp(const std::optional<std::string>& appId,
                          const std::optional<std::string>& description);
  // The id last given to registerApp; nullopt before any.
  static std::optional<std::string> registeredAppId();

  // Whether the chat app takes this app's URL ("natter://app/<app id>/"); false before
  // registration, without asking the system.
  static bool isNTAppInstalled();
  // Whether the chat app's scheme opens at all.
  static bool isNTAppSupportApi();
  // The chat app's page in the app store.
  static std::string getNTAppInstallUrl();
  // "2.7.5".
  static std::string getApiVersion();
  // Opens the chat app (forgetting the conversation account); false before registration or
  // when it does not open.
  static bool openNTApp();

  // "a=1&b=2" as a dictionary: the text before a component's first "=" is the key, up to a
  // second "=" (or the end) the value; a component without "=" is a key with the empty value.
  // No percent-decoding; later duplicates win.
  static std::map<std::string, std::string> parseURLParams(const std::string& query);

  // A URL the chat app opened the app with: its message is read from the pasteboard (which is
  // emptied) and handed to `delegate` by its command. False without a delegate, for a URL of
  // another app id, when no message is there, or when the message is not the kind its command
  // names; true otherwise, whether or not the delegate took it.
  static bool handleOpenURL(const std::string& url, NTApiDelegate* delegate);

  // Stores the request for the chat app and opens the chat app on it. False when the request
  // breaks a limit (nothing stored or opened), before registration, or when the chat app does
  // not open (the message then stays on the pasteboard).
  static bool sendReq(const std::shared_ptr<NTBaseReq>& request);
  // The same for an answer to the chat app's request.
  static bool sendResp(const std::shared_ptr<NTBaseResp>& response);

  // Forgets the app id, the conversation account and a pending put-back of the user's
  // pasteboard (tests).
  static void resetForTesting();
};

}  // namespace tidora
