// Requests exchanged with the chat app: what the app asks of it (send a message) and what it asks
// of the app (give a message, show one, or simply that it launched the app). Plain holders,
// shared by whoever passes them on; main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "publish/ZNShare/SDK/Natter/NTMediaMessage.h"

namespace tidora {

class NTBaseReq {
 public:
  virtual ~NTBaseReq() = default;

  int32_t type() const { return type_; }
  void setType(int32_t type) { type_ = type; }

 private:
  int32_t type_ = 0;
};

// A message for the chat app, to the scene given: 0 is a chat, 1 the timeline feed.
class SendMessageToNTReq : public NTBaseReq, public NTMessageContent {
 public:
  int32_t scene() const { return scene_; }
  void setScene(int32_t scene) { scene_ = scene; }

 private:
  int32_t scene_ = 0;
};

// The chat app asks the app for a message to send.
class GetMessageFromNTReq : public NTBaseReq {};

// The chat app asks the app to show a message it received from the app.
class ShowMessageFromNTReq : public NTBaseReq {
 public:
  const std::shared_ptr<NTMediaMessage>& message() const { return message_; }
  void setMessage(std::shared_ptr<NTMediaMessage> message) { message_ = std::move(message); }

 private:
  std::shared_ptr<NTMediaMessage> message_;
};

// The chat app launched the app.
class LaunchFromNTReq : public NTBaseReq {};

}  // namespace tidora
