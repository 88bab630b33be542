// One message between the app and the chat app, as it travels: the wire dictionary (strings and
// data under fixed keys, numbers as decimal text) and the media bytes that travel beside it
// before system version 7. Requests and responses are flattened into it on the way out, with the
// message limits tested as the dictionary is built; incoming dictionaries are turned back into
// requests, responses and messages.
//
// Incoming dictionaries are outside bytes: a value of the wrong kind (a number where text is
// expected, text that is not a decimal number, text where data is expected) reads as missing,
// never as an error. Lengths of text are counted in UTF-16 code units. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "publish/ZNShare/SDK/Natter/NTBaseReq.h"
#include "publish/ZNShare/SDK/Natter/NTBaseResp.h"
#include "publish/ZNShare/SDK/Natter/NTMediaInternalMessage.h"

namespace tidora {

class NTCommunicateData {
 public:
  // Command codes of the wire dictionary.
  static constexpr uint32_t kCommandMediaMessage = 1010;
  static constexpr uint32_t kCommandTextMessage = 1020;
  static constexpr uint32_t kCommandAuthRequest = 1030;
  static constexpr uint32_t kCommandShowMessageResp = 1070;
  static constexpr uint32_t kCommandGetMessageReq = 2000;
  static constexpr uint32_t kCommandSendMessageAnswer = 2010;
  static constexpr uint32_t kCommandSendMessageResp = 2020;
  static constexpr uint32_t kCommandLaunchReq = 2040;

  // The client version written under "sdkver".
  static constexpr char kSdkVersion[] = "2.7.5";

  // Limits of an outgoing message: text in UTF-16 units, data in bytes.
  static constexpr size_t kMaxTextLength = 10240;
  static constexpr size_t kMaxTitleLength = 512;
  static constexpr size_t kMaxDescriptionLength = 1024;
  static constexpr size_t kMaxThumbDataSize = 32768;
  static constexpr size_t kMaxTagNameLength = 64;
  static constexpr size_t kMaxUrlLength = 10240;
  static constexpr size_t kMaxExtInfoLength = 2048;
  static constexpr size_t kMaxFileExtLength = 64;
  static constexpr size_t kMaxFileDataSize = 10485760;
  // Limits of an incoming authorisation request.
  static constexpr size_t kMaxAuthFieldLength = 1024;

  // An empty wire object: command 0, no dictionary, result 1.
  NTCommunicateData() = default;
  // Reads an incoming wire dictionary. Without a "command" the object stays empty (command 0, no
  // dictionary) with result 0; otherwise the fields come from their keys and the dictionary is
  // kept as given.
  explicit NTCommunicateData(const platform::Value::Dictionary& dictionary);

  // The wire dictionary; nullopt for an empty object.
  const std::optional<platform::Value::Dictionary>& propertList() const { return dictionary_; }
  uint32_t command() const { return command_; }
  const std::optional<std::string>& openID() const { return openID_; }
  void setOpenID(std::optional<std::string> openID) { openID_ = std::move(openID); }
  const std::optional<std::string>& sdkVer() const { return sdkVer_; }
  void setSdkVer(std::optional<std::string> version) { sdkVer_ = std::move(version); }

  // Starts a new wire dictionary for `command` with the common fields: "command",
  // "returnFromApp", "result", "account" (when set) and "sdkver". MakeCommand does the same and
  // answers true.
  void initCommonField(uint32_t command);
  bool MakeCommand(uint32_t command);

