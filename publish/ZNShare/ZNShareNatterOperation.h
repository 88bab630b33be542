// "Natter": hands the payload to the Natter app as a message for a chat (scene 0). The answer
// only says whether the request was handed over; nothing comes back from the chat app.
//
// Main thread only. Made with create().
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "publish/ZNShare/ZNShareOperation.h"

namespace tidora {

class SendMessageToNTReq;

class ZNShareNatterOperation : public ZNShareOperationBase {
 public:
  static constexpr const char* kName = "Natter";
  static constexpr int32_t kScene = 0;
  static constexpr const char* kNotInstalledLog = "natter is not installed!";

  static std::shared_ptr<ZNShareNatterOperation> create();

  std::optional<std::string> getOperationName() const override { return kName; }
  // Calls back inside this call: 5 (and the log line) when the chat app is missing or too old
  // for the client; otherwise 0 when the client handed the message over, 2 when it refused.
  // `controller` is not used.
  void shareWithData(const ZNShareData& data,
                     const std::shared_ptr<platform::ui::ViewController>& controller,
                     ZNShareOperationCallback callback, std::shared_ptr<void> tag) override;

  // The request both chat-app operations send for `data` to `scene`: the title, the body as the
  // description, the thumbnail (thumbImage, else image); the picture's bytes when imageData is
  // not empty, else an app-extend object whose link is, with useNTOfficialWebSiteURL,
  // urlOfficialWebSite (url when empty), otherwise url, or `linkWithoutUrl` when url is empty.
  // Pure.
  static std::shared_ptr<SendMessageToNTReq> messageRequest(const ZNShareData& data, int32_t scene,
                                                            const std::string& linkWithoutUrl);
  // The hand-over both share: 5 with `notInstalledLog` written to the system log when the chat
  // app cannot take it, else sendReq's answer as 0 or 2, given to `callback` (if any) with `tag`.
  static void sendToNatter(const ZNShareData& data, int32_t scene,
                           const std::string& linkWithoutUrl, const char* notInstalledLog,
                           const ZNShareOperationCallback& callback,
                           const std::shared_ptr<void>& tag);

 protected:
  ZNShareNatterOperation() = default;
};

}  // namespace tidora
