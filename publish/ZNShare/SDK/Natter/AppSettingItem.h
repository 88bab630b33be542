// One app as the chat app knows it: its app id, the open id the chat app gave the user in it, a
// flag word and whether the user added the app. A keyed-archive record ("AppSettingItem") of the
// chat-app client; nothing in this app makes or stores one. A new record has nil, 0 and NO.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/KeyedArchive.h"

namespace tidora {

struct AppSettingItem final : public platform::Archivable {
  static constexpr const char* kClassName = "AppSettingItem";

  std::optional<std::string> appID;
  std::optional<std::string> openID;
  uint32_t flag = 0;
  bool appAddedByUser = false;

  std::string archiveClassName() const override { return kClassName; }
  // Registers the class with the keyed archives: the fields under "appID", "openID" (objects),
  // "flag" (a 32-bit integer) and "appAddedByUser" (a boolean). A missing key reads as nil, 0
  // or NO. Any thread; idempotent.
  static void registerArchiveClass();
};

}  // namespace tidora
