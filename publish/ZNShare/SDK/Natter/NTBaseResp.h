// Responses exchanged with the chat app: its answer to a send, and the app's answers to the chat
// app's requests. Plain holders, shared by whoever passes them on; main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "publish/ZNShare/SDK/Natter/NTMediaMessage.h"

namespace tidora {

class NTBaseResp {
 public:
  virtual ~NTBaseResp() = default;

  int32_t errCode() const { return errCode_; }
  void setErrCode(int32_t code) { errCode_ = code; }
  const std::optional<std::string>& errStr() const { return errStr_; }
  void setErrStr(std::optional<std::string> text) { errStr_ = std::move(text); }
  int32_t type() const { return type_; }
  void setType(int32_t type) { type_ = type; }

 private:
  int32_t errCode_ = 0;
  std::optional<std::string> errStr_;
  int32_t type_ = 0;
};

// The chat app's answer to a send; errCode() is its result code.
class SendMessageToNTResp : public NTBaseResp {};

// The app's answer to a get-message request, with the message it gives.
class GetMessageFromNTResp : public NTBaseResp, public NTMessageContent {};

// The app's answer to a show-message request.
class ShowMessageFromNTResp : public NTBaseResp {};

}  // namespace tidora
