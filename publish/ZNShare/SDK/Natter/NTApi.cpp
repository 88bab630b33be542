/*
 * Carries messages between this app and the chat app. An outgoing request or response is filled
 * into an NTCommunicateData, stored under the registered app id, and the chat app is then opened
 * by URL; an incoming URL leads to stored data whose command picks the delegate call. Both
 * directions share one process-wide state, so registerApp has to come first.
 */
#include "publish/ZNShare/SDK/Natter/NTApi.h"

#include <fmt/format.h>

#include <string_view>

#include "platform/foundation/NotificationCenter.h"
#include "platform/net/HostRoles.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationNotifications.h"
#include "publish/ZNShare/SDK/Natter/NTApiRegister.h"
#include "publish/ZNShare/SDK/Natter/NTCommunicate.h"
#include "publish/ZNShare/SDK/Natter/NTCommunicateData.h"
#include "publish/ZNShare/SDK/Natter/NatterApiUtil.h"

namespace tidora {
namespace {

struct Slots {
  std::optional<std::string> appId;
  // Set from the last message handleOpenURL read and put into the next outgoing one; storing that
  // message or calling openNTApp clears it.
  std::optional<std::string> conversationAccount;
  // Waits for the app's return to the front after a send replaced the user's pasteboard.
  platform::ObserverToken putBack;
};

Slots& slots() {
  static Slots state;
  return state;
}

// A send from system version 7 replaced what the user had copied. The chat app's answer comes
// back on a URL before the app is active again, so by the activation the answer has been read
// and the user's items can go back (unless the user copied something since).
void putTheUsersItemsBackOnReturn() {
  Slots& state = slots();
  // With nothing kept there is nothing to put back, and an observer still waiting from an earlier
  // send also serves this one.
  if (!NTCommunicate::hasKeptGeneralPasteboardItems() || state.putBack.isActive()) return;
  state.putBack = platform::NotificationCenter::defaultCenter().addObserver(
      platform::ui::kApplicationDidBecomeActiveNotification, nullptr, [](const auto&) {
        NTCommunicate::restoreKeptGeneralPasteboardItems();
        // Makes the observer fire once; until it is removed, isActive() stays true and a later
        // send would not register a new one.
        slots().putBack.remove();
      });
}

// The steps a request and a response share once their wire object is filled: stored for the
// app id, the conversation over, the chat app opened on `path`.
bool storeAndOpen(const std::shared_ptr<NTCommunicateData>& data, const char* path) {
  Slots& state = slots();
  // A failed store returns before the account is cleared, so a retry still carries it. Once
  // stored, the account is gone even if the chat app then does not open.
  if (!NTCommunicate::setAppCommunicateData(data, state.appId)) return false;
  state.conversationAccount.reset();
  putTheUsersItemsBackOnReturn();
  const auto url = NatterApiUtil::getNatterUrl(state.appId, path);
  if (!url) return false;
  return platform::ui::Application::shared().openURL(*url);
}

}  // namespace

bool NTApi::registerApp(const std::optional<std::string>& appId) {
  return registerApp(appId, std::nullopt);
}

bool NTApi::registerApp(const std::optional<std::string>& appId,
                        const std::optional<std::string>& description) {
  if (!appId) return false;
  // Kept before the record is written, so the id stays in force even when the registration below
  // answers false.
  slots().appId = appId;
  return NTApiRegister::registerApp(appId, description);
}

std::optional<std::string> NTApi::registeredAppId() {
  return slots().appId;
}

bool NTApi::isNTAppInstalled() {
  const auto url = NatterApiUtil::getNatterUrl(slots().appId);
  return url && platform::ui::Application::shared().canOpenURL(*url);
}

bool NTApi::isNTAppSupportApi() {
  return NatterApiUtil::isNTAppSupportApi();
}

std::string NTApi::getNTAppInstallUrl() {
  // The store's host is configuration, as for the app's own store links.
  constexpr std::string_view kPage = "cn/app/natter/id1000000042?mt=8";
  if (auto url = platform::HostRoles::shared().url(platform::HostRoles::kAppStore, kPage)) {
    return *url;
  }
  return fmt::format("https://appstore.tidora.invalid/{}", kPage);
}

std::string NTApi::getApiVersion() {
  return NTCommunicateData::kSdkVersion;
}

bool NTApi::openNTApp() {
  slots().conversationAccount.reset();
  const auto url = NatterApiUtil::getNatterUrl(slots().appId);
  return url && platform::ui::Application::shared().openURL(*url);
}

std::map<std::string, std::string> NTApi::parseURLParams(const std::string& query) {
  std::map<std::string, std::string> params;
  size_t start = 0;
  // The "<=" lets an empty last component through: "a=1&" gives "a" and an empty key, and an empty
  // query gives just the empty key. Setting start to end + 1 then passes the size and ends the
  // loop.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string component = query.substr(start, end - start);
    const size_t equals = component.find('=');
    if (equals == std::string::npos) {
      params[component] = "";
    } else {
      // In "a=b=c" the first "=" is at 1 and the second at 3, so the value is the one character
      // "b" and the rest is dropped.
      const size_t second = component.find('=', equals + 1);
      params[component.substr(0, equals)] =
          component.substr(equals + 1, second == std::string::npos ? std::string::npos
                                                                   : second - equals - 1);
    }
    start = end + 1;
  }
  return params;
}