  // The incoming authorisation request (command 1030): nullopt for another command, without a
  // scope, or with a scope or state above 1024 units.
  std::optional<NTAuthInternal> authRequest() const;
  // The incoming text (command 1020): nullopt for another command, without a "title" or with one
  // above 10240 units.
  std::optional<std::string> textMessage() const;
  // Writes `text` as "title"; false, writing nothing, when it is missing, empty or above 10240
  // units.
  bool MakeTextMessage(const std::optional<std::string>& text);
  // The incoming media message (command 1010) with its object of the "objectType" given (2 to
  // 8); null for another command, another type or none. No limits apply on this way.
  std::shared_ptr<NTMediaMessage> mediaMessage() const;
  // Writes the media object's type and fields; false at the first limit it breaks, for a missing
  // object or one of another kind. Before system version 7 the bytes become fileData(), from 7
  // on they go under "fileData".
  bool MakeLinkObject(const std::shared_ptr<NTMediaObject>& object);
  // Tests the message's limits, then writes its fields and its object (MakeLinkObject); false,
  // at the first limit broken, for no message.
  bool MakeMediaMessage(const std::shared_ptr<NTMediaMessage>& message);
  // The incoming media message as a flat record, when it keeps every limit; null otherwise.
  std::shared_ptr<NTMediaInternalMessage> mediaInternalMessage() const;
  // Writes the flat record without testing limits (starting a media-message dictionary when
  // there is none); false for no record.
  bool MakeMediaInternalMessage(const std::shared_ptr<NTMediaInternalMessage>& message);

  // The request an incoming dictionary carries (launch, get-message, or show-message with an
  // app-extend object); null for anything else.
  std::shared_ptr<NTBaseReq> DataToReq() const;
  // The send-message response an incoming 2010 or 2020 carries, its errCode the result code;
  // null for anything else.
  std::shared_ptr<NTBaseResp> DataToResp() const;
  // Writes `request` as a new wire dictionary; a show-message request carries `internal` instead
  // of its own message. False for a message that breaks a limit or a request of another kind.
  bool ReqToData(const std::shared_ptr<NTBaseReq>& request,
                 const std::shared_ptr<NTMediaInternalMessage>& internal = nullptr);
  // Writes `response` as a new wire dictionary, false as ReqToData.
  bool RespToData(const std::shared_ptr<NTBaseResp>& response);

  // The media bytes that travel beside the dictionary before system version 7.
  const std::optional<platform::Data>& fileData() const { return fileData_; }
  void setFileData(std::optional<platform::Data> data) { fileData_ = std::move(data); }
  const std::optional<std::string>& conversationAccount() const { return conversationAccount_; }
  void setConversationAccount(std::optional<std::string> account) {
    conversationAccount_ = std::move(account);
  }
  // The message answers a request of the other app.
  bool returnFromApp() const { return returnFromApp_; }
  void setReturnFromApp(bool returnFromApp) { returnFromApp_ = returnFromApp; }
  int32_t result() const { return result_; }
  void setResult(int32_t result) { result_ = result; }
  int32_t scene() const { return scene_; }
  void setScene(int32_t scene) { scene_ = scene; }

 private:
  // A new dictionary for the text (1020) or the media message (1010) of `content`; false for
  // one that breaks a limit.
  bool MakeContent(const NTMessageContent& content);
  // Sets `key` of the wire dictionary, which must exist.
  void put(const char* key, platform::Value value);
  // Writes each of `key`'s value when it is set.
  void putIfSet(const char* key, const std::optional<std::string>& value);
  void putIfSet(const char* key, const std::optional<platform::Data>& value);
  // Writes the media bytes of the road in force.
  void putBytes(const std::optional<platform::Data>& bytes);
  // The incoming media bytes of the road in force.
  std::optional<platform::Data> incomingBytes() const;
  // The text or data under `key` of the wire dictionary; nullopt when missing or of another kind.
  std::optional<std::string> text(const char* key) const;
  std::optional<platform::Data> data(const char* key) const;
  // The "objectType" of an incoming media message, nullopt when it is none.
  std::optional<uint32_t> objectType() const;

  uint32_t command_ = 0;
  std::optional<platform::Value::Dictionary> dictionary_;
  std::optional<platform::Data> fileData_;
  bool returnFromApp_ = false;
  std::optional<std::string> conversationAccount_;
  int32_t result_ = 1;
  int32_t scene_ = 0;
  std::optional<std::string> openID_;
  std::optional<std::string> sdkVer_;
};

}  // namespace tidora
