/*
 * Builds a Natter message from a share payload and hands it to the Natter app. sendToNatter first
 * checks that the app can take it, has messageRequest build the request, sends it, and reports a
 * status through the callback before returning. It is static and keeps no state, so the timeline
 * operation uses it with its own scene, link and log text.
 */
#include "publish/ZNShare/ZNShareNatterOperation.h"

#include "platform/foundation/SystemLog.h"
#include "publish/ZNShare/SDK/Natter/NTApi.h"
#include "publish/ZNShare/SDK/Natter/NTBaseReq.h"
#include "publish/ZNShare/SDK/Natter/NTMediaMessage.h"

namespace tidora {

namespace {

constexpr int kStatusSent = 0;
constexpr int kStatusRefused = 2;
constexpr int kStatusNoChatApp = 5;

}  // namespace

std::shared_ptr<ZNShareNatterOperation> ZNShareNatterOperation::create() {
  return std::shared_ptr<ZNShareNatterOperation>(new ZNShareNatterOperation());
}

void ZNShareNatterOperation::shareWithData(
    const ZNShareData& data, const std::shared_ptr<platform::ui::ViewController>& /*controller*/,
    ZNShareOperationCallback callback, std::shared_ptr<void> tag) {
  sendToNatter(data, kScene, std::string(), kNotInstalledLog, callback, tag);
}

std::shared_ptr<SendMessageToNTReq> ZNShareNatterOperation::messageRequest(
    const ZNShareData& data, int32_t scene, const std::string& linkWithoutUrl) {
  auto message = NTMediaMessage::message();
  // An empty text is one the payload does not have: the message then carries none.
  if (!data.title.empty()) message->setTitle(data.title);
  if (!data.body.empty()) message->setDescription(data.body);
  // The full image stands in for a missing thumbnail; with neither, null is passed.
  message->setThumbImage(data.thumbImage ? data.thumbImage : data.image);
  // A message carries one media object, and image data wins: a payload with both image data and a
  // url is sent without the url.
  if (!data.imageData.empty()) {
    auto object = NTImageObject::object();
    object->setImageData(data.imageData);
    message->setMediaObject(object);
  } else {
    std::string link;
    if (data.useNTOfficialWebSiteURL) {
      // The official address comes first here, even when the payload has a url of its own.
      link = data.urlOfficialWebSite.empty() ? data.url : data.urlOfficialWebSite;
    } else {
      // The only place the caller's substitute link is used: url "u" gives "u", an empty url gives
      // linkWithoutUrl, which is itself empty for a plain Natter share.
      link = data.url.empty() ? linkWithoutUrl : data.url;
    }
    auto object = NTAppExtendObject::object();
    object->setUrl(std::move(link));
    message->setMediaObject(object);
  }
  auto request = std::make_shared<SendMessageToNTReq>();
  request->setBText(false);
  request->setMessage(message);
  request->setScene(scene);
  return request;
}

void ZNShareNatterOperation::sendToNatter(const ZNShareData& data, int32_t scene,
                                          const std::string& linkWithoutUrl,
                                          const char* notInstalledLog,
                                          const ZNShareOperationCallback& callback,
                                          const std::shared_ptr<void>& tag) {
  // A missing app and one too old for the API end alike, with status 5 and the caller's log line,
  // and no request is built.
  if (!NTApi::isNTAppInstalled() || !NTApi::isNTAppSupportApi()) {
    if (callback) callback(kStatusNoChatApp, tag);
    platform::SystemLog::write(notInstalledLog);
    return;
  }
  const bool handedOver = NTApi::sendReq(messageRequest(data, scene, linkWithoutUrl));
  // Status 0 says only that sendReq accepted the request, not that the user went on to post it.
  if (callback) callback(handedOver ? kStatusSent : kStatusRefused, tag);
}

}  // namespace tidora