bool NTApi::handleOpenURL(const std::string& url, NTApiDelegate* delegate) {
  if (!delegate) return false;
  Slots& state = slots();
  // Comes before the pasteboard is read, because reading empties it: a URL that is not for this
  // app must not use up a waiting message.
  if (!NatterApiUtil::isAppOpenUrl(url, state.appId)) return false;
  const auto data = NTCommunicate::appCommunicateDataForAppID(state.appId);
  if (!data) return false;
  // Taken before the command is looked at, so the next send carries this account even if the
  // message is then refused or its command is not handled here.
  state.conversationAccount = data->conversationAccount();
  switch (data->command()) {
    case NTCommunicateData::kCommandMediaMessage: {
      // The cast gives null for a missing request as well as for one of another kind, so the
      // delegate gets only the type that belongs to the command.
      auto request = std::dynamic_pointer_cast<ShowMessageFromNTReq>(data->DataToReq());
      if (!request) return false;
      delegate->onReq(request);
      return true;
    }
    case NTCommunicateData::kCommandGetMessageReq: {
      auto request = std::dynamic_pointer_cast<GetMessageFromNTReq>(data->DataToReq());
      if (!request) return false;
      delegate->onReq(request);
      return true;
    }
    case NTCommunicateData::kCommandLaunchReq: {
      auto request = std::dynamic_pointer_cast<LaunchFromNTReq>(data->DataToReq());
      if (!request) return false;
      delegate->onReq(request);
      return true;
    }
    case NTCommunicateData::kCommandSendMessageAnswer:
    case NTCommunicateData::kCommandSendMessageResp: {
      auto response = std::dynamic_pointer_cast<SendMessageToNTResp>(data->DataToResp());
      if (!response) return false;
      delegate->onResp(response);
      return true;
    }
    // Other commands count as handled, though the delegate is not called.
    default:
      return true;
  }
}

bool NTApi::sendReq(const std::shared_ptr<NTBaseReq>& request) {
  if (!request) return false;
  auto data = std::make_shared<NTCommunicateData>();
  data->setConversationAccount(slots().conversationAccount);
  // A refusal ends here, before the pasteboard is touched, and leaves the conversation account in
  // place for another try.
  if (!data->ReqToData(request)) return false;
  return storeAndOpen(data, "sendreq/?");
}

bool NTApi::sendResp(const std::shared_ptr<NTBaseResp>& response) {
  if (!response) return false;
  auto data = std::make_shared<NTCommunicateData>();
  data->setConversationAccount(slots().conversationAccount);
  data->setReturnFromApp(true);
  data->setResult(response->errCode());
  if (!data->RespToData(response)) return false;
  return storeAndOpen(data, "sendresp/?");
}

void NTApi::resetForTesting() {
  Slots& state = slots();
  state.appId.reset();
  state.conversationAccount.reset();
  state.putBack.remove();
}

}  // namespace tidora
