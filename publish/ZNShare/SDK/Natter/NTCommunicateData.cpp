/*
 * Turns requests, responses and messages of the chat-app exchange into a string-keyed dictionary,
 * and reads such a dictionary back. On the way out, ReqToData and RespToData pick a command,
 * initCommonField starts a fresh dictionary, and the Make methods test limits and add fields to
 * it. On the way in, the constructor reads the common fields and keeps the dictionary, from which
 * the reading methods pick their values on demand, each checking the command first. Media objects
 * pass through a flat record both ways, so flatten and mediaObjectFrom must agree on type codes.
 * The media bytes live in the dictionary or in fileData_, depending on the system version.
 */
#include "publish/ZNShare/SDK/Natter/NTCommunicateData.h"

#include <charconv>
#include <span>

#include "platform/foundation/Strings.h"
#include "platform/ui/Image.h"
#include "publish/ZNShare/SDK/Natter/NatterApiUtil.h"

namespace tidora {
namespace {

using platform::Data;
using platform::Value;

// Decimal text as the other side writes it ("%u", "%d"): digits only (a sign for signed types),
// nothing around them, within the type's range.
template <typename T>
std::optional<T> decimal(const Value& value) {
  const std::string* text = value.stringPtr();
  // from_chars alone would stop at the first non-digit and still report success, so the end is
  // compared too: "12a" stops at "a" and is refused. For uint32_t, "4294967296" is one above the
  // range and gives an error, and "-1" is refused because a sign is no digit there.
  if (text == nullptr || text->empty()) return std::nullopt;
  T number{};
  const char* end = text->data() + text->size();
  auto [stop, error] = std::from_chars(text->data(), end, number);
  if (error != std::errc() || stop != end) return std::nullopt;
  return number;
}

// A missing text is never too long, and a text of exactly the limit passes. A character outside
// the basic plane counts as two units, so 256 emoji of that sort fill a title of 512.
bool longerThan(const std::optional<std::string>& text, size_t limit) {
  return text && platform::utf16Length(*text) > limit;
}

// As with text, missing data passes and the limit itself is still allowed.
bool largerThan(const std::optional<Data>& data, size_t limit) {
  return data && data->size() > limit;
}

bool hasText(const std::optional<std::string>& text) {
  return text && !text->empty();
}

bool hasBytes(const std::optional<Data>& data) {
  return data && !data->empty();
}

// The test is a real decode: bytes count as an image when the platform can build one from them,
// whatever format they claim.
bool isImage(const Data& data) {
  return platform::ui::Image::withData(std::span<const uint8_t>(data.data(), data.size())) !=
         nullptr;
}

// The media object's type code and fields under the keys they travel with; nullopt for an
// object of none of the seven kinds. A subclass travels as the kind it extends.
std::optional<NTMediaInternalMessage> flatten(const NTMediaObject* object) {
  // Several kinds share one key: the main address of an image, a song, a video, a page or an
  // app-extend object all becomes mediaUrl, so only objectType tells the reader what it was. The
  // codes must match the cases of mediaObjectFrom. Fields a kind lacks stay unset and are later
  // left out of the dictionary.
  NTMediaInternalMessage flat;
  if (auto* image = dynamic_cast<const NTImageObject*>(object)) {
    flat.objectType = 2;
    flat.mediaUrl = image->imageUrl();
    flat.fileData = image->imageData();
  } else if (auto* music = dynamic_cast<const NTMusicObject*>(object)) {
    flat.objectType = 3;
    flat.mediaUrl = music->musicUrl();
    flat.mediaLowBandUrl = music->musicLowBandUrl();
    flat.mediaDataUrl = music->musicDataUrl();
    flat.mediaLowBandDataUrl = music->musicLowBandDataUrl();
  } else if (auto* video = dynamic_cast<const NTVideoObject*>(object)) {
    flat.objectType = 4;
    flat.mediaUrl = video->videoUrl();
    flat.mediaLowBandUrl = video->videoLowBandUrl();
  } else if (auto* page = dynamic_cast<const NTWebpageObject*>(object)) {
    flat.objectType = 5;
    flat.mediaUrl = page->webpageUrl();
  } else if (auto* file = dynamic_cast<const NTFileObject*>(object)) {
    flat.objectType = 6;
    flat.fileExt = file->fileExtension();
    flat.fileData = file->fileData();
  } else if (auto* extend = dynamic_cast<const NTAppExtendObject*>(object)) {
    flat.objectType = 7;
    flat.mediaUrl = extend->url();
    flat.extInfo = extend->extInfo();
    flat.fileData = extend->fileData();
  } else if (auto* emoticon = dynamic_cast<const NTEmoticonObject*>(object)) {
    flat.objectType = 8;
    flat.fileData = emoticon->emoticonData();
  } else {
    return std::nullopt;
  }
  return flat;
}

// The media object of the flat record's type; null for a type code outside 2 to 8.
std::shared_ptr<NTMediaObject> mediaObjectFrom(const NTMediaInternalMessage& flat) {
  // The inverse of flatten: each case reads back exactly the fields that flatten fills for that
  // code. A new kind needs a branch in both, or it could be sent but not read.
  switch (flat.objectType) {
    case 2: {
      auto image = NTImageObject::object();
      image->setImageUrl(flat.mediaUrl);
      image->setImageData(flat.fileData);
      return image;
    }
    case 3: {
      auto music = NTMusicObject::object();
      music->setMusicUrl(flat.mediaUrl);
      music->setMusicLowBandUrl(flat.mediaLowBandUrl);
      music->setMusicDataUrl(flat.mediaDataUrl);
      music->setMusicLowBandDataUrl(flat.mediaLowBandDataUrl);
      return music;
    }
    case 4: {
      auto video = NTVideoObject::object();
      video->setVideoUrl(flat.mediaUrl);
      video->setVideoLowBandUrl(flat.mediaLowBandUrl);
      return video;
    }
    case 5: {
      auto page = NTWebpageObject::object();
      page->setWebpageUrl(flat.mediaUrl);
      return page;
    }
    case 6: {
      auto file = NTFileObject::object();
      file->setFileExtension(flat.fileExt);
      file->setFileData(flat.fileData);
      return file;
    }
    case 7: {
      auto extend = NTAppExtendObject::object();
      extend->setUrl(flat.mediaUrl);
      extend->setExtInfo(flat.extInfo);
      extend->setFileData(flat.fileData);
      return extend;
    }
    case 8: {
      auto emoticon = NTEmoticonObject::object();
      emoticon->setEmoticonData(flat.fileData);
      return emoticon;
    }
    default:
      return nullptr;
  }
}

// The limits of a media object's fields: something to show (the primary URL, bytes or extra
// information), and no field above its size.
bool keepsObjectLimits(const NTMediaInternalMessage& flat) {
  using Wire = NTCommunicateData;
  // The low-band and data addresses do not count as something to show. Music with only a data URL
  // is refused, while an app-extend object with nothing but extInfo passes.
  if (!hasText(flat.mediaUrl) && !hasBytes(flat.fileData) && !hasText(flat.extInfo)) return false;
  for (const auto* url :
       {&flat.mediaUrl, &flat.mediaLowBandUrl, &flat.mediaDataUrl, &flat.mediaLowBandDataUrl}) {
    if (longerThan(*url, Wire::kMaxUrlLength)) return false;
  }
  // File data may be exactly 10485760 bytes (10 MiB); one byte more is refused.
  return !longerThan(flat.extInfo, Wire::kMaxExtInfoLength) &&
         !longerThan(flat.fileExt, Wire::kMaxFileExtLength) &&
         !largerThan(flat.fileData, Wire::kMaxFileDataSize);
}

// The limits of a message's own fields, but for the thumbnail's decoding, which only the
// sending side tests.
bool keepsMessageSizeLimits(const std::optional<std::string>& title,
                            const std::optional<std::string>& description,
                            const std::optional<Data>& thumbData,
                            const std::optional<std::string>& tagName) {
  using Wire = NTCommunicateData;
  return !longerThan(title, Wire::kMaxTitleLength) &&
         !longerThan(description, Wire::kMaxDescriptionLength) &&
         !largerThan(thumbData, Wire::kMaxThumbDataSize) &&
         !longerThan(tagName, Wire::kMaxTagNameLength);
}

}  // namespace

// The result starts at 0 here, not at the member default of 1, so an incoming message whose
// "result" is missing or unreadable counts as result 0. The bytes that travel beside the
// dictionary are not part of it; before system version 7 they have to be handed over with
// setFileData before the media readers are called.
NTCommunicateData::NTCommunicateData(const Value::Dictionary& dictionary) : result_(0) {
  const Value message(dictionary);
  const std::optional<uint32_t> command = decimal<uint32_t>(message["command"]);
  // Leaving before dictionary_ is set is what keeps the object empty: the reading methods all see
  // either no dictionary or command 0 and answer null.
  if (!command) return;
  command_ = *command;
  conversationAccount_ = message["account"].asString();
  const std::optional<std::string> returnFromApp = message["returnFromApp"].asString();
  // A missing flag counts as an answer to a request. When the text is there, only "1" means true,
  // so "0" and "true" both give false.
  returnFromApp_ = !returnFromApp || *returnFromApp == "1";
  openID_ = message["openID"].asString();
  sdkVer_ = message["sdkver"].asString();
  if (auto result = decimal<int32_t>(message["result"])) result_ = *result;
  if (auto scene = decimal<int32_t>(message["scene"])) scene_ = *scene;
  dictionary_ = dictionary;
}

// Replaces a value already under the key. The dictionary must have been started by initCommonField
// or the constructor, since an empty optional is dereferenced otherwise.
void NTCommunicateData::put(const char* key, Value value) {
  (*dictionary_)[key] = std::move(value);
}

// An unset value writes no key at all, which the reader sees as missing; a set but empty text is
// written and reads back as empty.
void NTCommunicateData::putIfSet(const char* key, const std::optional<std::string>& value) {
  if (value) put(key, *value);
}

void NTCommunicateData::putIfSet(const char* key, const std::optional<Data>& value) {
  if (value) put(key, *value);
}

// From version 7 on, unset bytes leave the dictionary as it is; before that, they clear whatever
// fileData_ held.
void NTCommunicateData::putBytes(const std::optional<Data>& bytes) {
  if (NatterApiUtil::isiOS7plus()) {
    putIfSet("fileData", bytes);
  } else {
    fileData_ = bytes;
  }
}

std::optional<Data> NTCommunicateData::incomingBytes() const {
  return NatterApiUtil::isiOS7plus() ? data("fileData") : fileData_;
}

std::optional<std::string> NTCommunicateData::text(const char* key) const {
  if (!dictionary_) return std::nullopt;
  auto it = dictionary_->find(key);
  return it == dictionary_->end() ? std::nullopt : it->second.asString();
}

std::optional<Data> NTCommunicateData::data(const char* key) const {
  if (!dictionary_) return std::nullopt;
  auto it = dictionary_->find(key);
  return it == dictionary_->end() ? std::nullopt : it->second.asData();
}

// Any decimal number that fits 32 bits is returned. Turning down codes outside 2 to 8 is left to
// mediaObjectFrom.
std::optional<uint32_t> NTCommunicateData::objectType() const {
  if (!dictionary_ || command_ != kCommandMediaMessage) return std::nullopt;
  auto it = dictionary_->find("objectType");
  if (it == dictionary_->end()) return std::nullopt;
  return decimal<uint32_t>(it->second);
}

// The account, the result and the returnFromApp flag are copied as they stand now, so their
// setters must be called first; a later call changes the object but not the dictionary. On an
// otherwise untouched object this writes "result" as "1" and "returnFromApp" as "0". The version
// written is the constant, not sdkVer_.
void NTCommunicateData::initCommonField(uint32_t command) {
  command_ = command;
  // Drops every key of an earlier dictionary, so nothing of a previous message leaks into this
  // one. It also means that message fields can only be added after this call.
  dictionary_.emplace();
  put("command", std::to_string(command));
  put("returnFromApp", returnFromApp_ ? "1" : "0");
  put("result", std::to_string(result_));
  putIfSet("account", conversationAccount_);
  put("sdkver", kSdkVersion);
}

bool NTCommunicateData::MakeCommand(uint32_t command) {
  initCommonField(command);
  return true;
}

std::optional<NTAuthInternal> NTCommunicateData::authRequest() const {
  if (!dictionary_ || command_ != kCommandAuthRequest) return std::nullopt;
  NTAuthInternal auth{text("scope"), text("state")};
  // The scope is required but may be empty; the state may be missing, as longerThan lets an unset
  // text through.
  if (!auth.scope || longerThan(auth.scope, kMaxAuthFieldLength) ||
      longerThan(auth.state, kMaxAuthFieldLength)) {
    return std::nullopt;
  }
  return auth;
}

std::optional<std::string> NTCommunicateData::textMessage() const {
  if (!dictionary_ || command_ != kCommandTextMessage) return std::nullopt;
  std::optional<std::string> title = text("title");
  if (longerThan(title, kMaxTextLength)) return std::nullopt;
  return title;
}

// Needs a dictionary already started, as MakeContent does. An empty text is refused here, though
// textMessage accepts an empty "title" from the other side.
bool NTCommunicateData::MakeTextMessage(const std::optional<std::string>& message) {
  if (!hasText(message) || longerThan(message, kMaxTextLength)) return false;
  put("title", *message);
  return true;
}

std::shared_ptr<NTMediaInternalMessage> NTCommunicateData::mediaInternalMessage() const {
  const std::optional<uint32_t> type = objectType();
  if (!type) return nullptr;
  auto flat = NTMediaInternalMessage::message();
  flat->title = text("title");
  flat->description = text("description");
  flat->thumbData = data("thumbData");
  flat->mediaTagName = text("mediaTagName");
  flat->objectType = *type;
  flat->mediaUrl = text("mediaUrl");
  flat->mediaLowBandUrl = text("mediaLowBandUrl");
  flat->mediaDataUrl = text("mediaDataUrl");
  flat->mediaLowBandDataUrl = text("mediaLowBandDataUrl");
  flat->extInfo = text("extInfo");
  flat->fileExt = text("fileExt");
  flat->fileData = incomingBytes();
  // Any broken limit discards the whole record, not just the field concerned. The thumbnail is
  // measured but not decoded.
  if (!keepsMessageSizeLimits(flat->title, flat->description, flat->thumbData,
                              flat->mediaTagName) ||
      !keepsObjectLimits(*flat)) {
    return nullptr;
  }
  return flat;
}

// Only the object's fields go through the flat record; title, description, thumbnail and tag are
// read straight into the message.
std::shared_ptr<NTMediaMessage> NTCommunicateData::mediaMessage() const {
  const std::optional<uint32_t> type = objectType();
  if (!type) return nullptr;
  NTMediaInternalMessage flat;
  flat.objectType = *type;
  flat.mediaUrl = text("mediaUrl");
  flat.mediaLowBandUrl = text("mediaLowBandUrl");
  flat.mediaDataUrl = text("mediaDataUrl");
  flat.mediaLowBandDataUrl = text("mediaLowBandDataUrl");
  flat.extInfo = text("extInfo");
  flat.fileExt = text("fileExt");
  flat.fileData = incomingBytes();
  std::shared_ptr<NTMediaObject> object = mediaObjectFrom(flat);
  if (!object) return nullptr;
  auto message = NTMediaMessage::message();
  message->setTitle(text("title"));
  message->setDescription(text("description"));
  message->setThumbData(data("thumbData"));
  message->setMediaTagName(text("mediaTagName"));
  message->setMediaObject(std::move(object));
  return message;
}

bool NTCommunicateData::MakeLinkObject(const std::shared_ptr<NTMediaObject>& object) {
  if (!object) return false;
  const std::optional<NTMediaInternalMessage> flat = flatten(object.get());
  // The limits are tested before the first write, so a refused object adds no keys of its own.
  // Fields that MakeMediaMessage wrote earlier are still in the dictionary.
  if (!flat || !keepsObjectLimits(*flat)) return false;
  put("objectType", std::to_string(flat->objectType));
  putIfSet("mediaUrl", flat->mediaUrl);
  putIfSet("mediaLowBandUrl", flat->mediaLowBandUrl);
  putIfSet("mediaDataUrl", flat->mediaDataUrl);
  putIfSet("mediaLowBandDataUrl", flat->mediaLowBandDataUrl);
  putIfSet("extInfo", flat->extInfo);
  putIfSet("fileExt", flat->fileExt);
  putBytes(flat->fileData);
  return true;
}

bool NTCommunicateData::MakeMediaMessage(const std::shared_ptr<NTMediaMessage>& message) {
  if (!message) return false;
  const std::optional<Data>& thumb = message->thumbData();
  // The decode comes last, so it runs only on a thumbnail of at most 32768 bytes. Having no
  // thumbnail is allowed.
  if (!keepsMessageSizeLimits(message->title(), message->description(), thumb,
                              message->mediaTagName()) ||
      (thumb && !isImage(*thumb))) {
    return false;
  }
  putIfSet("title", message->title());
  putIfSet("description", message->description());
  putIfSet("thumbData", thumb);
  putIfSet("mediaTagName", message->mediaTagName());
  return MakeLinkObject(message->mediaObject());
}

bool NTCommunicateData::MakeMediaInternalMessage(
    const std::shared_ptr<NTMediaInternalMessage>& message) {
  if (!message) return false;
  // A dictionary that exists is added to, with its command and common fields kept; ReqToData
  // relies on this after starting its own.
  if (!dictionary_) initCommonField(kCommandMediaMessage);
  putIfSet("title", message->title);
  putIfSet("description", message->description);
  putIfSet("thumbData", message->thumbData);
  put("objectType", std::to_string(message->objectType));
  putIfSet("mediaTagName", message->mediaTagName);
  putIfSet("mediaUrl", message->mediaUrl);
  putIfSet("mediaLowBandUrl", message->mediaLowBandUrl);
  putIfSet("mediaDataUrl", message->mediaDataUrl);
  putIfSet("mediaLowBandDataUrl", message->mediaLowBandDataUrl);
  putIfSet("extInfo", message->extInfo);
  putIfSet("fileExt", message->fileExt);
  putBytes(message->fileData);
  return true;
}

// Both branches start the dictionary before testing limits. One therefore exists even when this
// answers false, holding only part of the message, and the answer has to be checked before it is
// sent.
bool NTCommunicateData::MakeContent(const NTMessageContent& content) {
  if (content.bText()) {
    initCommonField(kCommandTextMessage);
    return MakeTextMessage(content.text());
  }
  initCommonField(kCommandMediaMessage);
  return MakeMediaMessage(content.message());
}

std::shared_ptr<NTBaseReq> NTCommunicateData::DataToReq() const {
  switch (command_) {
    case kCommandLaunchReq:
      return std::make_shared<LaunchFromNTReq>();
    case kCommandGetMessageReq:
      return std::make_shared<GetMessageFromNTReq>();
    case kCommandMediaMessage: {
      std::shared_ptr<NTMediaMessage> message = mediaMessage();
      // In practice only "objectType" "7" leads to a request. A web page, code 5, is readable
      // through mediaMessage but gives null here.
      if (!message || !std::dynamic_pointer_cast<NTAppExtendObject>(message->mediaObject())) {
        return nullptr;
      }
      auto request = std::make_shared<ShowMessageFromNTReq>();
      request->setMessage(std::move(message));
      return request;
    }
    default:
      return nullptr;
  }
}

std::shared_ptr<NTBaseResp> NTCommunicateData::DataToResp() const {
  if (command_ != kCommandSendMessageAnswer && command_ != kCommandSendMessageResp) return nullptr;
  auto response = std::make_shared<SendMessageToNTResp>();
  // An incoming answer without a readable "result" yields errCode 0, because the constructor
  // starts from 0.
  response->setErrCode(result_);
  return response;
}

bool NTCommunicateData::ReqToData(const std::shared_ptr<NTBaseReq>& request,
                                  const std::shared_ptr<NTMediaInternalMessage>& internal) {
  if (auto send = std::dynamic_pointer_cast<SendMessageToNTReq>(request)) {
    const bool made = MakeContent(*send);
    // Has to follow MakeContent, which replaces the dictionary and would drop a scene written
    // earlier. It is safe to write after a refusal too, since MakeContent leaves a dictionary in
    // both cases. The value comes from the request, not from scene_.
    put("scene", std::to_string(send->scene()));
    return made;
  }
  if (std::dynamic_pointer_cast<GetMessageFromNTReq>(request)) {
    return MakeCommand(kCommandGetMessageReq);
  }
  if (std::dynamic_pointer_cast<ShowMessageFromNTReq>(request)) {
    // The record goes as it is, without limits: the chat app asked to be shown it, and answers
    // itself what it cannot show.
    initCommonField(kCommandMediaMessage);
    // Without a record this writes nothing, and the dictionary goes out with the common fields
    // alone.
    MakeMediaInternalMessage(internal);
    return true;
  }
  if (std::dynamic_pointer_cast<LaunchFromNTReq>(request)) return MakeCommand(kCommandLaunchReq);
  return false;
}

// Only a get-message response carries content; the other two are just a command with the common
// fields. The "result" sent is this object's result_, so setResult has to be called before this
// method.
bool NTCommunicateData::RespToData(const std::shared_ptr<NTBaseResp>& response) {
  if (auto get = std::dynamic_pointer_cast<GetMessageFromNTResp>(response)) {
    return MakeContent(*get);
  }
  if (std::dynamic_pointer_cast<ShowMessageFromNTResp>(response)) {
    return MakeCommand(kCommandShowMessageResp);
  }
  if (std::dynamic_pointer_cast<SendMessageToNTResp>(response)) {
    return MakeCommand(kCommandSendMessageResp);
  }
  return false;
}

}  // namespace tidora
