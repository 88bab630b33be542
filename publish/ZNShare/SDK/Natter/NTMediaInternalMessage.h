// Flat records the wire dictionary is read into and written from without the message model: a
// media message with its object's fields side by side (for the show-message request), and the
// scope and state of an incoming authorisation request. Every field starts empty or 0.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace tidora {

struct NTMediaInternalMessage {
  static std::shared_ptr<NTMediaInternalMessage> message() {
    return std::make_shared<NTMediaInternalMessage>();
  }

  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<platform::Data> thumbData;
  std::optional<std::string> mediaTagName;
  uint32_t objectType = 0;
  std::optional<std::string> mediaUrl;
  std::optional<std::string> mediaLowBandUrl;
  std::optional<std::string> mediaDataUrl;
  std::optional<std::string> mediaLowBandDataUrl;
  std::optional<std::string> extInfo;
  std::optional<std::string> fileExt;
  std::optional<platform::Data> fileData;
};

struct NTAuthInternal {
  std::optional<std::string> scope;
  std::optional<std::string> state;
};

}  // namespace tidora
